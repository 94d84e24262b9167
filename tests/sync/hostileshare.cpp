/*
 * A local server that stands between a WebDAV client and the real share and misbehaves by rule.
 * Bytes from a client gather in m_pending until serve() finds the end of the headers; it then
 * looks for a matching rule at the headers, part way through the body and at the whole request. A
 * match is carried out by apply(), or cuts the body short; a request that meets none goes to the
 * share through forward(). Rules are tried in the order they were added, and their counters are
 * shared by all connections. startTls() in place of start() makes the same front speak TLS.
 */
#include "hostileshare.h"

#include "davserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

HostileShare::HostileShare(int sharePort) : m_sharePort(sharePort)
{
    // Several connections can wait behind one signal, hence the loop. The entry in m_pending is
    // keyed by the socket's pointer, so it has to go before the socket does.
    connect(this, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *client = nextPendingConnection()) {
            connect(client, &QTcpSocket::readyRead, this, [this, client]() { serve(client); });
            connect(client, &QTcpSocket::disconnected, this, [this, client]() {
                m_pending.remove(client);
                client->deleteLater();
            });
        }
    });
}

bool HostileShare::start()
{
    // Port 0 lets the system choose a free port, which serverPort() and address() tell afterwards.
    return listen(QHostAddress::LocalHost, 0);
}

namespace {
// What identity() hands out; a filled error means that certificate and key are not to be used.
struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

// One certificate for every front of the process: an EC key is made in a blink, but not for free.
const Identity &identity()
{
    // Made on the first call and kept, so a failure is kept too and openssl is not run again. Both
    // files are read before the lambda returns, because the temporary folder is deleted with dir.
    static const Identity made = []() {
        Identity identity;
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString certificate = dir.filePath(QStringLiteral("certificate.pem"));
        if (!runTool(QStringLiteral("openssl"),
                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                      QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=IP:127.0.0.1")},
                     &identity.error))
            return identity;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
        QFile keyFile(key);
        if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
            identity.error = QStringLiteral("the certificate made by openssl cannot be read");
            return identity;
        }
        identity.certificate = certificates.first();
        identity.key = QSslKey(&keyFile, QSsl::Ec);
        if (identity.key.isNull())
            identity.error = QStringLiteral("the key made by openssl cannot be read");
        return identity;
    }();
    return made;
}

// The payload of a chunked body that starts at from, as far as it has arrived.
QByteArray dechunked(const QByteArray &data, int from)
{
    QByteArray payload;
    int pos = from;
    for (;;) {
        const int eol = data.indexOf("\r\n", pos);
        if (eol < 0)
            return payload;
        bool ok = false;
        // The size is hexadecimal and may carry an extension: "1a;x=y" gives 26.
        const int size = data.mid(pos, eol - pos).split(';').first().trimmed().toInt(&ok, 16);
        if (!ok || size == 0)
            return payload;
        payload += data.mid(eol + 2, size);
        // Skips the size line, the data and the line end after it. For "5\r\nhello\r\n0\r\n\r\n"
        // eol is 1, "hello" is taken from 3, and pos becomes 1 + 2 + 5 + 2 = 10, the "0" that ends
        // the loop.
        pos = eol + 2 + size + 2;
    }
}
} // namespace

bool HostileShare::startTls(QString *error)
{
    const Identity &made = identity();
    if (!made.error.isEmpty() || made.key.isNull()) {
        *error = made.error;
        return false;
    }
    // Set before listening, since incomingConnection() chooses between TLS and plain by
    // m_certificate.
    m_certificate = made.certificate;
    m_key = made.key;
    return start();
}

// SHA-256 of the certificate's DER form as 64 lower-case hex digits, or empty while the front
// speaks plain HTTP.
QString HostileShare::pin() const
{
    return m_certificate.isNull()
               ? QString()
               : QString::fromLatin1(
                     QCryptographicHash::hash(m_certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

// Called for each accepted connection. Without a certificate the base class makes a plain socket;
// otherwise a QSslSocket takes its place in the same queue, so the handlers set up in the
// constructor serve both and see decrypted bytes.
void HostileShare::incomingConnection(qintptr descriptor)
{
    if (m_certificate.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // The client is not asked for a certificate of its own.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    addPendingConnection(socket);
    socket->startServerEncryption();
}

QString HostileShare::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

// times is how often the rule may still apply: a negative number never runs out, and 0 is passed
// over by match(). The pattern is not anchored, so it matches anywhere in the path unless it says
// otherwise.
void HostileShare::addRule(const QString &method, const QString &pathPattern, const QByteArray &answer,
                           int times)
{
    m_rules.append({method, QRegularExpression(pathPattern), answer, times, 0});
}

void HostileShare::addRule(const Rule &rule)
{
    m_rules.append(rule);
}

// rule is the position in the order of the addRule() calls, from 0.
int HostileShare::hits(int rule) const
{
    return m_rules.value(rule).hits;
}

QStringList HostileShare::requests() const
{
    return m_requests;
}

// Builds a full response whose length fits its body. extraHeaders goes in as it stands, so each
// header in it must bring its own "\r\n", as redirect() does.
QByteArray HostileShare::answer(int status, const QByteArray &reason, const QByteArray &contentType,
                                const QByteArray &body, const QByteArray &extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    return head + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray HostileShare::redirect(int status, const QByteArray &location)
{
    return answer(status, "Moved", "text/html", "<html><body>moved</body></html>",
                  "Location: " + location + "\r\n");
}

namespace {
// Where a chunked body that starts at from ends (after its last chunk and trailers), or -1.
qint64 chunkedBodyEnd(const QByteArray &data, int from)
{
    int pos = from;
    for (;;) {
        const int eol = data.indexOf("\r\n", pos);
        if (eol < 0)
            return -1;
        bool ok = false;
        const qint64 size = data.mid(pos, eol - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return -1;
        pos = eol + 2;
        if (size == 0) {
            // Starts two bytes back so that the line end of the "0" line can be the first half of
            // the blank line when there are no trailers. In "5\r\nhello\r\n0\r\n\r\n" pos is 13,
            // the search from 11 matches at once and the end is 15.
            const int trailers = data.indexOf("\r\n\r\n", pos - 2);
            return trailers < 0 ? -1 : trailers + 4;
        }
        // The chunk counts only once its data and closing line end are here; until then serve()
        // waits for more.
        if (data.size() < pos + size + 2)
            return -1;
        pos += int(size) + 2;
    }
}
} // namespace

// The first fitting rule wins, so a narrow rule must be added before a broad one. The pointer
// leads into m_rules, where apply() changes the counters; adding a rule may make it invalid.
HostileShare::Rule *HostileShare::match(const QString &method, const QString &path, bool chunked,
                                        Rule::When when)
{
    for (Rule &rule : m_rules) {
        if (rule.when != when || (!rule.method.isEmpty() && rule.method != method) ||
            !rule.path.match(path).hasMatch() || rule.times == 0 || (rule.chunkedOnly && !chunked))
            continue;
        return &rule;
    }
    return nullptr;
}

// Answers by the rule; false when the connection stays open and silent.
bool HostileShare::apply(QTcpSocket *client, Rule &rule)
{
    // Only a positive count runs down; a negative one stays as it is and the rule goes on
    // matching.
    if (rule.times > 0)
        --rule.times;
    ++rule.hits;
    if (rule.when == Rule::MidBody) {
        if (rule.answer.isEmpty()) {
            // Reads nothing more: the client's writes stall once the kernel's buffers are full.
            disconnect(client, &QTcpSocket::readyRead, this, nullptr);
            client->setReadBufferSize(1);
            return false;
        }
        // For a cut, the answer only has to be non-empty: its text is not sent, and abort() drops
        // the connection at once.
        client->abort();
        return true;
    }
    // A share that never answers keeps the connection open and silent.
    if (rule.answer.isEmpty())
        return false;
    if (rule.when == Rule::EarlyAnswer || rule.when == Rule::AnswerMidBody) {
        client->write((rule.withContinue ? QByteArray("HTTP/1.1 100 Continue\r\n\r\n") : QByteArray()) +
                      rule.answer);
        // The rest of the body must not reach serve(), which would read it as a new request. It is
        // still read and thrown away, so the client can go on sending.
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);
        connect(client, &QTcpSocket::readyRead, client, [client]() { client->readAll(); });
        return false;
    }
    if (rule.trickleBytesPerSecond > 0) {
        const int head = rule.answer.indexOf("\r\n\r\n") + 4;
        client->write(rule.answer.left(head));
        const QByteArray body = rule.answer.mid(head);
        // One tenth of the rate every 100 ms, at least one byte. At 100 bytes per second a body of
        // 25 bytes leaves as 10, 10 and 5, and the third tick closes the connection. The timer
        // belongs to the client and ends with it.
        const int perTick = qMax(1, rule.trickleBytesPerSecond / 10);
        auto *timer = new QTimer(client);
        connect(timer, &QTimer::timeout, client, [client, timer, body, perTick, sent = 0]() mutable {
            client->write(body.mid(sent, perTick));
            sent += perTick;
            if (sent >= body.size()) {
                timer->stop();
                client->disconnectFromHost();
            }
        });
        timer->start(100);
        return true;
    }
    client->write(rule.answer);
    if (!rule.endlessPiece.isEmpty()) {
        // The handler below outlives this call, so it keeps the rule's index: a reference could
        // dangle once m_rules grows. The search relies on rule being an element of m_rules, as
        // match() returns it.
        int index = 0;
        while (&m_rules[index] != &rule)
            ++index;
        connect(client, &QTcpSocket::bytesWritten, client,
                [this, client, index]() { writeEndless(client, index); });
        writeEndless(client, index);
        return true;
    }
    client->disconnectFromHost();
    return true;
}

// Tops up the client's write buffer to about 1 MiB, and runs again whenever bytes have left. The
// state check ends this once the connection is closing.
void HostileShare::writeEndless(QTcpSocket *client, int rule)
{
    if (rule >= m_rules.size() || client->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray &piece = m_rules.at(rule).endlessPiece;
    // A little ahead of what the client reads, never the whole body at once.
    while (client->bytesToWrite() < (1 << 20)) {
        // The total is kept per rule, not per connection, so clients that meet the same rule use
        // up one limit together.
        if (m_endlessBytes.value(rule) >= kEndlessLimit) {
            client->disconnectFromHost();
            return;
        }
        client->write(piece);
        m_endlessBytes[rule] += piece.size();
    }
}

// Runs on each arrival of data and parses the headers afresh from what has gathered. pending
// refers into m_pending and is invalid after the entry is removed, so those branches return
// without touching it again.
void HostileShare::serve(QTcpSocket *client)
{
    QByteArray &pending = m_pending[client];
    pending += client->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = pending.left(end).split('\n');
    qint64 length = 0;
    bool expectsContinue = false;
    bool chunked = false;
    for (const QByteArray &line : lines) {
        const QByteArray lower = line.trimmed().toLower();
        if (lower.startsWith("content-length:"))
            length = lower.mid(15).trimmed().toLongLong();
        if (lower.startsWith("expect:") && lower.contains("100-continue"))
            expectsContinue = true;
        if (lower.startsWith("transfer-encoding:") && lower.contains("chunked"))
            chunked = true;
    }
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QString method = QString::fromLatin1(requestLine.value(0));
    const QString path = QString::fromLatin1(requestLine.value(1));
    // Rules for the headers are looked up once per request, when the headers are complete; the
    // property is reset after the whole request.
    if (!client->property("headerSeen").toBool()) {
        client->setProperty("headerSeen", true);
        Rule *rule = match(method, path, chunked, Rule::Header);
        if (!rule)
            rule = match(method, path, chunked, Rule::EarlyAnswer);
        if (rule) {
            m_requests << method + QLatin1Char(' ') + path;
            m_pending.remove(client);
            apply(client, *rule);
            return;
        }
    }
    // Raw bytes after the headers, so chunk sizes and line ends count towards bodyBytes as well.
    const qint64 bodyIn = pending.size() - (end + 4);
    Rule *midBody = match(method, path, chunked, Rule::MidBody);
    if (!midBody)
        midBody = match(method, path, chunked, Rule::AnswerMidBody);
    if (Rule *rule = midBody) {
        if (bodyIn >= rule->bodyBytes) {
            m_requests << method + QLatin1Char(' ') + path;
            m_pending.remove(client);
            apply(client, *rule);
            return;
        }
    }
    // Chunked framing goes before a length; with neither, the request ends at its blank line.
    const qint64 requestEnd = chunked ? chunkedBodyEnd(pending, end + 4) : end + 4 + length;
    if (requestEnd < 0 || pending.size() < requestEnd) {
        // A client that sent Expect may hold its body back until told to go on. The front says so
        // itself, once per request, and forward() drops the header so that the share is not asked
        // too.
        if (expectsContinue && !client->property("continued").toBool()) {
            client->setProperty("continued", true);
            client->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    }
    QByteArray request = pending.left(int(requestEnd));
    // Bytes after this request stay for the next one on the same connection.
    pending.remove(0, request.size());
    m_requests << method + QLatin1Char(' ') + path;
    client->setProperty("continued", false);
    client->setProperty("headerSeen", false);

    if (Rule *rule = match(method, path, chunked, Rule::WholeRequest)) {
        if (rule->keepPrefix < 0) {
            apply(client, *rule);
            return;
        }
        // apply() is not called on this path, so the counters are kept here.
        if (rule->times > 0)
            --rule->times;
        ++rule->hits;
        // The same request with a part of its body, framed by its length.
        const QByteArray body = chunked ? dechunked(request, end + 4) : request.mid(end + 4);
        QByteArray head;
        for (const QByteArray &line : lines) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:") || lower.startsWith("transfer-encoding:"))
                continue;
            head += line.trimmed() + "\r\n";
        }
        // With keepPrefix 100 a body of 300 bytes goes on as 100 with Content-Length 100, a
        // complete request to the share; a shorter body is kept whole.
        const QByteArray kept = body.left(int(qMin<qint64>(rule->keepPrefix, body.size())));
        request = head + "Content-Length: " + QByteArray::number(kept.size()) + "\r\n\r\n" + kept;
    }
    forward(client, request);
}

// Sends the request to the real share over a new connection and passes the answer back as it
// arrives. The share's socket is a child of the client's, so it goes when the client does.
void HostileShare::forward(QTcpSocket *client, QByteArray request)
{
    // One request per connection to the share, so its answer ends when it closes.
    const int end = request.indexOf("\r\n\r\n");
    QList<QByteArray> lines = request.left(end).split('\n');
    QByteArray head;
    for (QByteArray line : lines) {
        line = line.trimmed();
        const QByteArray lower = line.toLower();
        if (lower.startsWith("connection:") || lower.startsWith("expect:"))
            continue;
        head += line + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    auto *share = new QTcpSocket(client);
    connect(share, &QTcpSocket::connected, share,
            [share, head, request, end]() { share->write(head + request.mid(end + 4)); });
    connect(share, &QTcpSocket::readyRead, client, [share, client]() { client->write(share->readAll()); });
    connect(share, &QTcpSocket::disconnected, client, [share, client]() {
        // Takes what is left of the answer before the client's side is closed.
        client->write(share->readAll());
        client->disconnectFromHost();
        share->deleteLater();
    });
    connect(share, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        // The share closing is the normal end, handled by disconnected above. A refused connection
        // was never connected and gives no such signal, so the client is let go here.
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->disconnectFromHost();
    });
    share->connectToHost(QHostAddress::LocalHost, quint16(m_sharePort));
}
