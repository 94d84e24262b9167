#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QSaveFile;

// Fetches one URL with an HTTP GET into a local file. start() returns at once and the result comes
// as finished() or failed(); the blocking calls (download(), downloadVerified(), ...) wait for it in a
// nested event loop and are meant for worker threads, never for the GUI thread. Each download is
// bounded in time and size and written through QSaveFile, so the target is replaced only by a
// complete body and stays untouched on failure. A verified download additionally fetches the
// SHA-256 published beside the file ("<url>.sha256") and keeps the file only when the two agree:
// host software and firmware are never used otherwise.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultMaxBytes = 64 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 120 * 1000;
    // A transfer that moves no byte for this long has stalled: it ends then,
    // not only when the whole transfer's time is up.
    static constexpr int DefaultStallMs = 30 * 1000;
    // A sidecar holds a digest and perhaps a file name, never more.
    static constexpr qint64 MaxSidecarBytes = 1024;

    FileDownloader(QUrl source, QUrl target, QObject *parent = nullptr);
    explicit FileDownloader(QObject *parent = nullptr);
    ~FileDownloader() override;

    // Bounds of the next downloads: the body's size, the time the whole
    // transfer may take and the time it may go without a byte (both scaled
    // by the project's time scale).
    void setLimits(qint64 maxBytes, int timeoutMs, int stallMs = DefaultStallMs);

    // Starts the download; its end comes as finished() or failed(), never before this returns. A
    // download already running is not disturbed: the call is ignored (false).
    bool start(QUrl source, QUrl target, bool verified);
    bool isRunning() const { return m_stage != Stage::Idle; }
    // Ends a running download as failed ("cancelled"); the target stays as it was.
    void cancel();

    bool download();
    bool downloadTo(QUrl source, QUrl target);
    bool downloadVerified();
    bool downloadVerifiedTo(QUrl source, QUrl target);

    QUrl source() const { return m_source; }
    QUrl target() const { return m_target; }
    QString errorString() const { return m_errorString; }

    // The digest a sidecar publishes: its first word as 64 hexadecimal
    // digits, as sha256sum writes it; empty when the text holds none.
    static QByteArray digestFromSidecar(const QByteArray &text);

public slots:
    void NetworkErr(QNetworkReply::NetworkError err);

signals:
    void finished();
    void failed(QString why);
    void error(QNetworkReply::NetworkError);

private:
    enum class Stage
    {
        Idle,
        Sidecar,
        Body
    };

    bool runBlocking(bool verified);
    QString targetPath() const;
    void startBody();
    void beginFetch(const QUrl &url, qint64 maxBytes);
    void checkAnnouncedSize();
    void checkStall();
    void consume();
    void stopFetch(const QString &why);
    void replyFinished();
    void complete(bool ok, const QString &why);

    QUrl m_source;
    QUrl m_target;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_stallMs = DefaultStallMs;
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QString m_errorString;

    // The running download.
    Stage m_stage = Stage::Idle;
    bool m_verify = false;
    QByteArray m_published;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_memory; // the sidecar's text
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    qint64 m_fetchMax = 0;
    QString m_problem;
    QTimer m_deadline;
    // Bytes moving restart this clock; a check a few times per stall interval sees it run out.
    QTimer m_stallCheck;
    QElapsedTimer m_sinceLastByte;
};
