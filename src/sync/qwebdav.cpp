#include "qwebdav.h"

#include "growingfile.h"
#include "logcategories.h"
#include "networkfailures.h"
#include "streamedput.h"
#include "transferwatchdog.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSaveFile>
#include <QSslConfiguration>

namespace {
// Small downloads are written in one piece when the reply ends.
constexpr qint64 kStreamThreshold = 256000;
// What the network layer holds of a download with a limit before it waits for it to be read.
constexpr qint64 kLimitedReadBuffer = 4 * 1024 * 1024;
} // namespace

QWebdav::QWebdav(QObject *parent)
    : QNetworkAccessManager(parent), m_watchdog(new TransferWatchdog(kTransferTimeoutMs, this))
{
    qRegisterMetaType<QNetworkReply *>("QNetworkReply*");
    connect(this, &QNetworkAccessManager::finished, this, &QWebdav::replyFinished, Qt::UniqueConnection);
    connect(this, &QNetworkAccessManager::authenticationRequired, this, &QWebdav::provideAuthenication);
    connect(this, &QNetworkAccessManager::sslErrors, this, &QWebdav::sslErrors);
}

QWebdav::~QWebdav()
{
    qDeleteAll(m_outDataDevices);
}

QString QWebdav::authenticationErrorText()
{
    return QStringLiteral("WebDAV server requires authentication. Check WebDAV share settings!");
}

QString QWebdav::plainHttpErrorText()
{
    return QStringLiteral("WebDAV share refused: credentials are sent only over HTTPS. Switch HTTPS on!");
}

void QWebdav::setConnectionSettings(QWebdavConnectionType connectionType, const QString &hostname,
                                    const QString &rootPath, const QString &username, const QString &password,
                                    int port, const QString &sha256Pin, const QString &caFile)
{
    m_rootPath = rootPath;
    if (!m_rootPath.isEmpty() && m_rootPath.endsWith(QLatin1Char('/')))
        m_rootPath.chop(1);

    m_currentConnectionType = connectionType;
    const bool https = connectionType == HTTPS;
    m_baseUrl = QUrl();
    m_baseUrl.setScheme(https ? QStringLiteral("https") : QStringLiteral("http"));
    m_baseUrl.setHost(hostname, QUrl::DecodedMode);
    m_baseUrl.setPath(rootPath, QUrl::DecodedMode);
    if (port != 0 && !(port == 80 && !https) && !(port == 443 && https))
        m_baseUrl.setPort(port);

    m_sha256Pin = digestFromHex(sha256Pin);
    m_caCertificates.clear();
    if (!caFile.isEmpty()) {
        m_caCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (m_caCertificates.isEmpty())
            qCWarning(lcCloud) << "No certificate could be read from the CA file" << caFile;
    }
    m_username = username;
    m_password = password;
}

bool QWebdav::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool QWebdav::credentialsAllowed() const
{
    return m_currentConnectionType == HTTPS || isLoopbackHost(m_baseUrl.host());
}

QNetworkRequest QWebdav::buildRequest(const QString &path) const
{
    QUrl url(m_baseUrl);
    url.setPath(m_rootPath + path, QUrl::DecodedMode);
    QNetworkRequest request(url);
    // Basic credentials go with every request where they may be sent at all:
    // waiting for the server's 401 would send every upload body twice.
    if (!m_username.isEmpty() && credentialsAllowed())
        request.setRawHeader("Authorization",
                             "Basic " + (m_username + QLatin1Char(':') + m_password).toUtf8().toBase64());
    if (!m_sha256Pin.isEmpty()) {
        // With a pin no authority vouches for the share: every chain reaches
        // sslErrors, which accepts the pinned leaf and nothing else.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({});
        request.setSslConfiguration(tls);
    } else if (!m_caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(tls.caCertificates() + m_caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void QWebdav::announceBody(QNetworkRequest &request) const
{
    if (m_expectationRefused)
        return;
    // The network layer writes a request's header and its body separately and
    // leaves Nagle's algorithm on, so the body waited for the server's delayed
    // acknowledgement of the header: some 40 ms per PROPFIND or PUT. Asked to
    // confirm that it will take the body, the server answers the header at
    // once. The body goes out without waiting for that answer, so a server
    // that ignores the expectation costs nothing.
    // A server or proxy that refuses the expectation (417) fails that one
    // request; later requests of this client go without it.
    request.setRawHeader("Expect", "100-continue");
}

QNetworkReply *QWebdav::sendRequest(const QString &method, const QNetworkRequest &request,
                                    const QByteArray &body)
{
    QNetworkRequest req(request);
    auto *buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    if (!body.isEmpty()) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        announceBody(req);
    }
    QNetworkReply *reply = sendCustomRequest(req, method.toLatin1(), buffer);
    m_outDataDevices.insert(reply, buffer);
    return reply;
}

QNetworkReply *QWebdav::list(const QString &path, int depth)
{
    QMap<QString, QStringList> props;
    props.insert(QStringLiteral("DAV:"),
                 {QStringLiteral("getlastmodified"), QStringLiteral("getcontentlength"),
                  QStringLiteral("resourcetype")});
    return propfind(path, props, depth);
}

QNetworkReply *QWebdav::propfind(const QString &path, const QMap<QString, QStringList> &props, int depth)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" ><D:prop>";
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        for (const QString &name : it.value()) {
            if (it.key() == QLatin1String("DAV:"))
                body += "<D:" + name.toUtf8() + "/>";
            else
                body += "<" + name.toUtf8() + " xmlns=\"" + it.key().toUtf8() + "\"/>";
        }
    }
    body += "</D:prop></D:propfind>";
    return propfindRequest(path, body, depth);
}

QNetworkReply *QWebdav::propfindRequest(const QString &path, const QByteArray &body, int depth)
{
    QNetworkRequest request = buildRequest(path);
    request.setRawHeader("Depth", depth == 2 ? QByteArray("infinity") : QByteArray::number(depth));
    return sendRequest(QStringLiteral("PROPFIND"), request, body);
}

QNetworkReply *QWebdav::mkdir(const QString &path)
{
    return sendCustomRequest(buildRequest(path), "MKCOL");
}

QNetworkReply *QWebdav::get(const QString &path, QIODevice *target, qint64 from, qint64 maxBytes)
{
    QNetworkRequest request = buildRequest(path);
    if (from != 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + "-");
    QNetworkReply *reply = QNetworkAccessManager::get(request);
    m_inDataDevices.insert(reply, target);
    if (maxBytes >= 0) {
        // The network layer reads on in its own thread for as long as nothing bounds its buffer: a
        // share sending without end would pile up in memory before the first look at it here.
        reply->setReadBufferSize(kLimitedReadBuffer);
        m_downloadLimits.insert(reply, {maxBytes, 0});
        connect(reply, &QNetworkReply::metaDataChanged, this, &QWebdav::checkAnnouncedLength);
    }
    connect(reply, &QNetworkReply::readyRead, this, &QWebdav::replyReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &QWebdav::replyError);
    return reply;
}

void QWebdav::checkAnnouncedLength()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || !m_downloadLimits.contains(reply))
        return;
    // Only the body of a success is the file; an error page is bounded by the byte count alone.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (status >= 200 && status < 300 && length.isValid() &&
        length.toLongLong() > m_downloadLimits.value(reply).maxBytes)
        stopPastLimit(reply, length.toLongLong());
}

void QWebdav::stopPastLimit(QNetworkReply *reply, qint64 announced)
{
    const qint64 maxBytes = m_downloadLimits.value(reply).maxBytes;
    qCWarning(lcCloud) << "Download of" << reply->url().path() << "stopped: more than" << maxBytes << "bytes"
                       << (announced >= 0 ? "announced" : "sent");
    m_downloadLimits.remove(reply);
    reply->setProperty(kPastLimit, announced);
    reply->setProperty(TransferWatchdog::kEndedBecause,
                       tr("larger than the %1 bytes expected").arg(maxBytes));
    // Its target is discarded as for any cancelled download; nothing more is read.
    reply->abort();
}

QNetworkReply *QWebdav::put(const QString &path, QIODevice *data)
{
    QNetworkRequest request = buildRequest(path);
    announceBody(request);
    QNetworkReply *reply = QNetworkAccessManager::put(request, data);
    connect(reply, &QNetworkReply::uploadProgress, this, &QWebdav::progressChanged);
    return reply;
}

bool QWebdav::succeeded(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 &&
           !reply->property(kPastLimit).isValid();
}

bool QWebdav::throughProxy(const QUrl &url) const
{
    const QNetworkProxy own = proxy();
    if (own.type() != QNetworkProxy::DefaultProxy)
        return own.type() != QNetworkProxy::NoProxy;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &candidate : proxies) {
        if (candidate.type() != QNetworkProxy::NoProxy && candidate.type() != QNetworkProxy::DefaultProxy)
            return true;
    }
    return false;
}

bool QWebdav::ownConnectionPossible(const QUrl &url) const
{
#ifndef Q_OS_UNIX
    // The archive is read through a descriptor of its own while it is renamed.
    Q_UNUSED(url);
    return false;
#else
    // Only the network layer speaks to proxies.
    return !throughProxy(url);
#endif
}

QNetworkReply *QWebdav::putStreamed(const QString &path, GrowingFile *source)
{
    const QNetworkRequest request = buildRequest(path);
    if (m_streamingRefused || !source || !ownConnectionPossible(request.url()))
        return nullptr;
    auto *reply = new StreamedPut(request, source, !m_expectationRefused, this);
    // The share's part is known only once the archive is complete: until then no earlier upload's
    // fraction stands for this one.
    m_uploadFraction = 0;
    startOwn(reply);
    return reply;
}

QNetworkReply *QWebdav::putFile(const QString &path, const QString &filePath)
{
    const QNetworkRequest request = buildRequest(path);
    if (m_ownLoginRefused || !ownConnectionPossible(request.url())) {
        auto *file = new QFile(filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            return nullptr;
        }
        QNetworkReply *reply = put(path, file);
        m_outDataDevices.insert(reply, file);
        return reply;
    }
    auto *source = new GrowingFile;
    const qint64 size = QFileInfo(filePath).size();
    if (!source->attach(filePath)) {
        delete source;
        return nullptr;
    }
    source->finish(true, size);
    auto *reply = new StreamedPut(request, source, !m_expectationRefused, this, StreamedPut::WithLength);
    source->setParent(reply);
    startOwn(reply);
    return reply;
}

void QWebdav::startOwn(StreamedPut *reply)
{
    connect(reply, &QNetworkReply::uploadProgress, this, &QWebdav::progressChanged);
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError> &errors) { sslErrors(reply, errors); });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        // Another login scheme than Basic: later uploads of the run leave it to the network layer.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401 &&
            !reply->loginRefused())
            m_ownLoginRefused = true;
        emit finished(reply);
        // As the network layer's exchange ends when the share refuses the credentials.
        if (reply->loginRefused())
            emit errorChanged(credentialsAllowed() ? authenticationErrorText() : plainHttpErrorText());
    });
    m_watchdog->watch(reply);
    reply->start();
}

bool QWebdav::streamingRefused(QNetworkReply *reply)
{
    auto *streamed = qobject_cast<StreamedPut *>(reply);
    return streamed && streamed->refusedStreaming();
}

void QWebdav::setTransferTimeoutMs(int timeoutMs)
{
    m_watchdog->setTimeoutMs(timeoutMs);
}

void QWebdav::setTransferFloorBytesPerSecond(double bytesPerSecond)
{
    m_watchdog->setFloorBytesPerSecond(bytesPerSecond);
}

QString QWebdav::failureText(QNetworkReply *reply) const
{
    QString what;
    switch (reply->operation()) {
    case PutOperation:
        what = tr("upload");
        break;
    case GetOperation:
        what = tr("download");
        break;
    case CustomOperation: {
        const QByteArray verb =
            reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        what = verb == "PROPFIND" ? tr("listing")
               : verb == "MKCOL"  ? tr("folder creation")
                                  : QString::fromLatin1(verb);
        break;
    }
    default:
        what = tr("request");
        break;
    }
    QString path = reply->url().path();
    if (!m_rootPath.isEmpty() && path.startsWith(m_rootPath + QLatin1Char('/')))
        path = path.mid(m_rootPath.size());
    QString why = reply->property(TransferWatchdog::kEndedBecause).toString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (why.isEmpty() && status >= 300)
        why = QStringLiteral("HTTP %1 %2")
                  .arg(status)
                  .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                  .trimmed();
    if (why.isEmpty())
        why = NetworkFailures::describe(reply->error(), reply->errorString());
    return tr("%1 of %2: %3").arg(what, path, why);
}

QNetworkReply *QWebdav::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    m_watchdog->watch(reply);
    return reply;
}

void QWebdav::appendToTarget(QNetworkReply *reply, QIODevice *target)
{
    const QByteArray data = reply->readAll();
    const auto limit = m_downloadLimits.find(reply);
    if (limit != m_downloadLimits.end())
        limit->written += data.size();
    if (!data.isEmpty() && target->write(data) != data.size())
        qCWarning(lcCloud) << "Cannot write downloaded data for" << reply->url().path();
}

void QWebdav::replyReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const auto limit = m_downloadLimits.constFind(reply);
    // Checked as the bytes come, before any is kept: a share sending without end fills no disk.
    if (limit != m_downloadLimits.cend() && limit->written + reply->bytesAvailable() > limit->maxBytes) {
        stopPastLimit(reply, -1);
        return;
    }
    if (reply->bytesAvailable() < kStreamThreshold)
        return;
    if (QIODevice *target = m_inDataDevices.value(reply))
        appendToTarget(reply, target);
}

void QWebdav::replyFinished(QNetworkReply *reply)
{
    m_bytesTransferred = 0;
    emit currentBytesTransferredChanged();
    m_lastNetworkError = reply->error();
    bool failed = reply->error() != QNetworkReply::NoError;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 417)
        m_expectationRefused = true;
    if (failed)
        qCDebug(lcCloud) << "Reply error: " << reply->errorString();
    disconnect(reply, &QNetworkReply::readyRead, this, &QWebdav::replyReadyRead);
    disconnect(reply, &QNetworkReply::errorOccurred, this, &QWebdav::replyError);

    // Whatever came after the last check is counted before it is kept.
    const auto limit = m_downloadLimits.constFind(reply);
    if (!failed && limit != m_downloadLimits.cend() &&
        limit->written + reply->bytesAvailable() > limit->maxBytes) {
        reply->setProperty(kPastLimit, qint64(-1));
        failed = true;
    }
    m_downloadLimits.remove(reply);
    if (QIODevice *target = m_inDataDevices.take(reply)) {
        auto *saveFile = qobject_cast<QSaveFile *>(target);
        if (failed) {
            if (saveFile)
                saveFile->cancelWriting();
        } else {
            appendToTarget(reply, target);
            if (saveFile) {
                if (saveFile->commit())
                    qCDebug(lcCloud) << " Successfully comitted file: " << saveFile->fileName();
                else
                    qCWarning(lcCloud) << " Error comitting file: " << saveFile->fileName();
            }
        }
    }
    QMetaObject::invokeMethod(this, "replyDeleteLater", Qt::QueuedConnection, Q_ARG(QNetworkReply *, reply));
}

void QWebdav::replyDeleteLater(QNetworkReply *reply)
{
    if (QIODevice *buffer = m_outDataDevices.take(reply))
        buffer->deleteLater();
    // Replies are children of the manager; release them once every receiver is done.
    reply->deleteLater();
}

void QWebdav::replyError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (error == QNetworkReply::OperationCanceledError) {
        // Its owner discards the unfinished save when it handles the finished reply.
        if (auto *saveFile = qobject_cast<QSaveFile *>(m_inDataDevices.take(reply)))
            saveFile->cancelWriting();
        return;
    }
    emit errorChanged(NetworkFailures::describe(error, reply->errorString()));
}

void QWebdav::provideAuthenication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (!credentialsAllowed()) {
        reply->abort();
        emit errorChanged(plainHttpErrorText());
        return;
    }
    if (reply == m_authenticator_lastReply) {
        // Asked again for the same request: the credentials were refused.
        reply->abort();
        emit errorChanged(authenticationErrorText());
        m_authenticator_lastReply = nullptr;
        return;
    }
    m_authenticator_lastReply = reply;
    authenticator->setUser(m_username);
    authenticator->setPassword(m_password);
}

bool QWebdav::leafMatchesPin(const QSslCertificate &certificate) const
{
    return !m_sha256Pin.isEmpty() && !certificate.isNull() &&
           QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256) == m_sha256Pin;
}

void QWebdav::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    const QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
    if (leafMatchesPin(leaf)) {
        reply->ignoreSslErrors(errors);
        return;
    }
    for (const QSslError &error : errors)
        qCWarning(lcCloud) << "TLS certificate refused:" << error.errorString();
    // Without ignoreSslErrors the network layer ends the request itself.
    emit checkSslCertifcate(errors);
}

void QWebdav::progressChanged(qint64 a, qint64 b)
{
    if (b > 0) {
        m_uploadFraction = double(a) / double(b);
        qCDebug(lcCloud) << "Uploading " << a << "/" << b << ".  " << m_uploadFraction * 100 << " %";
    }
    if (a > 0)
        m_bytesTransferred = a;
    emit currentBytesTransferredChanged();
}

QByteArray QWebdav::digestFromHex(const QString &hex)
{
    QString collected;
    int pos = 0;
    auto isHex = [](QChar c) { return c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c); };
    while (pos + 1 < hex.size() && isHex(hex.at(pos)) && isHex(hex.at(pos + 1))) {
        collected += hex.mid(pos, 2);
        pos += 2;
        if (pos < hex.size() && hex.at(pos) == QLatin1Char(':'))
            ++pos;
    }
    return QByteArray::fromHex(collected.toLatin1());
}
