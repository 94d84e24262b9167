#include "qwebdavdirparser.h"

#include "qwebdav.h"

#include <QDomDocument>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>

namespace {
QDomElement firstChildByLocalName(const QDomElement &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == name)
            return e;
    }
    return {};
}

QString hrefPath(const QString &href)
{
    if (href.startsWith(QLatin1String("http")))
        return QUrl(href).path(QUrl::FullyDecoded);
    return href;
}
} // namespace

QWebdavDirParser::QWebdavDirParser(QObject *parent) : QObject(parent) {}

QWebdavDirParser::~QWebdavDirParser()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool QWebdavDirParser::listDirectory(QWebdav *client, const QString &path)
{
    if (m_busy || m_reply || !client || path.isEmpty() || !path.endsWith(QLatin1Char('/')))
        return false;
    m_dirList.clear();
    m_webdav = client;
    m_path = path;
    m_busy = true;
    m_abort = false;
    m_reply = client->list(path, 1);
    connect(m_reply, &QNetworkReply::finished, this, &QWebdavDirParser::replyFinished);
    return true;
}

QList<WebdavListEntry> QWebdavDirParser::currentItems() const
{
    return m_dirList;
}

void QWebdavDirParser::replyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply == m_reply && !m_abort) {
        QMutexLocker locker(&m_mutex);
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (reply->error() != QNetworkReply::NoError) {
            if (reply->error() != QNetworkReply::OperationCanceledError) {
                const QString text = reply->errorString();
                const int at = text.indexOf(QLatin1String("server replied:"));
                emit errorChanged(at > 0 ? text.mid(at - 1) : text);
            }
        } else {
            const QByteArray body = reply->readAll();
            if (contentType.contains(QLatin1String("xml")) && m_webdav)
                m_dirList = parseMultistatus(body, m_webdav->rootPath(), m_path);
        }
        m_reply = nullptr;
    } else if (reply == m_reply) {
        return;
    }
    QMetaObject::invokeMethod(this, "replyDeleteLater", Qt::QueuedConnection, Q_ARG(QNetworkReply *, reply));
}

void QWebdavDirParser::replyDeleteLater(QNetworkReply *reply)
{
    // The client schedules its replies for deletion itself; here the listing only ends.
    reply->disconnect(this);
    m_busy = false;
    emit finished();
}

void QWebdavDirParser::abort()
{
    m_abort = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_busy = false;
    m_reply = nullptr;
}

QList<WebdavListEntry> QWebdavDirParser::parseMultistatus(const QByteArray &body, const QString &rootPath,
                                                          const QString &listedPath)
{
    QList<WebdavListEntry> entries;
    QDomDocument doc;
    if (!doc.setContent(body, true))
        return entries;
    const QString self = rootPath + listedPath;
    for (QDomElement response = doc.documentElement().firstChildElement(); !response.isNull();
         response = response.nextSiblingElement()) {
        const QString href = QUrl::fromPercentEncoding(
            firstChildByLocalName(response, QStringLiteral("href")).text().toUtf8());
        if (href.isEmpty())
            continue;
        if (hrefPath(href) == self)
            continue;
        parseResponse(entries, href, response, rootPath.size());
        if (!entries.isEmpty() && entries.last().dir && !href.endsWith(QLatin1Char('/')) &&
            hrefPath(href) + QLatin1Char('/') == self) {
            entries.removeLast();
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool QWebdavDirParser::parseResponse(QList<WebdavListEntry> &entries, const QString &href,
                                     const QDomElement &response, int rootLength)
{
    QString path = hrefPath(href);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QStringLiteral("/") : parts.last();

    bool dir = false;
    quint64 size = 0;
    QDateTime lastModified;
    for (QDomElement propstat = response.firstChildElement(); !propstat.isNull();
         propstat = propstat.nextSiblingElement()) {
        if (propstat.localName() != QLatin1String("propstat"))
            continue;
        const QDomElement status = firstChildByLocalName(propstat, QStringLiteral("status"));
        if (status.isNull())
            return false;
        const QStringList statusParts = status.text().split(QLatin1Char(' '));
        if (statusParts.size() > 1 && statusParts.at(1).toInt() == 404)
            continue;
        const QDomElement prop = firstChildByLocalName(propstat, QStringLiteral("prop"));
        if (prop.isNull())
            return false;
        for (QDomElement p = prop.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
            if (p.namespaceURI() != QLatin1String("DAV:"))
                continue;
            if (p.localName() == QLatin1String("getcontentlength")) {
                size = p.text().trimmed().toULongLong();
            } else if (p.localName() == QLatin1String("getlastmodified")) {
                QString hint;
                const QDomNamedNodeMap attributes = p.attributes();
                for (int i = 0; i < attributes.count(); ++i) {
                    const QDomAttr attribute = attributes.item(i).toAttr();
                    if (attribute.localName() == QLatin1String("dt") ||
                        attribute.name() == QLatin1String("dt"))
                        hint = attribute.value();
                }
                lastModified = parseWebdavDate(p.text().trimmed(), hint);
            } else if (p.localName() == QLatin1String("resourcetype")) {
                if (!firstChildByLocalName(p, QStringLiteral("collection")).isNull())
                    dir = true;
            }
        }
    }
    QString extension;
    if (dir) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    } else {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            extension = name.mid(dot + 1).toUpper();
    }
    path.remove(0, rootLength);
    entries.append(WebdavListEntry(path, name, extension, dir, lastModified, size));
    return true;
}
