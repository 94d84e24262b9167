#pragma once

#include "webdavlistentry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>

class QDomElement;
class QNetworkReply;
class QWebdav;

// Lists one folder of the WebDAV share (PROPFIND, depth 1) and parses the
// multistatus answer into sorted entries; the folder itself is left out.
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

    // Parses a multistatus body for the listed folder path below rootPath.
    static QList<WebdavListEntry> parseMultistatus(const QByteArray &body, const QString &rootPath,
                                                   const QString &listedPath);

signals:
    void finished();
    void errorChanged(QString error);

public slots:
    void replyFinished();
    void replyDeleteLater(QNetworkReply *reply);
    void abort();

private:
    static bool parseResponse(QList<WebdavListEntry> &entries, const QString &href,
                              const QDomElement &response, int rootLength);

    QRecursiveMutex m_mutex;
    QPointer<QWebdav> m_webdav;
    QNetworkReply *m_reply = nullptr;
    QList<WebdavListEntry> m_dirList;
    QString m_path;
    bool m_busy = false;
    bool m_abort = false;
};
