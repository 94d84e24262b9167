/*
 * Listens on a port the system picks and answers from a table that maps paths to a status and a
 * body. The bytes of a connection gather in a buffer of its own until the blank line that ends the
 * request head; then the request is counted, its route looked up and the answer written. All of it
 * is driven by signals and nothing is locked, so the owning thread must run its event loop and is
 * the one to change routes.
 */
#pragma once

// A small HTTP/1.0 server on loopback for the download tests: it serves
// files from memory and can answer with an error status or stall after the
// headers, which a plain file server cannot.

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class HttpFixture : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool stall = false; // headers only, then silence
    };

    HttpFixture()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &HttpFixture::accept);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void serve(const QString &path, const QByteArray &body, int status = 200)
    {
        m_routes.insert(path, Route{status, body, false});
    }
    void stall(const QString &path) { m_routes.insert(path, Route{200, QByteArray(100, 'x'), true}); }
    void remove(const QString &path) { m_routes.remove(path); }
    int requests(const QString &path) const { return m_requests.value(path); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer.append(socket->readAll());
        // The head may arrive in pieces; the rest comes with a later readyRead.
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // Ends the life of `buffer`; `words` holds its own copies.
        m_buffers.remove(socket);
        // "GET /a HTTP/1.1" gives "/a"; a malformed line gives an empty path.
        const QString path = QString::fromLatin1(words.value(1));
        ++m_requests[path];
        const Route route = m_routes.value(path, Route{404, QByteArray("not found"), false});
        QByteArray head = "HTTP/1.0 " + QByteArray::number(route.status) +
                          (route.status == 200 ? " OK" : " Error") +
                          "\r\nContent-Length: " + QByteArray::number(route.body.size()) +
                          "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        socket->write(head);
        // The announced bytes never follow and the connection stays open.
        if (route.stall)
            return;
        socket->write(route.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
