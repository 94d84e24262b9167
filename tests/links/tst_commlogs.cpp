/*
 * Checks the files that record link traffic: one for both directions, one for incoming and one for
 * outgoing data, each with its own switch. Chunks go through a manager with a fake link, and the
 * files are then compared byte for byte, with "||||" after each entry. The tests share the store
 * and the settings, so their order matters.
 */
#include "fakelinks.h"
#include "helper.h"
#include "interfacemanager.h"
#include "store.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestFrames;

class TestCommLogs : public QObject
{
    Q_OBJECT

    static QByteArray contents(const QString &name)
    {
        // A file that cannot be opened yields a marker text, so it can't be mistaken for an empty
        // log.
        QFile file(TestEnvironment::current()->sessionPath() + QStringLiteral("commlogs/") + name);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }

    static void setLogSwitches(bool all, bool in, bool out)
    {
        Helper::instance()->setSetting(QStringLiteral("Logging/WriteCommLog"), all);
        Helper::instance()->setSetting(QStringLiteral("Logging/WriteInCommLog"), in);
        Helper::instance()->setSetting(QStringLiteral("Logging/WriteOutCommLog"), out);
    }

private slots:
    void cleanupTestCase() { Store::destroyInstance(); }

    void eachChunkAndFramePerDirection()
    {
        setLogSwitches(true, true, true);
        FakeRegistry registry;
        InterfaceManager manager;
        manager.stopScan();
        manager.setDeviceManager(&registry);
        auto *link = new FakeLink(QStringLiteral("ttyLog 1"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(manager.registerNewInterface(link));
        // Waits for the manager's serial query, which must be the first entry in the expected log.
        QTRY_VERIFY(!link->written().isEmpty());

        const QByteArray answer = serialAnswer(0xabcdef);
        // Nine bytes cut the frame inside its tag: 5 for "<msg>", 1 for the number and 3 of
        // "<SndSerial>". The chunks must be logged as they came, not as one joined frame.
        const QByteArray partOne = answer.left(9);
        const QByteArray partTwo = answer.mid(9);
        QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLog 1"), partOne));
        // Empty input is refused and adds no entry, so no stray separator appears in the expected
        // contents.
        QVERIFY(!manager.transferDataFromInterface(QStringLiteral("ttyLog 1"), QByteArray()));
        QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLog 1"), partTwo));
        const QByteArray request = frame(0, "<GetState>");
        // Addressing by serial works only now, since the second chunk completed the answer that
        // ties the serial to this link.
        manager.writeToDevice(0xabcdef, request);
        // A frame for a link that is not connected is neither written nor logged.
        manager.writeToInterface(QStringLiteral("ttyNowhere"), request);

        const QByteArray query = getSerialRequest();
        // The identifier's blank becomes "_" in the file name.
        QCOMPARE(contents(QStringLiteral("CommLog ttyLog_1.dat")),
                 query + "||||" + partOne + "||||" + partTwo + "||||" + request + "||||");
        QCOMPARE(contents(QStringLiteral("CommLogIn ttyLog_1.dat")), partOne + "||||" + partTwo + "||||");
        QCOMPARE(contents(QStringLiteral("CommLogOut ttyLog_1.dat")), query + "||||" + request + "||||");
        QVERIFY(!QFile::exists(Store::folder() + QStringLiteral("CommLog ttyNowhere.dat")));
    }

    void switchedOffLogIsNotWritten()
    {
        setLogSwitches(false, true, false);
        FakeRegistry registry;
        InterfaceManager manager;
        manager.stopScan();
        manager.setDeviceManager(&registry);
        auto *link = new FakeLink(QStringLiteral("ttyLog2"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(manager.registerNewInterface(link));
        // Once the query has gone out, a missing outgoing log is due to the switch and not to a
        // lack of traffic.
        QTRY_VERIFY(!link->written().isEmpty());
        QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLog2"), QByteArray("abc")));

        QVERIFY(!QFile::exists(Store::folder() + QStringLiteral("CommLog ttyLog2.dat")));
        QVERIFY(!QFile::exists(Store::folder() + QStringLiteral("CommLogOut ttyLog2.dat")));
        QCOMPARE(contents(QStringLiteral("CommLogIn ttyLog2.dat")), QByteArray("abc||||"));
        // The settings outlast this test, so all logs are switched on again.
        setLogSwitches(true, true, true);
    }

    void newStoreStartsLogsEmpty()
    {
        Store::destroyInstance();
        QDataStream *stream = Store::instance()->commLogIn(QStringLiteral("ttyLog 1"));
        QVERIFY(stream);
        Store::appendChunk(stream, QByteArray("x"));
        // The first test left chunks under this same name; finding only "x" shows that the new
        // store began the file afresh.
        QCOMPARE(contents(QStringLiteral("CommLogIn ttyLog_1.dat")), QByteArray("x||||"));
    }
};

KORVAN_TEST_MAIN(TestCommLogs)
#include "tst_commlogs.moc"
