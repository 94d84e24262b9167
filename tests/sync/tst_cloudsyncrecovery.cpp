/*
 * Builds the work folder of an interrupted install inside a temporary session, hands it to
 * CloudSyncInstaller::clearWorkFolder and checks that the session's own records are still there,
 * byte for byte. The data rows differ only in the plan's text; the folder around it is the same
 * for each. The checks look at the disk alone, since the call's outcome is what it moved or left.
 */
#include "cloudsyncinstaller.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the recovery of an interrupted install does with a work folder whose
// plan does not hold what an install writes: it moves nothing of the session.
class CloudSyncRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void planOfAnotherShapeMovesNothing_data();
    void planOfAnotherShapeMovesNothing();
};

namespace {
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // QFile creates no folders, so the parent has to exist first. A failing mkpath shows up as a
    // failing open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    // A missing file reads as empty, so a record that was moved away fails the comparison with its
    // non-empty content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

void CloudSyncRecoveryTest::planOfAnotherShapeMovesNothing_data()
{
    QTest::addColumn<QByteArray>("plan");
    // An install of kit 77 that had moved its new copy in (so "new" lacks it) would take it back.
    QTest::newRow("names another object's file")
        << QByteArray(R"({"Id":"77","Keep":false,"Names":["99.rec","77.rec"]})");
    // Resolved against Kits, this name leads to Devices/99.rec, which is why the test puts a file
    // there too.
    QTest::newRow("names a path") << QByteArray(R"({"Id":"77","Keep":false,"Names":["../Devices/99.rec"]})");
    QTest::newRow("names the folder itself") << QByteArray(R"({"Id":"77","Keep":false,"Names":[".."]})");
    QTest::newRow("keep is no bool") << QByteArray(R"({"Id":"77","Keep":"no","Names":["99.rec"]})");
}

void CloudSyncRecoveryTest::planOfAnotherShapeMovesNothing()
{
    QFETCH(QByteArray, plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString session = dir.path() + QStringLiteral("/S/");
    const QString install = session + QStringLiteral("CloudSync/Work/install-Kits-a1B2c3/");
    QVERIFY(writeBytes(install + QStringLiteral("plan"), plan));
    QVERIFY(writeBytes(install + QStringLiteral("new/77.rec"), "new copy of 77"));
    QVERIFY(QDir().mkpath(install + QStringLiteral("old")));
    QVERIFY(writeBytes(session + QStringLiteral("Kits/99.rec"), "kit 99"));
    QVERIFY(writeBytes(session + QStringLiteral("Devices/99.rec"), "device 99"));

    CloudSyncInstaller::clearWorkFolder(session + QStringLiteral("CloudSync/Work"), session,
                                        {QStringLiteral("Kits"), QStringLiteral("Devices")},
                                        session + QStringLiteral("CloudSync/Conflicts/"), {});
    QCOMPARE(readBytes(session + QStringLiteral("Kits/99.rec")), QByteArray("kit 99"));
    QCOMPARE(readBytes(session + QStringLiteral("Devices/99.rec")), QByteArray("device 99"));
    // The copy waiting in "new" must not be moved in either: a refused plan is not to be finished
    // any more than undone.
    QVERIFY(!QFileInfo::exists(session + QStringLiteral("Kits/77.rec")));
    QVERIFY(!QFileInfo::exists(session + QStringLiteral("CloudSync/Conflicts")));
}

KORVAN_TEST_MAIN(CloudSyncRecoveryTest)
#include "tst_cloudsyncrecovery.moc"
