/*
 * Downloads one URL into one file and blocks the caller until the outcome is known. The public
 * entry points end in fetchInto, which can first get a published SHA-256 from a sidecar next to
 * the source, then streams the body into a QSaveFile and commits it only when everything matched.
 * Each request goes through fetch, which spins a local event loop and enforces a size limit, a
 * total deadline and a stall limit. Failures return false and leave their reason in m_errorString.
 * Source, target, reply and error text are shared members, so one object handles one download at a
 * time.
 */
#include "filedownloader.h"

#include "logcategories.h"
#include "timescale.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

FileDownloader::FileDownloader(QUrl source, QUrl target, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_target(std::move(target)),
      m_network(new QNetworkAccessManager(this))
{
}

// With both URLs empty, download() fails with "no source or target" until downloadTo or
// downloadVerifiedTo sets them.
FileDownloader::FileDownloader(QObject *parent) : FileDownloader(QUrl(), QUrl(), parent) {}

FileDownloader::~FileDownloader() = default;

// maxBytes covers the file itself; the sidecar has its own limit. The two times apply to each
// request, so a verified download may use the deadline twice.
void FileDownloader::setLimits(qint64 maxBytes, int timeoutMs, int stallMs)
{
    m_maxBytes = maxBytes;
    m_timeoutMs = timeoutMs;
    m_stallMs = stallMs;
}

bool FileDownloader::downloadTo(QUrl source, QUrl target)
{
    m_source = std::move(source);
    m_target = std::move(target);
    return download();
}

bool FileDownloader::downloadVerifiedTo(QUrl source, QUrl target)
{
    m_source = std::move(source);
    m_target = std::move(target);
    return downloadVerified();
}

bool FileDownloader::download()
{
    return fetchInto(false);
}

bool FileDownloader::downloadVerified()
{
    return fetchInto(true);
}

// Takes the first word, so both a bare digest and "<digest>  name.bin" are accepted, in either
// letter case. Returns 32 bytes, or an empty array for anything else.
QByteArray FileDownloader::digestFromSidecar(const QByteArray &text)
{
    const QByteArray word = text.trimmed().split(' ').value(0).split('\t').value(0).trimmed().toLower();
    if (word.size() != 64)
        return {};
    // QByteArray::fromHex skips characters that are not hex, so a bad digit would otherwise give a
    // shorter digest instead of an error.
    for (const char c : word) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    return QByteArray::fromHex(word);
}

bool FileDownloader::fail(const QString &why)
{
    m_errorString = why;
    qCWarning(lcUpdate()) << "Download of" << m_source.toString() << "failed:" << why;
    return false;
}

bool FileDownloader::fetchInto(bool verify)
{
    m_errorString.clear();
    // A target without the file scheme, such as a plain path, is used as its text.
    const QString path =
        m_target.isLocalFile() ? m_target.toLocalFile() : m_target.toString(QUrl::FullyDecoded);
    if (path.isEmpty() || !m_source.isValid())
        return fail(QStringLiteral("no source or target"));

    QByteArray published;
    if (verify) {
        QUrl sidecar = m_source;
        // The suffix goes on the path, so a query stays behind it: /fw.bin?x=1 becomes
        // /fw.bin.sha256?x=1.
        sidecar.setPath(m_source.path() + QStringLiteral(".sha256"));
        QByteArray text;
        if (!fetch(sidecar, MaxSidecarBytes, nullptr, &text, nullptr))
            return false;
        published = digestFromSidecar(text);
        if (published.isEmpty())
            return fail(QStringLiteral("the published SHA-256 is not readable"));
    }

    // The result is not checked here; a folder that could not be made shows up as a failed open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file, so an existing target stays as it was until commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    QByteArray digest;
    if (!fetch(m_source, m_maxBytes, &file, nullptr, &digest)) {
        file.cancelWriting();
        return false;
    }
    if (verify && digest != published) {
        file.cancelWriting();
        return fail(QStringLiteral("SHA-256 mismatch: got %1, published %2")
                        .arg(QString::fromLatin1(digest.toHex()), QString::fromLatin1(published.toHex())));
    }
    if (!file.commit())
        return fail(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    qCInfo(lcUpdate()) << "Downloaded file to: " + path;
    emit finished();
    return true;
}

// Exactly one of sink and memory receives the body, and memory must be set when sink is null.
// sha256 is optional and written only on success.
bool FileDownloader::fetch(const QUrl &url, qint64 maxBytes, QSaveFile *sink, QByteArray *memory,
                           QByteArray *sha256)
{
    QEventLoop loop;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // Set before the signals are connected, because NetworkErr reads the URL from it.
    m_reply = reply;
    qint64 received = 0;
    QString problem;
    // The first reason wins: abort() makes the reply report a cancellation, which would hide the
    // real cause.
    auto stop = [&](const QString &why) {
        if (problem.isEmpty())
            problem = why;
        reply->abort();
    };
    connect(reply, &QNetworkReply::errorOccurred, this, &FileDownloader::NetworkErr);
    connect(reply, &QNetworkReply::errorOccurred, this, &FileDownloader::error);
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        // Without a Content-Length this is 0 and passes; the count in consume then enforces the
        // limit.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBytes)
            stop(QStringLiteral("the file is larger than %1 bytes").arg(maxBytes));
    });
    // Bytes moving restart the stall clock; a check a few times per stall interval sees it run out.
    QElapsedTimer sinceLastByte;
    sinceLastByte.start();
    const int stallMs = TimeScale::scaled(m_stallMs);
    QTimer stallCheck;
    connect(&stallCheck, &QTimer::timeout, &loop, [&] {
        if (sinceLastByte.elapsed() < stallMs)
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        stop(announced > 0 ? QStringLiteral("the server sent nothing for %1 s, after %2 of %3 bytes")
                                 .arg(m_stallMs / 1000.0)
                                 .arg(received)
                                 .arg(announced)
                           : QStringLiteral("the server sent nothing for %1 s, after %2 bytes")
                                 .arg(m_stallMs / 1000.0)
                                 .arg(received));
    });
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { sinceLastByte.restart(); });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&] { sinceLastByte.restart(); });
    auto consume = [&] {
        if (!problem.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > maxBytes) {
            stop(QStringLiteral("the file is larger than %1 bytes").arg(maxBytes));
            return;
        }
        hash.addData(chunk);
        if (sink) {
            if (sink->write(chunk) != chunk.size())
                stop(QStringLiteral("cannot write: ") + sink->errorString());
        } else {
            memory->append(chunk);
        }
    };
    connect(reply, &QIODevice::readyRead, &loop, consume);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop,
            [&] { stop(QStringLiteral("no complete answer within %1 ms").arg(m_timeoutMs)); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(TimeScale::scaled(m_timeoutMs));
    // With a stall limit of 20000 ms the check runs every 5000 ms, so silence is noticed after 20
    // to 25 s. The minimum of 1 keeps a tiny limit from giving a zero interval, which would fire
    // on every pass of the loop.
    stallCheck.start(qMax(1, stallMs / 4));
    // A reply that has already finished would never quit the loop.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    stallCheck.stop();
    fileDownloaded(reply);
    // The rest that came with the end of the reply.
    if (problem.isEmpty() && reply->error() == QNetworkReply::NoError)
        consume();
    // Evaluated after the last consume, which can itself exceed the size limit or fail to write.
    const bool ok = problem.isEmpty() && reply->error() == QNetworkReply::NoError;
    const QString why = problem.isEmpty() ? reply->errorString() : problem;
    reply->disconnect(this);
    reply->deleteLater();
    m_reply = nullptr;
    if (!ok)
        return fail(why);
    if (sha256)
        *sha256 = hash.result();
    return true;
}

void FileDownloader::fileDownloaded(QNetworkReply *pReply)
{
    m_reply = pReply;
}

void FileDownloader::NetworkErr(QNetworkReply::NetworkError err)
{
    qCWarning(lcUpdate()) << "Error happened downloading a file: "
                          << (m_reply ? m_reply->url().toString() : QString()) << err;
}
