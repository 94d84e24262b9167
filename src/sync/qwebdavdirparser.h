#pragma once

#include "webdavlistentry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>

class QNetworkReply;
class QWebdav;

// Lists one folder of the WebDAV share (PROPFIND, depth 1) and parses the
// multistatus answer into sorted entries; the folder itself is left out, and
// so is every entry that is not directly inside it.
//
// An answer that is no readable listing (another status, a redirect, no XML,
// cut or malformed XML, more than kMaxListingBytes, nesting deeper than
// kMaxDepth, no answer within the client's time-out) is an error: an
// unreadable listing is never taken for an empty folder.
class QWebdavDirParser : public QObject
{
    Q_OBJECT
public:
    explicit QWebdavDirParser(QObject *parent = nullptr);
    ~QWebdavDirParser() override;

    // False (nothing changes) while busy, without a client, or for a path not ending in "/".
    bool listDirectory(QWebdav *client, const QString &path);
    QList<WebdavListEntry> currentItems() const;
    bool isBusy() const { return m_busy; }

    // Listings are small (a few hundred bytes per entry).
    static constexpr qint64 kMaxListingBytes = 32 * 1024 * 1024;
    // A multistatus answer is six levels deep.
    static constexpr int kMaxDepth = 32;

    // Parses a multistatus body for the listed folder path below rootPath.
    // Empty with *error set when the body is no readable listing.
    static QList<WebdavListEntry> parseMultistatus(const QByteArray &body, const QString &rootPath,
                                                   const QString &listedPath, QString *error = nullptr);

signals:
    void finished();
    // Why the listing failed, in words for the user; finished() follows.
    void errorChanged(QString error);

public slots:
    void replyFinished();
    void replyDeleteLater(QNetworkReply *reply);
    void abort();

private:
    QString answerError(QNetworkReply *reply, const QByteArray &body);
    void bodyProgress(qint64 received, qint64 total);

    QRecursiveMutex m_mutex;
    QPointer<QWebdav> m_webdav;
    QNetworkReply *m_reply = nullptr;
    QList<WebdavListEntry> m_dirList;
    QString m_path;
    bool m_busy = false;
    bool m_abort = false;
    bool m_tooLarge = false;
};
