#include "childprocess.h"
#include "testenvironment.h"
#include "testlog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// The application itself, started beside the simulator as a user would:
// it finds the simulated devices on their pseudo-terminals and keeps their
// records in the session's "Devices/" folder.
class TestKorvanApp : public QObject
{
    Q_OBJECT

private slots:
    void findsAndStoresTheSimulatedDevices()
    {
        QVERIFY2(QFile::exists(buildProgram(QStringLiteral("korvan"))),
                 qPrintable(buildProgram(QStringLiteral("korvan"))));
        QVERIFY2(QFile::exists(buildProgram(QStringLiteral("devsim"))),
                 qPrintable(buildProgram(QStringLiteral("devsim"))));

        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config");
        const QString storage = root.filePath(QStringLiteral("Storage"));
        QVERIFY(QDir().mkpath(config));
        QVERIFY(QDir().mkpath(storage));
        {
            // A fresh session of its own for the application.
            QSettings settings(config + QStringLiteral("/Korvan/Korvan.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("sessions"),
                              QStringList{QUrl::fromLocalFile(storage).toString()});
            settings.setValue(QStringLiteral("selectedSession"), 0);
            settings.setValue(QStringLiteral("Proximity/BeaconReceiverEnabled"), false);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        QProcess devsim;
        const SimulatedDevices simulated =
            startSimulator(devsim,
                           {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--pty-dir"),
                            root.filePath(QStringLiteral("pty"))},
                           2);
        const QStringList &serials = simulated.serials;
        const QStringList &ports = simulated.ports;
        QCOMPARE(ports.size(), 2);
        QVERIFY(serials.at(0) != serials.at(1));

        QProcess korvan;
        QProcessEnvironment environment = applicationEnvironment(root.path(), ports);
        korvan.setProcessEnvironment(environment);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")), QStringList());
        QVERIFY(korvan.waitForStarted(korvanTestTimeout(30000)));

        const QDir devices(storage + QStringLiteral("/Devices"));
        auto recordOf = [&](const QString &serial) {
            return devices.entryList({serial + QStringLiteral("_*.kqd")}, QDir::Files);
        };
        // A start on a busy machine (or under a sanitizer) takes its time: the bound only ends a failed run.
        const QDeadlineTimer deadline = korvanTestDeadline(120000);
        while ((recordOf(serials.at(0)).isEmpty() || recordOf(serials.at(1)).isEmpty()) &&
               !deadline.hasExpired() && korvan.state() == QProcess::Running)
            QTest::qWait(50);
        const bool running = korvan.state() == QProcess::Running;

        // The simulator's control lines: a device unplugged loses its port
        // link, plugged in again it has one under the same path.
        auto reply = [&](const QByteArray &line) {
            devsim.write(line);
            const QDeadlineTimer replyDeadline = korvanTestDeadline(30000);
            while (!devsim.canReadLine() && !replyDeadline.hasExpired())
                devsim.waitForReadyRead(100);
            return QString::fromLocal8Bit(devsim.readLine()).trimmed();
        };
        QCOMPARE(reply("unplug " + serials.at(0).toLatin1() + "\n"),
                 QStringLiteral("unplugged ") + serials.at(0));
        QVERIFY(!QFileInfo(ports.at(0)).isSymLink());
        QCOMPARE(reply("plug " + serials.at(0).toLatin1() + "\n"),
                 serials.at(0) + QLatin1Char(' ') + ports.at(0));
        QVERIFY(QFileInfo(ports.at(0)).isSymLink());

        stopProgram(korvan);
        stopProgram(devsim);
        const QByteArray output = korvan.readAll();
        KORVAN_VERIFY_LOG(running, "korvan",
                          logFilesIn(storage) + "---- output of the program ----\n" + output);
        KORVAN_VERIFY_LOG(recordOf(serials.at(0)).size() == 1 && recordOf(serials.at(1)).size() == 1,
                          "korvan",
                          "---- Devices: " + devices.entryList(QDir::Files).join(QLatin1Char(' ')).toUtf8() +
                              "\n" + logFilesIn(storage) + "---- output of the program ----\n" + output);
        // The simulator took its port links away when it ended.
        for (const QString &port : qAsConst(ports))
            QVERIFY(!QFileInfo(port).isSymLink());
    }
};

KORVAN_TEST_MAIN(TestKorvanApp)
#include "e2e_korvanapp.moc"
