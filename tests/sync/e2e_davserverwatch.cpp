// A sync test that crashes must not leave its WebDAV server running: this
// program starts a server in a child copy of itself, kills the child hard
// and waits for the server to end.
#include "davserver.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/types.h>

namespace {

const char *kServeThenDie = "--serve-then-die";

// Started as the child: the server's pid on standard output, then an end
// no destructor sees.
int serveThenDie(const QString &kindName)
{
    DavServer server(kindName == QLatin1String("lighttpd") ? DavServer::Lighttpd : DavServer::Apache);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(server.processId()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 2;
}

// Gone, or a zombie nobody has reaped yet (it no longer serves).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

class TestDavServerWatch : public QObject
{
    Q_OBJECT
private slots:
    void serverEndsWithKilledTest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("apache") << QStringLiteral("apache");
        QTest::newRow("lighttpd") << QStringLiteral("lighttpd");
    }

    void serverEndsWithKilledTest()
    {
        QFETCH(QString, kind);
        KORVAN_SKIP_WITHOUT_DAV_SERVER(kind == QLatin1String("lighttpd") ? DavServer::Lighttpd
                                                                         : DavServer::Apache);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kServeThenDie), kind});
        QVERIFY(child.waitForFinished(korvanTestTimeout(60000)));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        bool ok = false;
        const qint64 pid = child.readAllStandardOutput().trimmed().toLongLong(&ok);
        QVERIFY2(ok && pid > 0, child.readAllStandardError().constData());

        const bool ended = QTest::qWaitFor([pid] { return processEnded(pid); }, korvanTestTimeout(20000));
        if (!ended)
            ::kill(pid_t(pid), SIGTERM); // not left behind by this test either
        QVERIFY2(ended,
                 qPrintable(QStringLiteral("server %1 still runs after its test was killed").arg(pid)));
    }
};

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kServeThenDie) == 0)
        return serveThenDie(QString::fromLocal8Bit(argv[2]));
    TestDavServerWatch tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "e2e_davserverwatch.moc"
