#include "hostileshare.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

HostileShare::HostileShare(int sharePort) : m_sharePort(sharePort)
{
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
    return listen(QHostAddress::LocalHost, 0);
}

QString HostileShare::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void HostileShare::addRule(const QString &method, const QString &pathPattern, const QByteArray &answer,
                           int times)
{
    m_rules.append({method, QRegularExpression(pathPattern), answer, times, 0});
}

void HostileShare::addRule(const Rule &rule)
{
    m_rules.append(rule);
}

int HostileShare::hits(int rule) const
{
    return m_rules.value(rule).hits;
}

QStringList HostileShare::requests() const
{
    return m_requests;
}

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
            const int trailers = data.indexOf("\r\n\r\n", pos - 2);
            return trailers < 0 ? -1 : trailers + 4;
        }
        if (data.size() < pos + size + 2)
            return -1;
        pos += int(size) + 2;
    }
}
} // namespace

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
        client->abort();
        return true;
    }
    // A share that never answers keeps the connection open and silent.
    if (rule.answer.isEmpty())
        return false;
    if (rule.when == Rule::EarlyAnswer) {
        client->write(rule.answer);
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);
        connect(client, &QTcpSocket::readyRead, client, [client]() { client->readAll(); });
        return false;
    }
    if (rule.trickleBytesPerSecond > 0) {
        const int head = rule.answer.indexOf("\r\n\r\n") + 4;
        client->write(rule.answer.left(head));
        const QByteArray body = rule.answer.mid(head);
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
    client->disconnectFromHost();
    return true;
}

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
    const qint64 bodyIn = pending.size() - (end + 4);
    if (Rule *rule = match(method, path, chunked, Rule::MidBody)) {
        if (bodyIn >= rule->bodyBytes) {
            m_requests << method + QLatin1Char(' ') + path;
            m_pending.remove(client);
            apply(client, *rule);
            return;
        }
    }
    const qint64 requestEnd = chunked ? chunkedBodyEnd(pending, end + 4) : end + 4 + length;
    if (requestEnd < 0 || pending.size() < requestEnd) {
        if (expectsContinue && !client->property("continued").toBool()) {
            client->setProperty("continued", true);
            client->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    }
    QByteArray request = pending.left(int(requestEnd));
    pending.remove(0, request.size());
    m_requests << method + QLatin1Char(' ') + path;
    client->setProperty("continued", false);
    client->setProperty("headerSeen", false);

    if (Rule *rule = match(method, path, chunked, Rule::WholeRequest)) {
        apply(client, *rule);
        return;
    }
    forward(client, request);
}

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
        client->write(share->readAll());
        client->disconnectFromHost();
        share->deleteLater();
    });
    connect(share, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->disconnectFromHost();
    });
    share->connectToHost(QHostAddress::LocalHost, quint16(m_sharePort));
}
