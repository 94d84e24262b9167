#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QSaveFile;

// Fetches one URL with an HTTP GET into a local file, blocking the caller in
// a nested event loop (the caller's thread keeps serving its events). Each
// download is bounded in time and size and written through QSaveFile, so the
// target is replaced only by a complete body and stays untouched on failure.
// downloadVerified() additionally fetches the SHA-256 published beside the
// file ("<url>.sha256") and keeps the file only when the two agree: host
// software and firmware are never used otherwise.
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
    void fileDownloaded(QNetworkReply *pReply);
    void NetworkErr(QNetworkReply::NetworkError err);

signals:
    void finished();
    void error(QNetworkReply::NetworkError);

private:
    // Fetches url; the body goes to sink (when given) or into memory.
    bool fetch(const QUrl &url, qint64 maxBytes, QSaveFile *sink, QByteArray *memory, QByteArray *sha256);
    bool fetchInto(bool verify);
    bool fail(const QString &why);

    QUrl m_source;
    QUrl m_target;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_stallMs = DefaultStallMs;
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QString m_errorString;
};
