#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

class GrowingFile;
class QAuthenticator;
class StreamedPut;
class QIODevice;
class TransferWatchdog;

// WebDAV client of the cloud synchronisation: one share (scheme, host, root
// path, credentials, trusted certificate) and the operations the
// synchronisation needs. It is itself the access manager that sends them.
//
// Credentials go out only over TLS, or over plain HTTP to a loopback host.
// Certificates are verified by the TLS layer (optionally against a private CA
// file); with a pinned leaf certificate (SHA-256 of its DER form) that leaf is
// accepted whatever its chain, and no other certificate is.
class QWebdav : public QNetworkAccessManager
{
    Q_OBJECT
public:
    enum QWebdavConnectionType
    {
        HTTP = 1,
        HTTPS = 2
    };

    explicit QWebdav(QObject *parent = nullptr);
    ~QWebdav() override;

    // sha256Pin: hex digits of the leaf certificate's SHA-256, optionally
    // colon separated; empty for none. caFile: PEM file of extra trusted CAs.
    void setConnectionSettings(QWebdavConnectionType connectionType, const QString &hostname,
                               const QString &rootPath, const QString &username, const QString &password,
                               int port = 0, const QString &sha256Pin = QString(),
                               const QString &caFile = QString());

    QNetworkReply *list(const QString &path, int depth = 1);
    QNetworkReply *propfind(const QString &path, const QMap<QString, QStringList> &props, int depth);
    QNetworkReply *propfindRequest(const QString &path, const QByteArray &body, int depth);
    QNetworkReply *mkdir(const QString &path);
    // maxBytes, when not negative: the download ends, failed, as soon as the share announces or
    // sends more (the target keeps none of it); the reply then carries kPastLimit.
    QNetworkReply *get(const QString &path, QIODevice *target, qint64 from = 0, qint64 maxBytes = -1);
    // Set on a download that ended past its maxBytes: the length the share announced, or -1 when
    // it sent more without announcing it.
    static constexpr const char *kPastLimit = "korvanPastLimit";
    QNetworkReply *put(const QString &path, QIODevice *data);
    // Sends source to path while it is being written (as a chunked body), with
    // the same headers, TLS configuration and time-out as put(); the reply goes
    // through finished() like the others. Null when this share cannot be sent
    // to that way: a proxy is set, or the share refused a streamed upload before
    // (see refuseStreaming); then the finished file goes by putFile().
    QNetworkReply *putStreamed(const QString &path, GrowingFile *source);
    // The finished file at filePath, with its length, for a share that refuses streamed uploads.
    // It goes through this client's own connection like putStreamed(), so that a 2xx that comes
    // before the whole file was sent is a failure; by put() through a proxy, or to a share that
    // asked for a login scheme only the network layer speaks. Null when the file cannot be read.
    QNetworkReply *putFile(const QString &path, const QString &filePath);
    // A streamed upload was refused: later uploads of this run go by putFile().
    void refuseStreaming() { m_streamingRefused = true; }
    // A new run tries streamed uploads again.
    void allowStreaming()
    {
        m_streamingRefused = false;
        m_ownLoginRefused = false;
    }
    // True when reply is a streamed upload that the share refused as such
    // (it takes no chunked body): the same upload may go again by putFile().
    static bool streamingRefused(QNetworkReply *reply);

    QString rootPath() const { return m_rootPath; }
    QUrl baseUrl() const { return m_baseUrl; }
    double uploadFraction() const { return m_uploadFraction; }
    int lastNetworkError() const { return m_lastNetworkError; }
    // True when credentials may be sent to the configured host.
    bool credentialsAllowed() const;

    QNetworkReply *sendRequest(const QString &method, const QNetworkRequest &request,
                               const QByteArray &body = QByteArray());

    // Pairs of hex digits, optionally separated by ":", to bytes; stops at the
    // first character that is not a hex digit or a separator.
    static QByteArray digestFromHex(const QString &hex);
    static bool isLoopbackHost(const QString &host);

    // The share took the request: no error and a 2xx status (redirects are not followed), and a
    // download stayed within its limit.
    static bool succeeded(QNetworkReply *reply);

    static constexpr int kTransferTimeoutMs = 60000;
    // How long a request may move no byte before it ends (kTransferTimeoutMs unless set).
    void setTransferTimeoutMs(int timeoutMs);
    // The average rate below which a request ends once its grace is over (see TransferWatchdog).
    void setTransferFloorBytesPerSecond(double bytesPerSecond);

    // Why a finished request failed, naming it: "upload of /s/Kits/1f.zip: HTTP 507 Insufficient
    // Storage". The path is below the root path.
    QString failureText(QNetworkReply *reply) const;

    static QString authenticationErrorText();
    static QString plainHttpErrorText();

signals:
    void checkSslCertifcate(QList<QSslError> errors);
    void errorChanged(QString error);
    void currentBytesTransferredChanged();

public slots:
    void progressChanged(qint64 a, qint64 b);
    double getCurrentBytesTransferred() const { return m_bytesTransferred; }

protected:
    // Every request of this client ends when it moves no byte for
    // the transfer time-out (kTransferTimeoutMs unless set).
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

protected slots:
    void replyReadyRead();
    void replyFinished(QNetworkReply *reply);
    void replyDeleteLater(QNetworkReply *reply);
    void replyError(QNetworkReply::NetworkError error);
    void provideAuthenication(QNetworkReply *reply, QAuthenticator *authenticator);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    QNetworkRequest buildRequest(const QString &path) const;
    bool throughProxy(const QUrl &url) const;
    void announceBody(QNetworkRequest &request) const;
    bool leafMatchesPin(const QSslCertificate &certificate) const;
    void appendToTarget(QNetworkReply *reply, QIODevice *target);
    // Ends a download that passed its limit (announced: the length it announced, or -1).
    void stopPastLimit(QNetworkReply *reply, qint64 announced);
    void checkAnnouncedLength();
    bool ownConnectionPossible(const QUrl &url) const;
    void startOwn(StreamedPut *reply);

    QMap<QNetworkReply *, QIODevice *> m_outDataDevices;
    QMap<QNetworkReply *, QIODevice *> m_inDataDevices;
    struct DownloadLimit
    {
        qint64 maxBytes = 0;
        qint64 written = 0;
    };
    QHash<QNetworkReply *, DownloadLimit> m_downloadLimits;
    QString m_rootPath;
    QString m_username;
    QString m_password;
    QUrl m_baseUrl;
    QWebdavConnectionType m_currentConnectionType = HTTP;
    QNetworkReply *m_authenticator_lastReply = nullptr;
    QByteArray m_sha256Pin;
    QList<QSslCertificate> m_caCertificates;
    double m_bytesTransferred = 0;
    double m_uploadFraction = 0;
    int m_lastNetworkError = 0;
    bool m_expectationRefused = false;
    bool m_streamingRefused = false;
    // The share asked our own connection for a login other than Basic, which only the network layer gives.
    bool m_ownLoginRefused = false;
    TransferWatchdog *m_watchdog;
};
