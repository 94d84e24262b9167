/*
 * Finds out how many bytes of one file the share reports, in two steps around an asynchronous
 * request. ask() sends the PROPFIND and cuts off an oversized answer; once that reply has
 * finished, read() turns it into a size, or into -1 with a reason. The reply's kEndedBecause
 * property carries the reason for an early end from one to the other.
 */
#include "storedsize.h"

#include "qwebdav.h"
#include "qwebdavdirparser.h"
#include "transferwatchdog.h"

#include <QNetworkReply>

#include <limits>

QNetworkReply *StoredSize::ask(QWebdav *client, const QString &path)
{
    QMap<QString, QStringList> props;
    props.insert(QStringLiteral("DAV:"), {QStringLiteral("getcontentlength")});
    QNetworkReply *reply = client->propfind(path, props, 0);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received <= kMaxAnswerBytes)
            return;
        // Set before abort(), which can emit finished() at once: read() prefers this text to the
        // reply's own error string.
        reply->setProperty(TransferWatchdog::kEndedBecause,
                           tr("its answer is larger than %1 KB").arg(kMaxAnswerBytes / 1024));
        reply->abort();
    });
    return reply;
}

qint64 StoredSize::read(QNetworkReply *reply, const QWebdav *client, const QString &path, QString *why)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404) {
        *why = tr("the share does not hold it after the upload");
        return -1;
    }
    auto unknown = [why](const QString &detail) {
        *why = tr("the share did not say how much of it it holds (%1)").arg(detail);
        return qint64(-1);
    };
    if (reply->error() != QNetworkReply::NoError || status != 207) {
        QString detail = reply->property(TransferWatchdog::kEndedBecause).toString();
        if (detail.isEmpty() && status != 0)
            detail = QStringLiteral("HTTP %1 %2")
                         .arg(status)
                         .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                         .trimmed();
        return unknown(detail.isEmpty() ? reply->errorString() : detail);
    }
    // The parser leaves out the listed folder itself, so the file's parent is passed: "a/b.bin"
    // splits into "a/" and "b.bin".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    QString error;
    const QList<WebdavListEntry> entries = QWebdavDirParser::parseMultistatus(
        reply->read(kMaxAnswerBytes + 1), client->rootPath(), folder, &error);
    if (!error.isEmpty())
        return unknown(tr("its answer cannot be read: %1").arg(error));
    for (const WebdavListEntry &entry : entries) {
        if (entry.dir || entry.name != name)
            continue;
        // Ends in the error below, so an unknown size is not reported as 0 bytes.
        if (!entry.sizeKnown)
            break;
        // Capped so that a huge size cannot turn negative and pass for a failure.
        return qint64(qMin<quint64>(entry.size, quint64(std::numeric_limits<qint64>::max())));
    }
    return unknown(tr("no size in its answer"));
}
