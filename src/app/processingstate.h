#pragma once

#include <QObject>
#include <QString>

// One kit's processing state as shown by the screens: the kit's name and its
// progress in percent as decimal text. Both are fixed at construction.
class ProcessingState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString KitName READ kitName NOTIFY kitNameChanged)
    Q_PROPERTY(QString KitProcess READ kitProcess NOTIFY kitProcessChanged)
public:
    ProcessingState(QObject *parent, const QString &kitName, const QString &kitProcess);
    ~ProcessingState() override;

    QString kitName() const { return m_kitName; }
    QString kitProcess() const { return m_kitProcess; }

signals:
    void kitNameChanged();
    void kitProcessChanged();

private:
    QString m_kitName;
    QString m_kitProcess;
};
