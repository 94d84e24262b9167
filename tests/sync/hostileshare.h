#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A loopback front for a real share (Apache or lighttpd) that answers chosen
// requests itself, the way a broken or hostile server would: a canned answer
// (a redirect, HTML where a listing belongs, cut XML, an error status) or no
// answer at all. Every other request goes to the share unchanged, one
// connection per request. Runs in the thread that creates it.
class HostileShare : public QTcpServer
{
public:
    struct Rule
    {
        QString method;          // "PROPFIND", "PUT", ... or "" for any
        QRegularExpression path; // matched against the request's path (percent-encoded as sent)
        QByteArray answer;       // the whole answer; empty: never answer
        int times = -1;          // how often the rule applies; -1 for always
        int hits = 0;
        // When the rule answers: once the whole request is in (the default), as soon as its header is
        // (without "100 Continue"), or after bodyBytes of its body (then answer empty: it reads no
        // more and stays silent; else it closes the connection without answering). EarlyAnswer
        // answers as soon as the header is in and then reads and drops the body, so the client
        // gets the answer while it still sends.
        enum When
        {
            WholeRequest,
            Header,
            MidBody,
            EarlyAnswer
        } when = WholeRequest;
        // More than 0: the answer's head goes at once, its body this many bytes a second.
        int trickleBytesPerSecond = 0;
        bool chunkedOnly = false; // applies only to requests with a chunked body
        qint64 bodyBytes = 0;
    };

    explicit HostileShare(int sharePort);
    bool start();
    QString address() const;

    void addRule(const QString &method, const QString &pathPattern, const QByteArray &answer, int times = -1);
    void addRule(const Rule &rule);
    // Requests the rule of that index answered so far.
    int hits(int rule) const;
    // "METHOD path" of every request in arrival order.
    QStringList requests() const;

    static QByteArray answer(int status, const QByteArray &reason, const QByteArray &contentType,
                             const QByteArray &body, const QByteArray &extraHeaders = QByteArray());
    static QByteArray redirect(int status, const QByteArray &location);

private:
    void serve(QTcpSocket *client);
    void forward(QTcpSocket *client, QByteArray request);
    Rule *match(const QString &method, const QString &path, bool chunked, Rule::When when);
    bool apply(QTcpSocket *client, Rule &rule);

    int m_sharePort;
    QList<Rule> m_rules;
    QStringList m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
