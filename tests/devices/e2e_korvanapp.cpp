#include "childprocess.h"
#include "testenvironment.h"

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
            settings.setValue(QStringLiteral("sessions"), QStringList{QUrl::fromLocalFile(storage).toString()});
            settings.setValue(QStringLiteral("selectedSession"), 0);
            settings.setValue(QStringLiteral("Proximity/BeaconReceiverEnabled"), false);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        QProcess devsim;
        devsim.start(buildProgram(QStringLiteral("devsim")),
                     {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--pty-dir"),
                      root.filePath(QStringLiteral("pty"))});
        QVERIFY(devsim.waitForStarted(5000));
        QStringList serials;
        QStringList ports;
        QDeadlineTimer linesDeadline(10000);
        while (ports.size() < 2 && !linesDeadline.hasExpired()) {
            if (!devsim.canReadLine() && !devsim.waitForReadyRead(200))
                continue;
            while (devsim.canReadLine()) {
                const QStringList words = QString::fromLocal8Bit(devsim.readLine()).simplified().split(QLatin1Char(' '));
                if (words.size() == 2) {
                    serials << words.at(0);
                    ports << words.at(1);
                }
            }
        }
        QCOMPARE(ports.size(), 2);
        QVERIFY(serials.at(0) != serials.at(1));

        QProcess korvan;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KORVAN_EXTRA_SERIAL_PORTS"), ports.join(QLatin1Char(':')));
        korvan.setProcessEnvironment(environment);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")), QStringList());
        QVERIFY(korvan.waitForStarted(5000));

        const QDir devices(storage + QStringLiteral("/Devices"));
        auto recordOf = [&](const QString &serial) {
            return devices.entryList({serial + QStringLiteral("_*.kqd")}, QDir::Files);
        };
        QDeadlineTimer deadline(20000);
        while ((recordOf(serials.at(0)).isEmpty() || recordOf(serials.at(1)).isEmpty()) && !deadline.hasExpired()
               && korvan.state() == QProcess::Running)
            QTest::qWait(50);
        const bool running = korvan.state() == QProcess::Running;

        // The simulator's control lines: a device unplugged loses its port
        // link, plugged in again it has one under the same path.
        auto reply = [&](const QByteArray &line) {
            devsim.write(line);
            QDeadlineTimer replyDeadline(5000);
            while (!devsim.canReadLine() && !replyDeadline.hasExpired())
                devsim.waitForReadyRead(100);
            return QString::fromLocal8Bit(devsim.readLine()).trimmed();
        };
        QCOMPARE(reply("unplug " + serials.at(0).toLatin1() + "\n"), QStringLiteral("unplugged ") + serials.at(0));
        QVERIFY(!QFileInfo(ports.at(0)).isSymLink());
        QCOMPARE(reply("plug " + serials.at(0).toLatin1() + "\n"), serials.at(0) + QLatin1Char(' ') + ports.at(0));
        QVERIFY(QFileInfo(ports.at(0)).isSymLink());

        stopProgram(korvan);
        stopProgram(devsim);
        QVERIFY2(running, korvan.readAll().right(2000).constData());
        QCOMPARE(recordOf(serials.at(0)).size(), 1);
        QCOMPARE(recordOf(serials.at(1)).size(), 1);
        // The simulator took its port links away when it ended.
        for (const QString &port : qAsConst(ports))
            QVERIFY(!QFileInfo(port).isSymLink());
    }
};

KORVAN_TEST_MAIN(TestKorvanApp)
#include "e2e_korvanapp.moc"
