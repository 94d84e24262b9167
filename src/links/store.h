#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QDataStream;
class QFile;

// Communication logs: per link one file of both directions ("CommLog "),
// one of the incoming ("CommLogIn ") and one of the outgoing bytes
// ("CommLogOut "), each chunk followed by "||||", in "commlogs" below the
// session folder. Files are opened (truncated) on first use and stay open.
class Store : public QObject
{
    Q_OBJECT
public:
    static Store *instance();
    // Deletes the singleton under its lock; a later instance() makes a new one.
    static void destroyInstance();

    // The stream of that log for the link, opened on first use; null when
    // the file cannot be opened.
    QDataStream *commLog(const QString &identifier);
    QDataStream *commLogIn(const QString &identifier);
    QDataStream *commLogOut(const QString &identifier);

    // Closes the three logs of a link that is gone; a later link under the
    // same identifier starts them afresh.
    void closeLogs(const QString &identifier);
    bool hasOpenLog(const QString &identifier) const;

    // Writes the chunk and the separator to the stream (nothing when null).
    static void appendChunk(QDataStream *stream, const QByteArray &chunk);

    static QString folder();

private:
    Store();
    ~Store() override;

    struct Log
    {
        QFile *file = nullptr;
        QDataStream *stream = nullptr;
    };
    QDataStream *open(QHash<QString, Log> &logs, const QString &prefix, const QString &identifier);

    QHash<QString, Log> m_combined;
    QHash<QString, Log> m_incoming;
    QHash<QString, Log> m_outgoing;
};
