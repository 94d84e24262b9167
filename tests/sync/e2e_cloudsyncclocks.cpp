#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QTemporaryDir>

// Two hosts whose clocks disagree by a day: who changed an object is told by
// what each side held at the last synchronisation, so no edit is lost to a
// clock; the change times only order two sides that both changed, and the
// losing copy is then kept.
class CloudSyncClocksE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editsSurviveClocksADayApart_data();
    void editsSurviveClocksADayApart();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
constexpr qint64 kT0 = 1750000000;
constexpr qint64 kDay = 24 * 3600;
constexpr qint64 kNone = -1;
} // namespace

void CloudSyncClocksE2E::initTestCase()
{
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
}

void CloudSyncClocksE2E::cleanupTestCase()
{
    m_servers.stop();
}

void CloudSyncClocksE2E::editsSurviveClocksADayApart_data()
{
    // A makes kit 4343 at `made` (its clock's time) and both hosts take it; then A changes it at
    // `editA` (if at all) and synchronises, then B changes it at `editB` and synchronises.
    QTest::addColumn<qint64>("made");
    QTest::addColumn<qint64>("editA");
    QTest::addColumn<qint64>("editB");
    // Whose copy both hosts hold in the end; when both changed, the other one is kept on B.
    QTest::addColumn<QString>("winner");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("B's clock a day behind, B edits") << kT0 << kNone << kT0 - kDay << "B" << false;
    QTest::newRow("A's clock a day ahead, then B edits") << kT0 + kDay << kNone << kT0 + 100 << "B" << false;
    QTest::newRow("both edit, A's clock a day ahead") << kT0 << kT0 + kDay << kT0 + 100 << "A" << true;
    QTest::newRow("both edit, B's clock a day behind") << kT0 << kT0 + 100 << kT0 - kDay << "A" << true;
    QTest::newRow("both edit, A's clock a day behind") << kT0 << kT0 - kDay << kT0 + 100 << "B" << true;
}

void CloudSyncClocksE2E::editsSurviveClocksADayApart()
{
    QFETCH(qint64, made);
    QFETCH(qint64, editA);
    QFETCH(qint64, editB);
    QFETCH(QString, winner);
    QFETCH(bool, conflict);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString root = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag());
    const QString name = QStringLiteral("S");
    const QString file = QStringLiteral("Kits/4343.rec");
    SyncRig rig(SyncRig::settingsFor(server));
    QVERIFY(rig.shareKit(root, name, 0x4343, "made on A", made));
    const QString a = root + QStringLiteral("/A/S/");
    const QString b = root + QStringLiteral("/B/S/");
    QCOMPARE(fileBytes(b + file), fileBytes(a + file));

    if (editA != kNone) {
        selectSession(root + QStringLiteral("/A"), name);
        rig.store.reloadAll();
        QVERIFY(rig.store.editKit("edited on A", editA));
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    }
    const QByteArray fromA = fileBytes(a + file);
    selectSession(root + QStringLiteral("/B"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("edited on B", editB));
    const QByteArray fromB = fileBytes(b + file);
    QVERIFY(rig.run());
    if (conflict)
        QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    else
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    const QByteArray won = winner == QLatin1String("A") ? fromA : fromB;
    QCOMPARE(fileBytes(b + file), won);
    if (conflict && winner == QLatin1String("A"))
        QCOMPARE(fileBytes(b + QStringLiteral("CloudSync/Conflicts/Kits/4343-local/4343.rec")), fromB);
    if (conflict && winner == QLatin1String("B"))
        QVERIFY(QFileInfo::exists(b + QStringLiteral("CloudSync/Conflicts/Kits/4343-remote.zip")));
    if (!conflict)
        QVERIFY(!QFileInfo::exists(b + QStringLiteral("CloudSync/Conflicts")));

    // A takes what the share holds now: nothing of A's changed since A's last run.
    selectSession(root + QStringLiteral("/A"), name);
    rig.store.reloadAll();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QCOMPARE(fileBytes(a + file), won);
    QVERIFY(!QFileInfo::exists(a + QStringLiteral("CloudSync/Conflicts")));
}

KORVAN_TEST_MAIN(CloudSyncClocksE2E)
#include "e2e_cloudsyncclocks.moc"
