#include "streamedput.h"

#include "growingfile.h"
#include "logcategories.h"

#include <QSslSocket>

#include <cstring>

namespace {
// The body goes in pieces of this size, each one write and one chunk: the
// network layer's 16-32 KB per turn of the event loop is what made its PUT slower than curl's.
constexpr qint64 kPiece = 1024 * 1024;
// Pieces are added while less than this waits in the connection's buffer.
constexpr qint64 kHighWater = 4 * kPiece;

// As the network layer maps a status of 400 or more.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}
} // namespace

StreamedPut::StreamedPut(const QNetworkRequest &request, GrowingFile *source, bool expectContinue,
                         QObject *parent, Framing framing)
    : QNetworkReply(parent), m_socket(new QSslSocket(this)), m_source(source),
      m_expectContinue(expectContinue), m_framing(framing)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PutOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_continueTimer.setSingleShot(true);
    connect(&m_continueTimer, &QTimer::timeout, this, &StreamedPut::startBody);
    connect(m_source, &GrowingFile::grown, this, &StreamedPut::pump);
    // Without TLS bytesWritten means the bytes went to the network. With TLS it
    // means they were encrypted, and it comes while the encrypted bytes are still
    // inside the TLS library, counted nowhere: what waits is read once that is
    // over. encryptedBytesWritten is when bytes went.
    connect(m_socket, &QSslSocket::bytesWritten, this, &StreamedPut::bytesLeft, Qt::QueuedConnection);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &StreamedPut::bytesLeft,
            Qt::QueuedConnection);
    connect(m_socket, &QSslSocket::readyRead, this, &StreamedPut::readAnswer);
    connect(m_socket, &QSslSocket::errorOccurred, this, &StreamedPut::socketError);
    connect(m_socket, &QSslSocket::disconnected, this, &StreamedPut::socketClosed);
    connect(m_socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError> &errors) { emit sslErrors(errors); });
}

StreamedPut::~StreamedPut() = default;

void StreamedPut::start()
{
    const QUrl target = url();
    const bool tls = target.scheme() == QLatin1String("https");
    if (tls) {
        m_socket->setSslConfiguration(request().sslConfiguration());
        connect(m_socket, &QSslSocket::encrypted, this, &StreamedPut::sendHead);
        m_socket->connectToHostEncrypted(target.host(), quint16(target.port(443)));
    } else {
        connect(m_socket, &QSslSocket::connected, this, &StreamedPut::sendHead);
        m_socket->connectToHost(target.host(), quint16(target.port(80)));
    }
}

void StreamedPut::sendHead()
{
    const QUrl target = url();
    QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty())
        path = "/";
    QByteArray head =
        "PUT " + path + " HTTP/1.1\r\nHost: " + target.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    const QList<QByteArray> names = request().rawHeaderList();
    for (const QByteArray &name : names) {
        const QByteArray lower = name.toLower();
        // This request frames its own body and ends its own connection.
        if (lower == "content-length" || lower == "transfer-encoding" || lower == "expect" ||
            lower == "connection" || lower == "host")
            continue;
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    if (m_framing == WithLength)
        head += "Content-Length: " + QByteArray::number(m_source->finalBytes()) + "\r\n";
    else
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n";
    if (m_expectContinue)
        head += "Expect: 100-continue\r\n";
    head += "\r\n";
    m_socket->write(head);
    if (m_expectContinue) {
        m_phase = AwaitingContinue;
        m_continueTimer.start(kContinueWaitMs);
    } else {
        startBody();
    }
}

void StreamedPut::startBody()
{
    if (m_phase != AwaitingContinue && m_phase != Connecting)
        return;
    m_continueTimer.stop();
    m_phase = SendingBody;
    pump();
}

qint64 StreamedPut::bytesWaiting() const
{
    // Over TLS, bytesToWrite() holds only what is not encrypted yet.
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

void StreamedPut::bytesLeft()
{
    if (m_phase == Done)
        return;
    // What waits counts whole against the body: the head, the chunk framing and
    // TLS records make it larger than the body bytes it holds, never smaller.
    m_left = qMax(m_left, m_sent - bytesWaiting());
    emit uploadProgress(m_left, m_source->succeeded() ? m_source->finalBytes() : 0);
    pump();
}

void StreamedPut::pump()
{
    if (m_phase != SendingBody)
        return;
    while (bytesWaiting() < kHighWater) {
        const qint64 available = m_source->finalBytes() - m_sent;
        if (available > 0) {
            const qint64 n = qMin(available, kPiece);
            const bool chunked = m_framing == Chunked;
            const QByteArray size = chunked ? QByteArray::number(n, 16) + "\r\n" : QByteArray();
            const int tail = chunked ? 2 : 0;
            m_piece.resize(int(size.size() + n + tail));
            std::memcpy(m_piece.data(), size.constData(), size_t(size.size()));
            if (m_source->read(m_sent, m_piece.data() + size.size(), n) != n) {
                fail(UnknownNetworkError, QStringLiteral("Cannot read the archive being uploaded"));
                return;
            }
            if (chunked)
                std::memcpy(m_piece.data() + size.size() + n, "\r\n", 2);
            m_socket->write(m_piece);
            m_sent += n;
            continue;
        }
        if (!m_source->isFinished())
            return;
        if (!m_source->succeeded()) {
            // The share must not take a part for the whole: the connection goes without the last chunk.
            fail(OperationCanceledError, QStringLiteral("Operation canceled"));
            return;
        }
        if (m_framing == Chunked)
            m_socket->write("0\r\n\r\n");
        m_bodyComplete = true;
        m_phase = AwaitingAnswer;
        return;
    }
}

void StreamedPut::readAnswer()
{
    if (m_phase == Done)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_answer.feed(bytes);
    if (m_answer.continueSeen() && m_phase == AwaitingContinue)
        startBody();
    applyHead();
    if (m_answer.hasFailed()) {
        fail(ProtocolFailure, m_answer.failure());
        return;
    }
    // "100 Continue" is no answer yet.
    m_anyAnswer = m_anyAnswer || m_answer.finalAnswerBegun();
    if (m_phase == Done)
        return;
    // Every byte of the answer counts as movement, as the network layer's download progress does.
    emit downloadProgress(m_answer.body().size(), m_answer.contentLength());
    if (m_answer.isComplete())
        complete();
}

// The final answer's headers become the reply's as soon as they are read.
void StreamedPut::applyHead()
{
    if (m_headApplied || !m_answer.headRead())
        return;
    m_headApplied = true;
    for (const auto &header : m_answer.headers())
        setRawHeader(header.first, header.second);
}

void StreamedPut::complete()
{
    if (m_phase == Done)
        return;
    // Sent means left through the connection, not handed to it: an answer read in the same turn as
    // "100 Continue" (or soon after it) finds the body still waiting, and end() drops what waits.
    const bool bodySent = m_bodyComplete && bytesWaiting() == 0;
    m_phase = Done;
    m_continueTimer.stop();
    const int status = m_answer.status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_answer.reason());
    if (status >= 300 && status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("Location")));
    emit metaDataChanged();
    if (status >= 400) {
        setError(errorForStatus(status), tr("Error transferring %1 - server replied: %2")
                                             .arg(url().toString(), QString::fromLatin1(m_answer.reason())));
        emit errorOccurred(error());
    } else if (status < 300 && !bodySent) {
        // Taken before it was all sent: what the share stored is not the archive.
        setError(ProtocolFailure, tr("The share answered %1 before the upload was complete").arg(status));
        emit errorOccurred(error());
    }
    end();
}

void StreamedPut::fail(NetworkError code, const QString &text)
{
    if (m_phase == Done)
        return;
    m_phase = Done;
    setError(code, text);
    emit errorOccurred(code);
    end();
}

void StreamedPut::end()
{
    m_continueTimer.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    disconnect(m_source, nullptr, this, nullptr);
    m_socket->abort();
    setFinished(true);
    if (!m_answer.body().isEmpty())
        emit readyRead();
    emit finished();
}

void StreamedPut::socketError()
{
    if (m_phase == Done)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        socketClosed();
        return;
    }
    readAnswer();
    if (m_phase == Done)
        return;
    m_closedUnanswered = !m_anyAnswer && m_socket->state() != QAbstractSocket::HostLookupState &&
                         error != QAbstractSocket::ConnectionRefusedError &&
                         error != QAbstractSocket::HostNotFoundError &&
                         error != QAbstractSocket::SslHandshakeFailedError;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(SslHandshakeFailedError, QStringLiteral("SSL handshake failed"));
        break;
    default:
        fail(UnknownNetworkError, m_socket->errorString());
        break;
    }
}

void StreamedPut::socketClosed()
{
    if (m_phase == Done)
        return;
    readAnswer();
    if (m_phase == Done)
        return;
    if (m_answer.endsWithConnection()) {
        // An answer without a length ends with its connection.
        complete();
        return;
    }
    m_closedUnanswered = !m_anyAnswer;
    fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void StreamedPut::abort()
{
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

bool StreamedPut::refusedStreaming() const
{
    // The body with its length is what a share that refuses streaming is sent: nothing else is left.
    if (m_framing == WithLength)
        return false;
    if (m_closedUnanswered)
        return true;
    switch (m_answer.status()) {
    case 401:
        // Basic credentials sent ahead and refused are a failed login, not a way of uploading to
        // change; only a share asking for another scheme is left to the network layer's exchange.
        return !asksForBasic();
    case 411:
    case 417:
    case 501:
    case 505:
        return true;
    default:
        return false;
    }
}

bool StreamedPut::asksForBasic() const
{
    for (const auto &header : m_answer.headers()) {
        if (header.first.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        // One header may carry several challenges, each starting with its scheme.
        for (const QByteArray &part : header.second.split(',')) {
            const QByteArray scheme = part.trimmed().split(' ').first().toLower();
            if (scheme == "basic")
                return true;
        }
    }
    return false;
}

bool StreamedPut::loginRefused() const
{
    return m_answer.status() == 401 && asksForBasic();
}

qint64 StreamedPut::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + m_answer.body().size() - m_bodyRead;
}

qint64 StreamedPut::readData(char *data, qint64 maxSize)
{
    const QByteArray &body = m_answer.body();
    const qint64 n = qMin(maxSize, qint64(body.size()) - m_bodyRead);
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, body.constData() + m_bodyRead, size_t(n));
    m_bodyRead += n;
    return n;
}

void StreamedPut::ignoreSslErrorsImplementation(const QList<QSslError> &errors)
{
    m_socket->ignoreSslErrors(errors);
}

void StreamedPut::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
    configuration = m_socket->sslConfiguration();
}

void StreamedPut::setSslConfigurationImplementation(const QSslConfiguration &configuration)
{
    m_socket->setSslConfiguration(configuration);
}
