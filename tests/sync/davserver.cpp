/*
 * Runs a real Apache or lighttpd as a child process for the sync tests. start() goes through a
 * fixed order: folders, password file, certificate, port, configuration, ownership, server,
 * watcher, and at last a wait until the port answers. The files made for the server lie below
 * m_dir, and path() builds their names for the configuration as well as for the code that reads
 * them back. stop() undoes the process part and may be called in any state. DavServers keeps
 * started servers between cases and clears what the case before left in them.
 */
#include "davserver.h"
#include "testtimeout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {
const char *kApache = "/usr/sbin/apache2";
const char *kLighttpd = "/usr/sbin/lighttpd";
const char *kApacheModules = "/usr/lib/apache2/modules";

// handOver() and both configuration writers depend on this one answer. They must agree: a server
// switched to www-data could not write to a share still owned by root.
bool isRoot()
{
    return geteuid() == 0;
}

// Port 0 makes the kernel choose an unused port. The probe is closed when it goes out of scope,
// which lets the server bind the same number afterwards. 0 as result means that no port could be
// had.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Truncates first, so shorter content leaves no tail of an older file. A write that fails (-1) or
// comes up short differs from content.size() and gives false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
} // namespace

// Blocks until the program ends, for at most 60 s times the scale factor. A program that cannot be
// started, runs too long, crashes or exits with a code other than 0 gives false, with the command
// line and its standard error in *error. Both pointers may be null, and *output is written only on
// success.
bool runTool(const QString &program, const QStringList &arguments, QString *error, QByteArray *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(korvanTestTimeout(60000)) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

DavServer::DavServer(Kind kind) : m_kind(kind)
{
    // With both channels merged, start() gets the server's standard output and its error messages
    // from one readAll() when the server does not come up.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DavServer::~DavServer()
{
    // The members are destroyed after this body, so the server is down before m_dir removes the
    // folder it works in.
    stop();
}

QString DavServer::missing(Kind kind)
{
    if (kind == Lighttpd) {
        if (!QFileInfo::exists(QString::fromLatin1(kLighttpd)))
            return QStringLiteral("lighttpd is not installed (scripts/setup.sh installs it)");
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/lighttpd/mod_webdav.so")))
            return QStringLiteral("lighttpd-mod-webdav is not installed (scripts/setup.sh installs it)");
        return {};
    }
    if (!QFileInfo::exists(QString::fromLatin1(kApache)))
        return QStringLiteral("apache2 is not installed (scripts/setup.sh installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("htpasswd")).isEmpty())
        return QStringLiteral("htpasswd (apache2-utils) is not installed");
    // Only the TLS kind needs openssl, since start() makes a certificate for no other kind.
    if (kind == ApacheTls && QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("openssl is not installed");
    return {};
}

QString DavServer::path(const QString &relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

QString DavServer::shareFolder() const
{
    // The document root is "share", so the subfolders below it become the URL path
    // "/remote.php/webdav" without any alias in the configuration.
    return path(QStringLiteral("share/remote.php/webdav"));
}

QString DavServer::certificateFile() const
{
    return path(QStringLiteral("cert.pem"));
}

// Does nothing unless run as root, because the server then has the same user as the test. It
// covers "run" as well as the share: the lock database and the upload files are written there by
// the server.
void DavServer::handOver() const
{
    if (isRoot()) {
        runTool(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("www-data:www-data"), path(QStringLiteral("share")),
                 path(QStringLiteral("run"))},
                nullptr);
    }
}

bool DavServer::clearShare(QStringList *left) const
{
    // A request the case before broke off may still be ending in the server, which removes or
    // renames its temporary file as it goes: what vanishes meanwhile is fine, what stays is removed
    // again until the share is empty or the bound passes.
    const QDir share(shareFolder());
    // Hidden and System matter here: without them dot files and broken links would stay unseen,
    // and the share would count as empty too early.
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const bool cleared = QTest::qWaitFor(
        [&share, all]() {
            for (const QFileInfo &entry : share.entryInfoList(all)) {
                // A link to a folder is removed as a link; going into it would delete files
                // outside the share.
                if (entry.isDir() && !entry.isSymLink())
                    QDir(entry.filePath()).removeRecursively();
                else
                    QFile::remove(entry.filePath());
            }
            return share.entryList(all).isEmpty();
        },
        korvanTestTimeout(10000));
    // Listed once more after the wait, so that the names are those still there at the end.
    if (left)
        *left = share.entryList(all);
    return cleared;
}

// Makes a key and a self-signed certificate valid for 2 days. "-nodes" leaves the key without a
// passphrase, as nobody could type one when the server starts. The address is given as
// subjectAltName too, because clients that check the host look for an IP address there.
bool DavServer::makeCertificate(QString *error)
{
    if (!runTool(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                  path(QStringLiteral("key.pem")), QStringLiteral("-out"), certificateFile(),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=IP:127.0.0.1")},
                 error))
        return false;
    QByteArray fingerprint;
    if (!runTool(QStringLiteral("openssl"),
                 {QStringLiteral("x509"), QStringLiteral("-in"), certificateFile(), QStringLiteral("-noout"),
                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
                 error, &fingerprint))
        return false;
    // "sha256 Fingerprint=AB:CD:..."
    m_sha256 = QString::fromLatin1(fingerprint).section(QLatin1Char('='), 1).trimmed();
    // Everything after the first "=" is kept, so "sha256 Fingerprint=AB:CD" with its line end
    // becomes "AB:CD". Output without "=" leaves an empty string and fails here.
    return !m_sha256.isEmpty();
}

bool DavServer::writeApacheConfig(QString *error)
{
    const QString modules = QString::fromLatin1(kApacheModules);
    // The names go without "mod_" and "_module", which the loop below adds: "dav" becomes
    // "LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so". mod_dav_fs builds on mod_dav,
    // so keep it behind that one.
    QStringList loaded{QStringLiteral("mpm_event"),  QStringLiteral("authn_core"),
                       QStringLiteral("authn_file"), QStringLiteral("authz_core"),
                       QStringLiteral("authz_user"), QStringLiteral("auth_basic"),
                       QStringLiteral("dav"),        QStringLiteral("dav_fs")};
    if (m_kind == ApacheTls)
        loaded << QStringLiteral("socache_shmcb") << QStringLiteral("ssl");
    QString conf;
    conf += QStringLiteral("ServerRoot %1\nServerName 127.0.0.1\nListen 127.0.0.1:%2\n")
                .arg(m_dir.path())
                .arg(m_port);
    // The pid file, the runtime folder and the lock files would otherwise go to system-wide
    // places, where several servers would meet and an ordinary user may not write.
    conf += QStringLiteral("PidFile %1\nDefaultRuntimeDir %2\nMutex file:%2 default\n")
                .arg(path(QStringLiteral("run/httpd.pid")), path(QStringLiteral("run")));
    // Apache refuses to serve as root; the share then belongs to www-data.
    if (isRoot())
        conf += QStringLiteral("User www-data\nGroup www-data\n");
    for (const QString &module : qAsConst(loaded))
        conf += QStringLiteral("LoadModule %1_module %2/mod_%1.so\n").arg(module, modules);
    // arg() replaces only "%" followed by digits, so "%m %U %>s" reaches Apache unchanged. It
    // gives a line such as "PUT /remote.php/webdav/x 201"; readers of accessLog() split it at the
    // spaces.
    conf += QStringLiteral("ErrorLog %1\nLogFormat \"%m %U %>s\" davlog\nCustomLog %2 davlog\n")
                .arg(path(QStringLiteral("logs/error.log")), path(QStringLiteral("logs/access.log")));
    conf += QStringLiteral("DocumentRoot %1\nDavLockDB %2\n")
                .arg(path(QStringLiteral("share")), path(QStringLiteral("run/DavLock")));
    conf += QStringLiteral("LimitRequestBody 0\n");
    if (m_kind == ApacheTls) {
        conf += QStringLiteral("SSLEngine on\nSSLCertificateFile %1\nSSLCertificateKeyFile %2\n")
                    .arg(certificateFile(), path(QStringLiteral("key.pem")));
    }
    conf += QStringLiteral("<Directory %1>\n  Dav On\n  AuthType Basic\n  AuthName \"dav\"\n"
                           "  AuthUserFile %2\n  Require valid-user\n</Directory>\n")
                .arg(path(QStringLiteral("share")), path(QStringLiteral("users")));
    if (!writeFile(path(QStringLiteral("httpd.conf")), conf.toUtf8())) {
        *error = QStringLiteral("cannot write the Apache configuration");
        return false;
    }
    return true;
}

bool DavServer::writeLighttpdConfig(QString *error)
{
    QString conf;
    conf += QStringLiteral("server.document-root = \"%1\"\nserver.port = %2\nserver.bind = \"127.0.0.1\"\n")
                .arg(path(QStringLiteral("share")))
                .arg(m_port);
    if (isRoot())
        conf += QStringLiteral("server.username = \"www-data\"\nserver.groupname = \"www-data\"\n");
    conf += QStringLiteral("server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n");
    conf += QStringLiteral("server.errorlog = \"%1\"\n").arg(path(QStringLiteral("run/error.log")));
    // Tests change the share behind the server's back (files placed, a share emptied between
    // cases): what it serves must not come from a cache of what was there a moment ago.
    conf += QStringLiteral("server.stat-cache-engine = \"disable\"\n");
    // Uploads are collected in "run", which handOver() gives to www-data when the test is run as
    // root.
    conf += QStringLiteral("server.upload-dirs = ( \"%1\" )\n").arg(path(QStringLiteral("run")));
    conf += QStringLiteral("webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n");
    conf += QStringLiteral("auth.backend = \"htpasswd\"\nauth.backend.htpasswd.userfile = \"%1\"\n")
                .arg(path(QStringLiteral("users")));
    conf += QStringLiteral("auth.require = ( \"/\" => (\"method\" => \"basic\", \"realm\" => \"dav\", "
                           "\"require\" => \"valid-user\") )\n");
    if (!writeFile(path(QStringLiteral("lighttpd.conf")), conf.toUtf8())) {
        *error = QStringLiteral("cannot write the lighttpd configuration");
        return false;
    }
    return true;
}

// Returns true only once the server accepts connections. *error is written without a check, so it
// must not be null. After a failure past the start of the process, stop() has already ended the
// server and its watcher.
bool DavServer::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The server's own user must reach the share below the temporary folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    for (const char *folder : {"share/remote.php/webdav", "run", "logs"})
        QDir().mkpath(path(QString::fromLatin1(folder)));
    if (!runTool(QStringLiteral("htpasswd"),
                 {QStringLiteral("-bc"), path(QStringLiteral("users")), QString::fromLatin1(kUser),
                  QString::fromLatin1(kPassword)},
                 error))
        return false;
    if (m_kind == ApacheTls && !makeCertificate(error))
        return false;
    // Has to come before the configuration, which holds the port as text.
    m_port = freePort();
    if (m_port == 0) {
        *error = QStringLiteral("no free port");
        return false;
    }
    if (!(m_kind == Lighttpd ? writeLighttpdConfig(error) : writeApacheConfig(error)))
        return false;
    // Comes after the folders are made and before the server runs, as its first request may
    // already write to the share.
    handOver();

    if (m_kind == Lighttpd) {
        m_process.start(QString::fromLatin1(kLighttpd),
                        {QStringLiteral("-D"), QStringLiteral("-f"), path(QStringLiteral("lighttpd.conf"))});
    } else {
        // Like "-D" for lighttpd, "-DFOREGROUND" keeps the server from detaching itself. m_process
        // then is the server, and its process id is the one to signal.
        m_process.start(
            QString::fromLatin1(kApache),
            {QStringLiteral("-f"), path(QStringLiteral("httpd.conf")), QStringLiteral("-DFOREGROUND")});
    }
    // The order counts: the watcher's command contains the process id, which is 0 until the
    // process has started, and "kill" with 0 would signal the watcher's whole process group.
    if (!m_process.waitForStarted(korvanTestTimeout(10000)) || !startWatcher(error)) {
        stop();
        return false;
    }
    if (!waitUntilListening(15000)) {
        *error = QStringLiteral("server did not start: ") + QString::fromLocal8Bit(m_process.readAll());
        QFile log(path(QStringLiteral("logs/error.log")));
        if (log.open(QIODevice::ReadOnly))
            *error += QString::fromLocal8Bit(log.readAll());
        stop();
        return false;
    }
    return true;
}

// Tries real connections, each for up to 500 ms with 50 ms between them, because a started process
// does not yet listen. Gives up early when the process is known to have ended.
bool DavServer::waitUntilListening(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (m_process.state() != QProcess::Running)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The watcher waits for the end of its input, which only this process holds
// open: when the test ends in any way, even by SIGKILL, the kernel closes it
// and the watcher stops the server. A normal stop() ends the watcher first.
// (A parent-death signal would not do: lighttpd changes its user in the main
// process, which clears it.)
bool DavServer::startWatcher(QString *error)
{
    // "read _" blocks on the pipe that m_watcher holds open for writing, so nothing may close that
    // write channel while the server is needed.
    m_watcher.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("read _; kill -TERM %1").arg(m_process.processId())});
    if (!m_watcher.waitForStarted(korvanTestTimeout(10000))) {
        *error = QStringLiteral("the server's watcher did not start: ") + m_watcher.errorString();
        return false;
    }
    return true;
}

// The watcher is killed before it can run its own "kill"; left alive, it could later signal a
// process that got the same id. The server first gets SIGTERM and up to 15 s (scaled), then
// SIGKILL. Without a running server or watcher, this does nothing.
void DavServer::stop()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.kill();
        m_watcher.waitForFinished(korvanTestTimeout(5000));
    }
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(korvanTestTimeout(15000))) {
        m_process.kill();
        m_process.waitForFinished(korvanTestTimeout(5000));
    }
}

// An unreadable or absent file gives an empty list, the same as a log without requests. The line
// end after the last entry would add an empty string, which SkipEmptyParts drops.
QStringList DavServer::accessLog() const
{
    QFile file(path(QStringLiteral("logs/access.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The file is emptied in place and not deleted: the running Apache keeps it open and goes on
// appending to it.
void DavServer::clearAccessLog()
{
    QFile file(path(QStringLiteral("logs/access.log")));
    if (file.exists())
        file.resize(0);
}

// The pointer stays owned by this object and is valid until stop(). Calling it again for the same
// kind returns the same server but empties its share, so a case must take the server before it
// places files.
DavServer *DavServers::get(DavServer::Kind kind, QString *error)
{
    // operator[] adds a null entry for a new kind. It is filled only after a successful start, so
    // a failed start is tried again at the next call.
    std::unique_ptr<DavServer> &server = m_servers[int(kind)];
    if (!server) {
        auto started = std::make_unique<DavServer>(kind);
        if (!started->start(error))
            return nullptr;
        server = std::move(started);
    }
    QStringList left;
    if (!server->clearShare(&left)) {
        *error = QStringLiteral("the share of the case before could not be emptied: ") +
                 left.join(QStringLiteral(", "));
        return nullptr;
    }
    // Emptied after the share, so that late requests of the case before, logged while clearShare()
    // waited, are gone too.
    server->clearAccessLog();
    return server.get();
}
