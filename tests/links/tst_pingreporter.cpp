/*
 * Tests the parsing of ping and wireless tool output on fixed texts, and the ping reporter's
 * passes with a shell script in place of ping. The script logs its arguments and answers according
 * to the host. pass() clears that log, runs one pass, waits for its end and returns the hosts from
 * the log, so a test can compare who was pinged with the times reported by signal.
 */
#include "testenvironment.h"
#include "timescale.h"
#include "wifipingreporter.h"
#include "wifirssireporter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The link-quality reporters: what they read from the tools' output, and the
// ping reporter's passes over its hosts with a stand-in ping program that
// logs its arguments.
class TestPingReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;
    QString m_log;

    // One entry for each call of the script, in order. A log that cannot be opened counts as no
    // calls, which is the normal case when the program was not started.
    QStringList loggedCalls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // One pass, run by hand; the hosts pinged in it, in order.
    QStringList pass(WiFiPingReporter &reporter, QList<QPair<QHostAddress, double>> *reports = nullptr)
    {
        // The script appends to its log, so the calls of an earlier pass must go first.
        QFile::remove(m_log);
        // Both spies are set up before run(), so signals sent during that call are recorded too.
        QSignalSpy done(&reporter, &WiFiPingReporter::passFinished);
        QSignalSpy times(&reporter, &WiFiPingReporter::newPingTime);
        reporter.run();
        // wait() looks for a further signal and returns false if the pass ended before it was
        // called; the second condition keeps that from counting as a failure.
        if (!done.wait(korvanTestTimeout(10000)) && done.isEmpty())
            return {QStringLiteral("no pass")};
        if (reports) {
            for (const QList<QVariant> &args : qAsConst(times))
                reports->append({args.at(0).value<QHostAddress>(), args.at(1).toDouble()});
        }
        QStringList hosts;
        for (const QString &call : loggedCalls())
            hosts.append(call.section(QLatin1Char(' '), -1));
        return hosts;
    }

private slots:
    void initTestCase()
    {
        // The pass timer would start passes of its own; it is pushed far out.
        TimeScale::setFactor(10000);
        m_program = m_dir.filePath(QStringLiteral("fakeping"));
        m_log = m_dir.filePath(QStringLiteral("calls.log"));
        QFile script(m_program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n"
            "echo \"$*\" >> '" +
            m_log.toLocal8Bit() +
            "'\n"
            "case \"$*\" in\n"
            "  *10.0.0.1) printf '64 bytes: icmp_seq=1 ttl=64 time=0.512 ms\\n"
            "64 bytes: icmp_seq=2 ttl=64 time=1.03 ms\\n64 bytes: icmp_seq=3 ttl=64 time=3 ms\\n' ;;\n"
            "  *10.0.0.2) echo 'reply time=12.3 ms'; echo 'reply time=13.7 ms' >&2 ;;\n"
            "  *) echo '5 packets transmitted, 0 received, 100% packet loss' ;;\n"
            "esac\n");
        // Closed before its first use: this writes out the text, and Linux refuses to run a file
        // that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The factor applies to the whole process, so it is set back once the tests are done.
    void cleanupTestCase() { TimeScale::setFactor(1); }

    void meanRoundTrip_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("mean");
        // The mean is (0.512 + 1.03 + 3) / 3 = 1.514; it covers times with three, two and no
        // decimals.
        QTest::newRow("three replies") << "time=0.512 ms\ntime=1.03 ms\ntime=3 ms\n"
                                       << (0.512 + 1.03 + 3) / 3;
        QTest::newRow("ten and more with decimals") << "time=12.3 ms time=45.25 ms" << (12.3 + 45.25) / 2;
        QTest::newRow("no blank before ms") << "time=7ms" << 7.0;
        QTest::newRow("all lost") << "100% packet loss" << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        // The summary has numbers and "ms" but no "time=", so it must not enter the mean.
        QTest::newRow("summary line is not a reply") << "rtt min/avg/max = 1.0/2.0/3.0 ms" << 0.0;
    }

    void meanRoundTrip()
    {
        QFETCH(QString, output);
        QFETCH(double, mean);
        QCOMPARE(WiFiPingReporter::meanRoundTripMs(output), mean);
    }

    void signalLevelAndInterface_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("level");
        QTest::newRow("fraction") << "Link Quality=45/70  Signal level=45/70" << 45.0 / 70.0;
        // With 0 below the line there is nothing to divide by, and the upper number is returned as
        // it is.
        QTest::newRow("denominator 0") << "Signal level=45/0" << 45.0;
        QTest::newRow("no level") << "wlan0  no wireless extensions." << 0.0;
    }

    void signalLevelAndInterface()
    {
        QFETCH(QString, output);
        QFETCH(double, level);
        QCOMPARE(WiFiRssiReporter::parseSignalLevel(output), level);
        QCOMPARE(
            WiFiRssiReporter::parseInterfaceName(QStringLiteral("1: lo: <LOOPBACK>\n3: wlp2s0: <BROADCAST>")),
            QStringLiteral("wlp2s0"));
        QCOMPARE(WiFiRssiReporter::parseInterfaceName(QStringLiteral("2: eth0: <>\n4: wlan0: <BROADCAST>")),
                 QStringLiteral("wlan0"));
        // A wired interface alone gives an empty name; it is not taken as a substitute.
        QVERIFY(WiFiRssiReporter::parseInterfaceName(QStringLiteral("2: eth0: <BROADCAST>")).isEmpty());
    }

    // The ping runs as a program with an argument list: a host text is
    // never read by a shell.
    void pingArgumentsAreAList()
    {
        // An IPv4 address in its IPv6-mapped form is passed on in dotted form. Five pings 0.2 s
        // apart are sent over about 0.8 s.
        QCOMPARE(WiFiPingReporter::pingArguments(QHostAddress(QStringLiteral("::ffff:10.0.0.7"))),
                 (QStringList{"-c", "5", "-i", ".2", "-W", "1", "10.0.0.7"}));
        QCOMPARE(WiFiPingReporter::pingArguments(QHostAddress(QStringLiteral("fe80::1"))).last(),
                 QStringLiteral("fe80::1"));
    }

    void passesPingEachHostOnceAndReportItsMean()
    {
        WiFiPingReporter reporter(m_program);
        reporter.init();
        const QHostAddress one(QStringLiteral("10.0.0.1"));
        const QHostAddress two(QStringLiteral("10.0.0.2"));
        const QHostAddress lost(QStringLiteral("10.0.0.3"));

        reporter.addHost(one);
        reporter.addHost(two);
        reporter.addHost(one); // a set: still pinged once
        reporter.addHost(lost);
        reporter.removeHost(lost); // added and removed before the pass: not pinged
        QList<QPair<QHostAddress, double>> reports;
        // The lists are compared in order, and the checks on reports.at(0) and at(1) rely on that
        // same order.
        QCOMPARE(pass(reporter, &reports), (QStringList{"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(0).first, one);
        QCOMPARE(reports.at(0).second, (0.512 + 1.03 + 3) / 3);
        QCOMPARE(reports.at(1).first, two);
        QCOMPARE(reports.at(1).second, (12.3 + 13.7) / 2); // standard error is read too

        // Dropped and accepted again before the next pass: still pinged.
        reporter.removeHost(two);
        reporter.addHost(two);
        reporter.removeHost(one);
        reporter.addHost(lost);
        // pass() appends to the list, so the first pass's entries would otherwise stay in front.
        reports.clear();
        QCOMPARE(pass(reporter, &reports), (QStringList{"10.0.0.2", "10.0.0.3"}));
        // A host that answers nothing is still reported, with 0, rather than left out.
        QCOMPARE(reports.at(1).second, 0.0);
    }

    void missingProgramGivesZero()
    {
        WiFiPingReporter reporter(m_dir.filePath(QStringLiteral("no-such-ping")));
        reporter.init();
        reporter.addHost(QHostAddress(QStringLiteral("10.0.0.1")));
        QList<QPair<QHostAddress, double>> reports;
        // The returned host list is ignored: no script ran to write a log. What counts is that the
        // pass ends and reports the host once.
        pass(reporter, &reports);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().second, 0.0);
    }
};

KORVAN_TEST_MAIN(TestPingReporter)
#include "tst_pingreporter.moc"
