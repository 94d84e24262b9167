/*
 * Fetches a URL into a local file, on request only if its SHA-256 equals the one published beside
 * it. A verified run first fetches the sidecar into memory and then the body, and both go through
 * beginFetch, consume and replyFinished, told apart by m_stage. Limits, stalls and cancelling all
 * stop a fetch through stopFetch, which records the reason and aborts the reply. Each run that
 * start() accepts ends in complete(), which emits finished or failed. The work needs a running
 * event loop, which the blocking calls supply themselves.
 */
#include "filedownloader.h"

#include "logcategories.h"
#include "networkfailures.h"
#include "timescale.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>

FileDownloader::FileDownloader(QUrl source, QUrl target, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_target(std::move(target)),
      m_network(new QNetworkAccessManager(this))
{
    m_deadline.setSingleShot(true);
    // The deadline covers one fetch, not the run: beginFetch starts it anew for the sidecar and
    // for the body.
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { stopFetch(tr("no complete answer within %1 ms").arg(m_timeoutMs)); });
    connect(&m_stallCheck, &QTimer::timeout, this, &FileDownloader::checkStall);
}

FileDownloader::FileDownloader(QObject *parent) : FileDownloader(QUrl(), QUrl(), parent) {}

FileDownloader::~FileDownloader()
{
    if (m_reply) {
        // Disconnected first, because abort() emits the reply's signals and would run
        // replyFinished on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (m_file)
        m_file->cancelWriting();
}

void FileDownloader::setLimits(qint64 maxBytes, int timeoutMs, int stallMs)
{
    // The size limit holds for the body only; the sidecar has its own, MaxSidecarBytes.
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
    return runBlocking(false);
}

bool FileDownloader::downloadVerified()
{
    return runBlocking(true);
}

// Waits in a nested event loop, so other events of this thread are handled meanwhile. The ends
// that start() finds itself are queued; one emitted inside start() would come before exec() and
// leave the loop waiting. The result stays false when start() refuses or failed arrives.
bool FileDownloader::runBlocking(bool verified)
{
    QEventLoop loop;
    bool ok = false;
    const QMetaObject::Connection done = connect(this, &FileDownloader::finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    const QMetaObject::Connection refused = connect(this, &FileDownloader::failed, &loop, &QEventLoop::quit);
    if (start(m_source, m_target, verified))
        loop.exec();
    disconnect(done);
    disconnect(refused);
    return ok;
}

QByteArray FileDownloader::digestFromSidecar(const QByteArray &text)
{
    // Takes the first word, so a line made of the digest, spaces and a file name works, in upper
    // or lower case.
    const QByteArray word = text.trimmed().split(' ').value(0).split('\t').value(0).trimmed().toLower();
    if (word.size() != 64)
        return {};
    // Checked by hand because fromHex skips characters that are not hex digits instead of failing.
    // The 64 digits become 32 raw bytes, the form m_hash.result() has.
    for (const char c : word) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    return QByteArray::fromHex(word);
}

QString FileDownloader::targetPath() const
{
    // A URL without the file scheme is used as a path by its decoded text: "out/a.bin" stays
    // "out/a.bin".
    return m_target.isLocalFile() ? m_target.toLocalFile() : m_target.toString(QUrl::FullyDecoded);
}

bool FileDownloader::start(QUrl source, QUrl target, bool verified)
{
    if (isRunning()) {
        qCWarning(lcUpdate()) << "Download of" << source.toString() << "not started: another one runs";
        return false;
    }
    m_source = std::move(source);
    m_target = std::move(target);
    m_verify = verified;
    m_errorString.clear();
    m_published.clear();
    if (targetPath().isEmpty() || !m_source.isValid()) {
        // Reported from the event loop like every other end, after the caller has connected.
        m_stage = Stage::Body;
        QMetaObject::invokeMethod(
            this, [this] { complete(false, tr("no source or target")); }, Qt::QueuedConnection);
        return true;
    }
    if (!verified) {
        m_stage = Stage::Body;
        // Queued because startBody can fail at once on opening the file, before the caller waits
        // for the signal.
        QMetaObject::invokeMethod(
            this, [this] { startBody(); }, Qt::QueuedConnection);
        return true;
    }
    m_stage = Stage::Sidecar;
    QUrl sidecar = m_source;
    // Only the path is extended, so a query keeps its place: /fw/a.bin?x=1 becomes
    // /fw/a.bin.sha256?x=1.
    sidecar.setPath(m_source.path() + QStringLiteral(".sha256"));
    beginFetch(sidecar, MaxSidecarBytes);
    return true;
}

void FileDownloader::cancel()
{
    if (m_reply)
        stopFetch(tr("cancelled"));
}

void FileDownloader::startBody()
{
    m_stage = Stage::Body;
    const QString path = targetPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or mismatching download leaves an earlier target as it was.
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        complete(false, tr("cannot write %1: %2").arg(path, m_file->errorString()));
        return;
    }
    beginFetch(m_source, m_maxBytes);
}

void FileDownloader::beginFetch(const QUrl &url, qint64 maxBytes)
{
    // Everything that belongs to a single fetch starts fresh here; otherwise the sidecar's bytes
    // would count in the body's hash and size.
    m_hash.reset();
    m_memory.clear();
    m_received = 0;
    m_fetchMax = maxBytes;
    m_problem.clear();
    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &FileDownloader::NetworkErr);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &FileDownloader::error);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileDownloader::checkAnnouncedSize);
    connect(m_reply, &QIODevice::readyRead, this, &FileDownloader::consume);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::replyFinished);
    // Arriving headers count as a sign of life too, not just body bytes.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_sinceLastByte.restart(); });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] { m_sinceLastByte.restart(); });
    m_deadline.start(TimeScale::scaled(m_timeoutMs));
    m_sinceLastByte.start();
    // Checking four times per stall period notices a stall at most about a quarter late: a scaled
    // limit of 20000 ms is checked every 5000 ms. The minimum of 1 avoids a zero interval, which
    // would fire on every pass of the event loop.
    m_stallCheck.start(qMax(1, TimeScale::scaled(m_stallMs) / 4));
}

void FileDownloader::checkStall()
{
    if (!m_reply || m_sinceLastByte.elapsed() < TimeScale::scaled(m_stallMs))
        return;
    // Without a Content-Length header this is 0, and the message leaves out the total.
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    stopFetch(
        announced > 0
            ? tr("the server sent nothing for %1 s, after %2 of %3 bytes")
                  .arg(m_stallMs / 1000.0)
                  .arg(m_received)
                  .arg(announced)
            : tr("the server sent nothing for %1 s, after %2 bytes").arg(m_stallMs / 1000.0).arg(m_received));
}

// The first reason wins, and it is stored before abort(), since replyFinished may run inside that
// call and reads it. For the same reason m_reply and m_file may be gone on return, so callers do
// nothing more with them.
void FileDownloader::stopFetch(const QString &why)
{
    if (m_problem.isEmpty())
        m_problem = why;
    // The reply's end (replyFinished) follows, at once or from the event loop.
    if (m_reply)
        m_reply->abort();
}

void FileDownloader::checkAnnouncedSize()
{
    if (!m_reply)
        return;
    // Refuses an oversized file before its body arrives. A missing length reads as 0 and passes
    // here; consume still counts the real bytes.
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > m_fetchMax)
        stopFetch(tr("the file is larger than %1 bytes").arg(m_fetchMax));
}

void FileDownloader::consume()
{
    if (!m_reply || !m_problem.isEmpty())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // Tested before the chunk is used: with a limit of 100, 90 bytes received and 20 more
    // arriving, the sum of 110 stops the fetch and none of the 20 is written.
    if (m_received > m_fetchMax) {
        stopFetch(tr("the file is larger than %1 bytes").arg(m_fetchMax));
        return;
    }
    m_hash.addData(chunk);
    if (m_stage == Stage::Sidecar)
        m_memory.append(chunk);
    else if (m_file->write(chunk) != chunk.size())
        stopFetch(tr("cannot write: %1").arg(m_file->errorString()));
}

void FileDownloader::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Once: an abort while the rest is read below must not end the reply a second time.
    disconnect(reply, &QNetworkReply::finished, this, &FileDownloader::replyFinished);
    m_deadline.stop();
    m_stallCheck.stop();
    // The rest that came with the end of the reply.
    if (m_problem.isEmpty() && reply->error() == QNetworkReply::NoError)
        consume();
    // Evaluated after consume(), which can itself set m_problem through the size limit or a failed
    // write.
    const bool ok = m_problem.isEmpty() && reply->error() == QNetworkReply::NoError;
    const QString why =
        m_problem.isEmpty() ? NetworkFailures::describe(reply->error(), reply->errorString()) : m_problem;
    reply->disconnect(this);
    // Deleted later because this slot runs from a signal of that very reply. m_reply is cleared
    // before going on, as startBody stores the next reply there.
    reply->deleteLater();
    m_reply = nullptr;
    if (!ok) {
        complete(false, why);
        return;
    }
    if (m_stage == Stage::Sidecar) {
        m_published = digestFromSidecar(m_memory);
        if (m_published.isEmpty())
            complete(false, tr("the published SHA-256 is not readable"));
        else
            startBody();
        return;
    }
    const QByteArray digest = m_hash.result();
    // The hash is computed in every run but compared only in a verified one, and before commit(),
    // so mismatching content never reaches the target path.
    if (m_verify && digest != m_published) {
        complete(false,
                 tr("SHA-256 mismatch: got %1, published %2")
                     .arg(QString::fromLatin1(digest.toHex()), QString::fromLatin1(m_published.toHex())));
        return;
    }
    if (!m_file->commit()) {
        complete(false, tr("cannot write %1: %2").arg(targetPath(), m_file->errorString()));
        return;
    }
    qCInfo(lcUpdate()) << "Downloaded file to: " + targetPath();
    complete(true, QString());
}

// Common end of a run. The file is released and the stage is back to Idle before a signal goes
// out, so a connected slot meets an object that has finished its work. m_file is null when the run
// ended before the body stage.
void FileDownloader::complete(bool ok, const QString &why)
{
    if (m_file) {
        if (!ok)
            m_file->cancelWriting();
        m_file.reset();
    }
    m_stage = Stage::Idle;
    if (ok) {
        emit finished();
        return;
    }
    m_errorString = why;
    qCWarning(lcUpdate()) << "Download of" << m_source.toString() << "failed:" << why;
    emit failed(why);
}

// Only logs, also for aborts made by stopFetch; the run itself ends in replyFinished, since the
// reply emits finished after an error.
void FileDownloader::NetworkErr(QNetworkReply::NetworkError err)
{
    qCWarning(lcUpdate()) << "Error happened downloading a file: "
                          << (m_reply ? m_reply->url().toString() : QString()) << err;
}
