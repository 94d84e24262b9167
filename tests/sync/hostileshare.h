#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A loopback front for a real share (Apache or lighttpd) that answers chosen
// requests itself, the way a broken or hostile server would: a canned answer
// (a redirect, HTML where a listing belongs, cut XML, an error status) or no
// answer at all. Every other request goes to the share unchanged, one
// connection per request. With startTls() clients speak TLS to it (a
// certificate of its own, see pin()) while it speaks plain HTTP to the share.
// Runs in the thread that creates it.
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
        // AnswerMidBody answers after bodyBytes of the body (after "100 Continue" when asked for) and
        // then reads and drops the rest, so the client gets the answer while it still sends.
        enum When
        {
            WholeRequest,
            Header,
            MidBody,
            EarlyAnswer,
            AnswerMidBody
        } when = WholeRequest;
        // EarlyAnswer, AnswerMidBody: "100 Continue" goes in the same write as the answer.
        bool withContinue = false;
        // WholeRequest, 0 or more: the request goes on to the share with only this many bytes of
        // its body (chunk framing removed), and the share's answer comes back: a share that
        // answered the upload and kept a part of it. answer is not used.
        qint64 keepPrefix = -1;
        // Not empty: after the answer, this piece is written again and again while the client
        // reads, up to kEndlessLimit bytes (then the connection closes): a body without end.
        QByteArray endlessPiece;
        // More than 0: the answer's head goes at once, its body this many bytes a second.
        int trickleBytesPerSecond = 0;
        bool chunkedOnly = false; // applies only to requests with a chunked body
        qint64 bodyBytes = 0;
    };

    // What the front writes of an endless body at most, so that a client that never stops it
    // cannot fill the disk of the test.
    static constexpr qint64 kEndlessLimit = qint64(256) << 20;

    explicit HostileShare(int sharePort);
    bool start();
    // As start(), for TLS clients; false with *error set when no certificate could be made.
    bool startTls(QString *error);
    QString address() const;
    // The SHA-256 of the TLS certificate (hex, for the client's pin); empty without TLS.
    QString pin() const;

    void addRule(const QString &method, const QString &pathPattern, const QByteArray &answer, int times = -1);
    void addRule(const Rule &rule);
    void clearRules()
    {
        m_rules.clear();
        m_endlessBytes.clear();
    }
    // Requests the rule of that index answered so far.
    int hits(int rule) const;
    // Bytes of endless bodies the rule of that index wrote so far.
    qint64 endlessBytes(int rule) const { return m_endlessBytes.value(rule); }
    // "METHOD path" of every request in arrival order.
    QStringList requests() const;

    static QByteArray answer(int status, const QByteArray &reason, const QByteArray &contentType,
                             const QByteArray &body, const QByteArray &extraHeaders = QByteArray());
    static QByteArray redirect(int status, const QByteArray &location);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QTcpSocket *client);
    void writeEndless(QTcpSocket *client, int rule);
    void forward(QTcpSocket *client, QByteArray request);
    Rule *match(const QString &method, const QString &path, bool chunked, Rule::When when);
    bool apply(QTcpSocket *client, Rule &rule);

    int m_sharePort;
    QList<Rule> m_rules;
    QStringList m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QHash<int, qint64> m_endlessBytes;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
