#include "measurementheader.h"
#include "testenvironment.h"
#include "tst_flashfixture.h"

#include <QtTest>

using namespace FlashFixture;

namespace {
const QVector<Track> kTracks = {{0x0101, 6, 1, 2}, {0x0201, 0, 4, 0}, {0x0301, 2, 8, 1}};
const quint64 kDevice = 0x00A1B2C3D4E5F607ULL;
const quint64 kMeasurement = 0x1234567890ABCDEFULL;

QByteArray oneDeviceHeader(const QVector<Track> &tracks = kTracks)
{
    return header(kMeasurement, 200, {deviceHeader(kDevice, tracks)});
}
} // namespace

class TestHeader : public QObject
{
    Q_OBJECT
private slots:
    void decodesFields()
    {
        const auto found = MeasurementHeader::findAll(padPage(oneDeviceHeader()));
        QCOMPARE(found.size(), 1);
        const MeasurementHeader &h = found.first();
        QCOMPARE(h.measurementId, kMeasurement);
        QCOMPARE(h.baseFrequency, quint16(200));
        QCOMPARE(h.reserved, 0x01020304u);
        QCOMPARE(h.offset, 0);
        QCOMPARE(h.size, 20 + 10 + 18 + 2);
        QCOMPARE(h.devices.size(), 1);
        QCOMPARE(h.devices[0].deviceId, kDevice);
        QVector<HeaderTrack> expected;
        for (const Track &t : kTracks)
            expected.append(HeaderTrack{t.id, t.width, t.downSampling, t.config});
        // Width 0 is reported like any other track; the receiver decides not to create it.
        QCOMPARE(h.devices[0].tracks, expected);
        QVERIFY(h.device(kDevice));
        QVERIFY(!h.device(kDevice + 1));
    }

    void search_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QVector<int>>("offsets");
        const QByteArray h = oneDeviceHeader();
        QByteArray junk;
        for (int i = 0; i < 100; ++i)
            junk.append(char((i * 37 + 11) & 0xFF));
        QTest::newRow("at offset 0") << h << QVector<int>{0};
        QTest::newRow("after 100 arbitrary bytes") << junk + h << QVector<int>{100};
        QTest::newRow("two headers") << h + junk + h << QVector<int>{0, h.size() + 100};

        QByteArray badStatic = h;
        badStatic[10] = char(badStatic[10] ^ 0x01); // inside the measurement id
        QTest::newRow("magic right, static CRC wrong; the next one is found")
            << badStatic + h << QVector<int>{h.size()};

        QByteArray badDynamic = h;
        badDynamic[25] = char(badDynamic[25] ^ 0x01);
        QTest::newRow("device headers damaged") << badDynamic << QVector<int>();
        QTest::newRow("16 bytes are not searched") << h.left(16) << QVector<int>();
        QTest::newRow("cut off by the end") << h.left(h.size() - 1) << QVector<int>();
        QTest::newRow("erased page") << erasedPage() << QVector<int>();
    }
    void search()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QVector<int>, offsets);
        QVector<int> got;
        for (const MeasurementHeader &h : MeasurementHeader::findAll(buffer)) {
            got.append(h.offset);
            QCOMPARE(h.measurementId, kMeasurement);
        }
        QCOMPARE(got, offsets);
    }

    void zeroTracks()
    {
        const auto found = MeasurementHeader::findAll(header(kMeasurement, 50, {deviceHeader(kDevice, {})}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].devices.size(), 1);
        QVERIFY(found[0].devices[0].tracks.isEmpty());
    }

    // Every device header is reported with its own tracks.
    void twoDevices()
    {
        const QVector<Track> other = {{0x0505, 4, 1, 0}};
        const auto found = MeasurementHeader::findAll(
            header(kMeasurement, 50, {deviceHeader(kDevice, kTracks), deviceHeader(kDevice + 1, other)}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].devices.size(), 2);
        QCOMPARE(found[0].device(kDevice)->tracks.size(), kTracks.size());
        QCOMPARE(found[0].device(kDevice + 1)->tracks.size(), 1);
        QCOMPARE(found[0].device(kDevice + 1)->tracks[0].trackId, quint16(0x0505));
    }

    // Counts larger than the bytes present are refused before anything is read or allocated,
    // even when the CRCs were made to match.
    void inflatedCounts_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("found");
        QByteArray device = deviceHeader(kDevice, kTracks);
        QTest::newRow("honest") << padPage(header(kMeasurement, 50, {device})) << true;
        QTest::newRow("device count 65535") << padPage(header(kMeasurement, 50, {device}, 65535)) << false;
        QTest::newRow("device count 2, one present") << header(kMeasurement, 50, {device}, 2) << false;
        QByteArray inflated = device;
        inflated[8] = char(0xFF);
        inflated[9] = char(0xFF);
        QTest::newRow("track count 65535") << padPage(header(kMeasurement, 50, {inflated})) << false;
    }
    void inflatedCounts()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(bool, found);
        QCOMPARE(!MeasurementHeader::findAll(buffer).isEmpty(), found);
    }

    // A static header that announces no device header as the last 20 bytes of the buffer: the
    // device-header CRC it would need lies behind the buffer and must not be read. The bytes behind
    // the view hold exactly that CRC (over no bytes), so reading them would accept the header.
    void noDeviceHeaderAtTheEnd()
    {
        const QByteArray whole = QByteArray(30, char(0x11)) + header(kMeasurement, 50, {});
        QCOMPARE(whole.right(2), QByteArray(2, char(0))); // CRC-16/ARC of no bytes
        const QByteArray view = QByteArray::fromRawData(whole.constData(), whole.size() - 2);
        MeasurementHeader h;
        QVERIFY(!MeasurementHeader::decodeAt(view, 30, h));
        QVERIFY(MeasurementHeader::findAll(view).isEmpty());
        // With its CRC present the same header decodes.
        QVERIFY(MeasurementHeader::decodeAt(whole, 30, h));
    }
};

KORVAN_TEST_MAIN(TestHeader)
#include "tst_header.moc"
