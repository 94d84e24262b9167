#pragma once

#include "httpanswerreader.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

class GrowingFile;
class QSslSocket;

// One HTTP/1.1 PUT whose body is a file still being written: sent with
// "Transfer-Encoding: chunked" as its bytes become final, in large writes, over a
// connection of its own (TLS for https, with the request's TLS configuration).
// It ends like the network layer's replies: the same errors, texts and
// attributes for a status of 400 or more, a redirect not followed, a refused
// certificate or a closed connection; sslErrors() is emitted for the owner to
// accept (ignoreSslErrors) or not, while the handshake waits.
//
// A share that takes no chunked body says so in several ways (411, 501, 505,
// 417 for the expectation, or closing without an answer); refusedStreaming()
// then tells the owner to send the finished file with its length instead,
// which the same class does in the WithLength framing. Either way a 2xx that
// comes before every byte of the body has left through the connection (not
// merely been handed to its buffer) is a failure: the network layer's PUT
// reads the answer only once it has written everything, so it cannot tell.
// A 2xx after that still does not say that the share kept the whole body; its
// owner asks the share (see StoredSize).
class StreamedPut : public QNetworkReply
{
    Q_OBJECT
public:
    enum Framing
    {
        Chunked,
        // The source has finished (successfully) before start(): sent with its Content-Length.
        WithLength
    };
    // expectContinue: ask the share to confirm the header before the body
    // goes, so a refusal arrives before any of it is sent.
    StreamedPut(const QNetworkRequest &request, GrowingFile *source, bool expectContinue,
                QObject *parent = nullptr, Framing framing = Chunked);
    ~StreamedPut() override;

    void start();
    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    bool refusedStreaming() const;
    // The share refused the credentials (a 401 asking for the Basic ones that were sent).
    bool loginRefused() const;
    // Body bytes handed to the connection so far (read from the source), sent or not.
    qint64 bytesSent() const { return m_sent; }

    // How long the header waits for the share's "100 Continue" before the body goes anyway.
    static constexpr int kContinueWaitMs = 1000;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError> &errors) override;
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration &configuration) override;

private:
    enum Phase
    {
        Connecting,
        AwaitingContinue,
        SendingBody,
        AwaitingAnswer,
        Done
    };

    void sendHead();
    void startBody();
    void pump();
    qint64 bytesWaiting() const;
    bool asksForBasic() const;
    void bytesLeft();
    void readAnswer();
    void applyHead();
    void socketError();
    void socketClosed();
    void fail(NetworkError code, const QString &text);
    void complete();
    void end();

    QSslSocket *m_socket;
    GrowingFile *m_source;
    bool m_expectContinue;
    Framing m_framing;
    Phase m_phase = Connecting;
    QTimer m_continueTimer;
    QByteArray m_piece;
    qint64 m_sent = 0;
    // Body bytes that left: a new piece's framing may make the estimate step back, the report not.
    qint64 m_left = 0;
    bool m_bodyComplete = false;
    bool m_anyAnswer = false;
    HttpAnswerReader m_answer;
    bool m_headApplied = false;
    qint64 m_bodyRead = 0;
    bool m_closedUnanswered = false;
};
