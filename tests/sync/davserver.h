#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

// A WebDAV server for the sync tests: Apache (mod_dav, Basic authentication,
// optionally TLS with a certificate made here) or lighttpd (mod_webdav),
// started on 127.0.0.1 with a free port and its own configuration, share,
// lock database and logs in a temporary folder; stopped by the destructor.
// The share's root is served as "/remote.php/webdav". Run as root, the
// server drops to www-data, which then owns the share. A test that crashes
// or is killed does not leave its server running: a watcher started beside
// the server ends it when the test process goes.
// Skips the calling test function when the server program of that kind is not installed.
#define KORVAN_SKIP_WITHOUT_DAV_SERVER(kind)                                                                 \
    do {                                                                                                     \
        const QString missing_ = DavServer::missing(kind);                                                   \
        if (!missing_.isEmpty())                                                                             \
            QSKIP(qPrintable(missing_));                                                                     \
    } while (false)

class DavServer
{
public:
    enum Kind
    {
        Apache,
        ApacheTls,
        Lighttpd
    };

    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "s3cret pass";

    explicit DavServer(Kind kind);
    ~DavServer();

    // Empty when the server program is present, else why not.
    static QString missing(Kind kind);

    bool start(QString *error);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // The server's main process.
    qint64 processId() const { return m_process.processId(); }

    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Folder on disk behind "/remote.php/webdav".
    QString shareFolder() const;
    // Lines "METHOD path status" of the access log (Apache only).
    QStringList accessLog() const;
    void clearAccessLog();
    // The server certificate (PEM) and its SHA-256 fingerprint as openssl prints it.
    QString certificateFile() const;
    QString certificateSha256() const { return m_sha256; }
    // Makes files placed into the share by a test writable by the server.
    void handOver() const;
    // Removes everything below the share's root, so that tests sharing one server each start
    // with an empty share; false when something stayed (named in *left).
    bool clearShare(QStringList *left = nullptr) const;

private:
    bool writeApacheConfig(QString *error);
    bool writeLighttpdConfig(QString *error);
    bool makeCertificate(QString *error);
    bool waitUntilListening(int timeoutMs) const;
    bool startWatcher(QString *error);
    QString path(const QString &relative) const;

    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_process;
    QProcess m_watcher;
    int m_port = 0;
    QString m_sha256;
};

// The servers of a test program: one of each kind, started at its first use and handed to each
// case with an empty share and access log, instead of a server started and stopped for every case.
class DavServers
{
public:
    // Null, with why in *error, when the server cannot be started or its share not emptied.
    DavServer *get(DavServer::Kind kind, QString *error);
    // Stops them (at the end of the test program, while the application still exists).
    void stop() { m_servers.clear(); }

private:
    std::map<int, std::unique_ptr<DavServer>> m_servers;
};

// Runs a program to its end; false (with its output in error) when it fails.
bool runTool(const QString &program, const QStringList &arguments, QString *error,
             QByteArray *output = nullptr);
