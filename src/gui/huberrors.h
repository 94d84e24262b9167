#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The errors the notification hub reports, for a screen to show one after another, oldest first,
// until the user has seen each. An error reported again while it still waits is kept once, and at
// most kMaxWaiting wait: a fault that repeats (every save of a full disk) cannot pile up without end.
// It listens to the hub itself, whatever thread the error comes from.
class HubErrors : public QObject
{
    Q_OBJECT
    // The error to show now; empty when none waits.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // How many more wait after it.
    Q_PROPERTY(int waiting READ waiting NOTIFY changed)

public:
    static constexpr int kMaxWaiting = 20;

    explicit HubErrors(QObject *parent = nullptr);

    QString text() const { return m_texts.value(0); }
    int waiting() const { return qMax(0, int(m_texts.size()) - 1); }

    // The user has seen the error shown: the next one (if any) comes.
    Q_INVOKABLE void dismiss();

public slots:
    void report(const QString &text);

signals:
    void changed();

private:
    QStringList m_texts;
};
