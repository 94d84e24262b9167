#include "testenvironment.h"
#include "updaterhandover.h"

#include <QDataStream>
#include <QTest>

// The hand-over record is read from shared memory any process of the user can
// write: only bool and string values are read, anything else is no record.
class UpdaterHandoverTest : public QObject
{
    Q_OBJECT

private slots:
    void hostRecordReadsBack();
    void foreignRecordIsNoRecord_data();
    void foreignRecordIsNoRecord();
};

namespace {
// The map as QDataStream writes it, built field by field.
QByteArray record(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    write(stream);
    return bytes;
}
} // namespace

void UpdaterHandoverTest::hostRecordReadsBack()
{
    // What the two sides write.
    const UpdaterHandover::Record host{
        {UpdaterHandover::UnpackedFolder, QStringLiteral("/tmp/unpacked-\u00e9")},
        {UpdaterHandover::BinFolder, QString()},
        {UpdaterHandover::Valid, true},
        {UpdaterHandover::ApplicationPath, QStringLiteral("/opt/k/bin/app")}};
    QCOMPARE(UpdaterHandover::deserialise(UpdaterHandover::serialise(host)), host);
    const UpdaterHandover::Record updater{{UpdaterHandover::UpdaterConnected, true},
                                          {UpdaterHandover::HostMayQuit, false}};
    QCOMPARE(UpdaterHandover::deserialise(UpdaterHandover::serialise(updater)), updater);
    // A segment is larger than its record: the zeros after it change nothing.
    QCOMPARE(UpdaterHandover::deserialise(UpdaterHandover::serialise(updater) + QByteArray(200, '\0')),
             updater);
}

void UpdaterHandoverTest::foreignRecordIsNoRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // count 1, key 1, a string list (type 11) claiming 0x7fffffff strings.
    QTest::newRow("string list of huge count") << QByteArray::fromBase64("AAAAAQABAAAACwB/////");
    QTest::newRow("string list of one") << record(
        [](QDataStream &s) { s << quint32(1) << quint16(2) << QVariant(QStringList{QStringLiteral("x")}); });
    QTest::newRow("int value") << record(
        [](QDataStream &s) { s << quint32(1) << quint16(2) << QVariant(1); });
    QTest::newRow("byte array of huge size") << record([](QDataStream &s) {
        s << quint32(1) << quint16(2) << quint32(12) << qint8(0) << quint32(0x7ffffff0);
    });
    QTest::newRow("string longer than the record") << record(
        [](QDataStream &s) { s << quint32(1) << quint16(0) << quint32(10) << qint8(0) << quint32(4000); });
    QTest::newRow("string of odd length") << record([](QDataStream &s) {
        s << quint32(1) << quint16(0) << quint32(10) << qint8(0) << quint32(3) << quint8(0) << quint16(0);
    });
    QTest::newRow("bool then map") << record([](QDataStream &s) {
        s << quint32(2) << quint16(2) << QVariant(true) << quint16(3)
          << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
    });
    QTest::newRow("count beyond the bytes")
        << record([](QDataStream &s) { s << quint32(1000) << quint16(2) << QVariant(true); });
    QTest::newRow("cut bool") << record(
        [](QDataStream &s) { s << quint32(1) << quint16(2) << quint32(1) << qint8(0); });
}

void UpdaterHandoverTest::foreignRecordIsNoRecord()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(UpdaterHandover::deserialise(bytes).isEmpty());
}

KORVAN_TEST_MAIN(UpdaterHandoverTest)
#include "tst_updaterhandover.moc"
