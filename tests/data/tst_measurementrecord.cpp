// The measurement record: the "kqm" file with its version gates, the record
// setters, the sampling-rate and status rules, video mappings, kit copies and
// erasing.
#include "edition.h"
#include "editions.h"
#include "filefixture.h"
#include "filesystemfaults.h"
#include "helper.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "velorkit.h"
#include "videomapping.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Adds "Data/" straight to the session path, so that path has to end in a slash. The result ends
// in one too, and callers append bare names such as "5e1.kqm" or "70/7a.kqk".
QString dataFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
}

// The three times differ in date or hour, so a reader that mixed up start, stop and change time
// would fail a comparison. They are local times, because QDateTime takes no other time
// specification here.
const QDateTime kStart(QDate(2018, 3, 4), QTime(9, 30, 0));
const QDateTime kStop(QDate(2018, 3, 4), QTime(11, 0, 0));
const QDateTime kChanged(QDate(2019, 1, 2), QTime(3, 4, 5));

// Test-only writer: a "kqm" record as a program of the given format version wrote it.
QByteArray kqmRecord(qint64 version, quint64 id)
{
    // The fields go out in the order the reader expects, which is not the order in which the
    // format gained them: the uploaded set (after 20170705) stands before the kit ids (after
    // 20170200). A field moved here shifts everything behind it.
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Pins the encoding of dates, URLs and variants, so the bytes stay the same whichever Qt 5
    // release builds the test.
    s.setVersion(QDataStream::Qt_5_13);
    // Version and id take eight bytes each, big-endian, and so fill the first 16 bytes of the
    // record. The cast to signed changes no bits, even for an id with the top bit set.
    s << version << qint64(id);
    // Start addresses first, then stop addresses. Both maps have the same type, so just the values
    // 0x00010203 and 0x00010210 can reveal a swap; the last uploaded page, 0x0001020f, differs
    // from both.
    s << QMap<quint64, quint32>{{0xa1, 0x00010203u}} << QMap<quint64, quint32>{{0xa1, 0x00010210u}};
    s << QStringLiteral("App") << QStringLiteral("Setup");
    // The gates are strict: a record of version 20140409 has no label, one of 20140410 has it. The
    // attributes further down share this gate.
    if (version > 20140409)
        s << QStringLiteral("Label");
    s << QStringLiteral("User") << kStart;
    if (version > 20160706)
        s << kStop;
    s << qint16(100) << QMap<quint64, quint32>{{0xa1, 0x0001020fu}};
    if (version > 20140409)
        s << QVariantMap{{QStringLiteral("3"), QStringLiteral("attr")}};
    if (version > 20160623)
        s << QSet<quint64>{0xa1, 0xb2};
    if (version > 20170705)
        s << QSet<quint64>{0xa1};
    if (version > 20170200)
        s << QSet<quint64>{0x77};
    if (version > 20160705)
        s << QStringList{QStringLiteral("hip"), QStringLiteral("back")};
    if (version > 20161103)
        s << qint32(KorvanApp::NEMBA);
    // One video entry: the count, then a number, the measurement id, the URL and the offset. The
    // entry's own number is 20190107 whatever version the record has, and refusedFiles_data()
    // searches for the count together with it.
    if (version > 20170825) {
        s << qint32(1);
        s << qint64(20190107) << qint64(id) << QUrl::fromLocalFile(QStringLiteral("/videos/run.mp4"))
          << qint32(-250);
    }
    if (version > 20171219)
        s << kChanged;
    // The status is a single byte and the last field of the newest layout, so cutting one byte off
    // such a record already makes it incomplete.
    if (version > 20180605)
        s << qint8(Measurement::MEASUREMENT_FINISHED);
    return bytes;
}

// Loads through a throwaway probe: the record arrives as a new object in the signal, not in the
// probe itself. The probe has id 0 while the files hold other ids, so the probe's id plays no part
// in accepting a file. The caller owns the result and gets null when loading fails or nothing was
// announced.
Measurement *readMeasurementFile(const QString &path)
{
    Measurement probe(nullptr, 0);
    Measurement *loaded = nullptr;
    // The lambda writes to a local by reference. That holds because the connection ends with the
    // probe, before this function returns, and because the signal comes during loadFromFile(); a
    // later one would leave the result null.
    QObject::connect(&probe, &Measurement::loadedMeasurementFromDisk,
                     [&loaded](Measurement *m) { loaded = m; });
    if (!probe.loadFromFile(path, false))
        return nullptr;
    return loaded;
}

// Gives a kit a state without going through setKitState(). The map key "0" stands for the same
// index 0 that the tests later pass to setKitState(). The caller owns the kit.
VelorKit *kitInState(quint64 id, int state)
{
    auto *kit = new VelorKit(id);
    kit->setAttribute(QStringLiteral("KitsMap"), QVariantMap{{QStringLiteral("0"), state}});
    return kit;
}

} // namespace

// Test functions reuse ids and file names, for example 0x51 in both releaseThatCannotSaveSaysSo()
// and videoMappings(), so they depend on init() for a clean start.
class TestMeasurementRecord : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the first init(), so the editions are registered before one
    // is selected there.
    void initTestCase() { registerEditions(); }
    // Runs before every test function and every data row. statusFollowsKits() leaves another
    // edition selected, and the rows of versionGates() all write 5e1.kqm, so both the edition and
    // the data folder are reset. The "Kits" folder next to it is not cleared.
    void init()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        QDir(dataFolder()).removeRecursively();
    }

    // Rows sit on both sides of several gates. For 20160706 the device set (after 20160623) and
    // the labels (after 20160705) are present, but the stop time (after 20160706) is not; one
    // version number later it is. A new gate needs a column here, a branch in kqmRecord() and a
    // check in versionGates().
    void versionGates_data()
    {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("label"); // label and attributes
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("devices"); // device set
        QTest::addColumn<bool>("labels");  // device labels
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("kits");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("videos");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("status");
        QTest::newRow("20140409") << qint64(20140409) << false << false << false << false << false << false
                                  << false << false << false << false;
        QTest::newRow("20140410") << qint64(20140410) << true << false << false << false << false << false
                                  << false << false << false << false;
        QTest::newRow("20160706") << qint64(20160706) << true << false << true << true << false << false
                                  << false << false << false << false;
        QTest::newRow("20160707") << qint64(20160707) << true << true << true << true << false << false
                                  << false << false << false << false;
        QTest::newRow("20170201") << qint64(20170201) << true << true << true << true << true << true << false
                                  << false << false << false;
        QTest::newRow("20170706") << qint64(20170706) << true << true << true << true << true << true << true
                                  << false << false << false;
        QTest::newRow("20170826") << qint64(20170826) << true << true << true << true << true << true << true
                                  << true << false << false;
        QTest::newRow("20180605") << qint64(20180605) << true << true << true << true << true << true << true
                                  << true << true << false;
        QTest::newRow("20180606") << qint64(20180606) << true << true << true << true << true << true << true
                                  << true << true << true;
        // The newest version, the one writeAndReadBack() finds in a file the program has just
        // written.
        QTest::newRow("20190107") << qint64(20190107) << true << true << true << true << true << true << true
                                  << true << true << true;
    }
    void versionGates()
    {
        QFETCH(qint64, version);
        QFETCH(bool, label);
        QFETCH(bool, stop);
        QFETCH(bool, devices);
        QFETCH(bool, labels);
        QFETCH(bool, type);
        QFETCH(bool, kits);
        QFETCH(bool, uploaded);
        QFETCH(bool, videos);
        QFETCH(bool, changed);
        QFETCH(bool, status);
        // The file name has to be the id in hexadecimal; refusedFiles() shows that a record under
        // another id's name is turned away.
        const QString path = dataFolder() + QStringLiteral("5e1.kqm");
        const QByteArray bytes = kqmRecord(version, 0x5e1);
        QVERIFY(writeFile(path, bytes));

        std::unique_ptr<Measurement> m(readMeasurementFile(path));
        QVERIFY(m);
        QCOMPARE(m->getId(), quint64(0x5e1));
        QCOMPARE(m->getFileVersion(), quint64(version));
        QCOMPARE(m->getDeviceStartAddress(0xa1), 0x00010203u);
        QCOMPARE(m->getDeviceStopAddress(0xa1), 0x00010210u);
        // The record holds no address for b2, even in versions that list b2 as a device. A missing
        // entry reads as 0.
        QCOMPARE(m->getDeviceStopAddress(0xb2), 0u);
        QCOMPARE(m->getLastUploadedPage(0xa1), 0x0001020fu);
        QCOMPARE(m->getAppName(), QStringLiteral("App"));
        QCOMPARE(m->getSetupName(), QStringLiteral("Setup"));
        QCOMPARE(m->getUserName(), QStringLiteral("User"));
        QCOMPARE(m->getStartTime(), kStart);
        QCOMPARE(m->label(), label ? QStringLiteral("Label") : QString());
        // An absent label stays empty in label(), while getLabelText() puts "-" in its place for
        // display.
        QCOMPARE(m->getLabelText(), label ? QStringLiteral("Label") : QStringLiteral("-"));
        QCOMPARE(m->getAttribute(QStringLiteral("3")), label ? QVariant(QStringLiteral("attr")) : QVariant());
        QCOMPARE(m->getStopTime(), stop ? kStop : QDateTime());
        // The serials were stored as a set, whose order is unspecified, so they are sorted before
        // comparing.
        QList<quint64> serials = m->getDeviceSerials();
        std::sort(serials.begin(), serials.end());
        QCOMPARE(serials, devices ? (QList<quint64>{0xa1, 0xb2}) : QList<quint64>());
        QCOMPARE(m->getDeviceLabelsJoined(), labels ? QStringLiteral("hip;back") : QString());
        QCOMPARE(m->getMeasurementType(), type ? int(KorvanApp::NEMBA) : 0);
        QCOMPARE(m->getKitIds(), kits ? QList<quint64>{0x77} : QList<quint64>());
        QCOMPARE(m->isDeviceUploaded(0xa1), uploaded);
        QCOMPARE(m->videoMappingList().size(), videos ? 1 : 0);
        if (videos) {
            VideoMapping *video = m->getVideoMapping(0);
            QCOMPARE(video->getVideoFileName(), QStringLiteral("run.mp4"));
            QCOMPARE(video->getOffset(), -250);
            QCOMPARE(video->getMeasurementId(), quint64(0x5e1));
            // The mapping is a child of the measurement and goes with it, so the test must not
            // delete it.
            QCOMPARE(video->parent(), m.get());
        }
        QCOMPARE(m->getLocalChangeTime(), changed ? kChanged : QDateTime());
        QCOMPARE(int(m->getMeasurementStatus()), status ? int(Measurement::MEASUREMENT_FINISHED) : 0);
        // The stored rate counts for editions without a fixed one.
        QCOMPARE(int(m->getSamplingRate()), 100);

        // Reading does not rewrite an older file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // Every row must be refused as a whole. The damaged rows start from a record that is otherwise
    // well formed, so the one changed spot is what the reader has to notice.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        const QByteArray good = kqmRecord(20190107, 0xc0);
        // The three bytes cut off are the status and the last two bytes of the change time, so the
        // loss shows up at the very end of reading, when the other fields have already been
        // filled.
        QTest::newRow("truncated") << good.left(good.size() - 3) << QStringLiteral("c0.kqm");
        QTest::newRow("id of another measurement") << good << QStringLiteral("c1.kqm");
        QTest::newRow("version from the future") << kqmRecord(20990101, 0xc0) << QStringLiteral("c0.kqm");

        // A device-set count far beyond the bytes left.
        QByteArray inflated = kqmRecord(20160624, 0xc0);
        // Serialises the same set again to find its place in the record. This relies on equal sets
        // being written in the same element order within one process; the check on the position
        // catches it if they are not.
        QByteArray setBytes;
        QDataStream s(&setBytes, QIODevice::WriteOnly);
        s << QSet<quint64>{0xa1, 0xb2};
        const int at = inflated.indexOf(setBytes);
        QVERIFY(at > 0);
        // The count is a big-endian 32-bit number, so replacing its first byte turns 00 00 00 02
        // into 7f 00 00 02, which is 2130706434 elements with 16 bytes behind them. In version
        // 20160624 the set is the last field, so nothing follows it.
        inflated[at] = char(0x7f);
        QTest::newRow("device count inflated") << inflated << QStringLiteral("c0.kqm");

        QByteArray videos = kqmRecord(20190107, 0xc0);
        QByteArray count;
        QDataStream c(&count, QIODevice::WriteOnly);
        // The count 1 alone would not identify the place, because the one-entry maps near the
        // start of the record begin with the same four bytes. Together with the number that opens
        // the video entry it does.
        c << qint32(1) << qint64(20190107);
        const int videoAt = videos.indexOf(count);
        QVERIFY(videoAt > 0);
        // Turns the count 1 into 0x40000001, that is 1073741825 entries where one follows.
        videos[videoAt] = char(0x40);
        QTest::newRow("video count inflated") << videos << QStringLiteral("c0.kqm");
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        const QString path = dataFolder() + fileName;
        QVERIFY(writeFile(path, bytes));
        // The spy and the return value are both needed: a refused file must report failure and
        // must not announce a half-filled measurement either.
        Measurement probe(nullptr, 0);
        QSignalSpy loaded(&probe, &Measurement::loadedMeasurementFromDisk);
        QVERIFY(!probe.loadFromFile(path, false));
        QCOMPARE(loaded.count(), 0);
    }

    void writeAndReadBack()
    {
        // The top bit of this id is set, so it is negative as a signed number. File name and
        // stored bytes must still show the plain unsigned hexadecimal value.
        Measurement m(nullptr, 0x8123456789abcdefULL);
        m.setLabelText(QStringLiteral("Morning run"));
        m.setStartTime(kStart);
        m.setStopTime(kStop);
        m.setMeasurementType(KorvanApp::VELOR);
        // For a VELOR measurement the stored rate has no effect on getSamplingRate(), but it must
        // survive in the file: below, 50 comes back as the stored rate and 64 as the rate in use.
        m.setSamplingRate(50);
        m.addDevice(0xa1);
        m.addDevice(0xb2);
        m.addDeviceLabel(QStringLiteral("hip"));
        m.setDeviceStartAddress(0xa1, 7);
        m.setDeviceStopAddress(0xa1, 9);
        m.setLastUploadedPage(0xa1, 8);
        m.setDeviceUploaded(0xb2);
        m.setAttribute(QStringLiteral("0"), 12);
        m.addVideoMapping(QUrl::fromLocalFile(QStringLiteral("/v/clip.mov")));
        m.getVideoMapping(0)->setOffset(1500);
        const QString path = dataFolder() + QStringLiteral("8123456789abcdef.kqm");
        // Nothing here calls a save function, and init() emptied the folder, so the file can come
        // just from the setters above.
        QVERIFY(QFile::exists(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first eight bytes are the version, 0x0134139b = 20190107, and the next eight the id,
        // both big-endian.
        QCOMPARE(file.read(16).toHex(), QByteArray("000000000134139b8123456789abcdef"));
        file.close();

        std::unique_ptr<Measurement> back(readMeasurementFile(path));
        QVERIFY(back);
        QCOMPARE(back->getLabelText(), QStringLiteral("Morning run"));
        QCOMPARE(back->getStartTime(), kStart);
        QCOMPARE(back->getStopTime(), kStop);
        QCOMPARE(back->getMeasurementType(), int(KorvanApp::VELOR));
        QCOMPARE(int(back->getStoredSamplingRate()), 50);
        QCOMPARE(int(back->getSamplingRate()), 64);
        QCOMPARE(back->getDeviceSerials().size(), 2);
        QCOMPARE(back->getDeviceLabelsJoined(), QStringLiteral("hip"));
        QCOMPARE(back->getDeviceStartAddress(0xa1), 7u);
        QCOMPARE(back->getDeviceStopAddress(0xa1), 9u);
        QCOMPARE(back->getLastUploadedPage(0xa1), 8u);
        QVERIFY(back->isDeviceUploaded(0xb2));
        QVERIFY(!back->isDeviceUploaded(0xa1));
        QCOMPARE(back->getAttribute(QStringLiteral("0")).toInt(), 12);
        QCOMPARE(back->videoMappingList().size(), 1);
        QCOMPARE(back->getVideoMapping(0)->getOffset(), 1500);
        QCOMPARE(back->getVideoMapping(0)->getVideoUrl(), QUrl::fromLocalFile(QStringLiteral("/v/clip.mov")));
        QCOMPARE(back->getFileVersion(), quint64(20190107));

        // The copy made for the meta-type system carries the record, not kits or videos.
        const Measurement copy(*back);
        QCOMPARE(copy.getId(), back->getId());
        QCOMPARE(copy.getLabelText(), back->getLabelText());
        QCOMPARE(copy.getDeviceStartAddress(0xa1), 7u);
        QCOMPARE(copy.videoMappingList().size(), 0);
        // The file version belongs to an object read from a file; a copy starts again at 0.
        QCOMPARE(copy.getFileVersion(), quint64(0));
    }

    void setters()
    {
        Measurement m(nullptr, 0x42);
        QSignalSpy persistent(&m, &Storable::persistentChanged);
        QSignalSpy uploaded(&m, &Measurement::deviceUploaded);
        QSignalSpy label(&m, &Measurement::labelChanged);
        // A new measurement has an empty label, so setting an empty one is no change and sends no
        // signal.
        m.setLabelText(QString());
        QCOMPARE(label.count(), 0);
        m.setLabelText(QStringLiteral("x"));
        m.setLabelText(QStringLiteral("x"));
        QCOMPARE(label.count(), 1);
        m.setDeviceUploaded(0xa1);
        m.setDeviceUploaded(0xa1);
        QCOMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.first().at(0).toULongLong(), 0xa1ULL);
        // The calls above may already have asked for saves, so the checks below count from here.
        const int before = persistent.count();
        m.addDevice(0xa1);
        m.addDevice(0xa1);
        // Adding a device that is already present still sends persistentChanged: two calls, two
        // signals. setAttribute() behaves the same way, which makes four in total, whereas
        // setLabelText() and setDeviceUploaded() signal a repeated value just once.
        QCOMPARE(persistent.count(), before + 2);
        m.setAttribute(QStringLiteral("k"), 1);
        m.setAttribute(QStringLiteral("k"), 1);
        QCOMPARE(persistent.count(), before + 4);

        m.setActivePlottersQml(QStringLiteral("a1"), {{QStringLiteral("plot"), 3}});
        QCOMPARE(m.getActivePlottersQml(QStringLiteral("a1")).value(QStringLiteral("plot")).toInt(), 3);
        QVERIFY(m.getActivePlottersQml(QStringLiteral("b2")).isEmpty());
    }

    void trackLists()
    {
        Measurement m(nullptr, 0x4e);
        // Without samples the minimum is the largest 32-bit number and the maximum is 0, so a
        // minimum above the maximum means there is no data.
        QCOMPARE(m.getMinSample(), 0xFFFFFFFFu);
        QCOMPARE(m.getMaxSample(), 0u);
        QSignalSpy ids(&m, &Measurement::trackIDsChanged);
        // Asking for a track creates an empty list for the device and announces it, although the
        // answer is no. findTrackList() merely looks, which is why b2 still has none afterwards.
        QVERIFY(!m.hasDeviceTrack(QStringLiteral("a1"), Track::MPU9250_ACC_X_RAW));
        QCOMPARE(ids.count(), 1);
        QVERIFY(m.findTrackList(0xa1));
        QVERIFY(!m.findTrackList(0xb2));

        // A list made elsewhere (an upload's fresh list) replaces the device's list, which goes.
        QPointer<TrackList> first = m.getTrackList(0xb2);
        TrackList *fresh = KorvanFactory::createTrackList(0xb2, 0x4e);
        // The spy has to be in place before the hand-over, because setDeviceTrackList() makes the
        // list send complete() during the call.
        QSignalSpy complete(fresh, &TrackList::complete);
        m.setDeviceTrackList(fresh);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(m.findTrackList(0xb2), fresh);
        // Replaced lists are deleted with deleteLater(). No event loop runs inside a test
        // function, so the pending deletions are carried out by hand before the guarded pointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // The same list again deletes nothing.
        QPointer<TrackList> kept = fresh;
        m.setDeviceTrackList(fresh);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept);

        // Tracks added for a device announce themselves; the extremes of sample numbers follow them.
        Track *track = m.addTrackForDevice(0xb2, Track::MPU9250_ACC_X_RAW, 0);
        track->addScalarSample(7, 1.0);
        track->addScalarSample(70, 2.0);
        QCOMPARE(m.getMinSample(), 7u);
        QCOMPARE(m.getMinSample(Track::MPU9250_ACC_X_RAW), 7u);
        QCOMPARE(m.getMaxSample(Track::MPU9250_ACC_X_RAW), 70u);
        // A track that does not exist gives 0 as maximum, and asking for it does not create it, as
        // the next line shows.
        QCOMPARE(m.getMaxSample(Track::MPU9250_ACC_Y_RAW), 0u);
        QVERIFY(!m.getTrack(0xb2, Track::MPU9250_ACC_Y_RAW));
        QCOMPARE(m.getTrackIDsForDevice(QStringLiteral("b2")), QStringList{QStringLiteral("272")});

        m.unloadDeviceData(0xb2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!kept);
        QVERIFY(!m.findTrackList(0xb2));
    }

    // The list shows a measurement's track icons before its data is loaded, after a restart too:
    // the record keeps the ids of its tracks, while the data is unloaded as well.
    void trackIdsKeptWithTheRecord()
    {
        const QString path = dataFolder() + QStringLiteral("4f1.kqm");
        QStringList shownWhileLoaded;
        {
            // The block ends the life of this object, so the reading after it depends on the file
            // alone.
            Measurement m(nullptr, 0x4f1);
            m.addDevice(0xa1);
            m.addDevice(0xb2);
            m.addTrackForDevice(0xa1, Track::MPU9250_ACC_X_RAW, 0)->addScalarSample(1, 1.0);
            m.addTrackForDevice(0xa1, Track::MPU9250_MAG_X_RAW, 0)->addScalarSample(1, 1.0);
            m.addTrackForDevice(0xb2, Track::MPU9250_GYR_X_RAW, 0)->addScalarSample(1, 1.0);
            // The same track id as on device a1: four tracks, but three different ids expected.
            m.addTrackForDevice(0xb2, Track::MPU9250_ACC_X_RAW, 0)->addScalarSample(1, 1.0);
            shownWhileLoaded = m.getTrackIDsForMeasurement();
            QVERIFY(m.saveToDiskImmediate());

            // Read back as the list reads it at start: the record alone, no track data.
            std::unique_ptr<Measurement> back(readMeasurementFile(path));
            QVERIFY(back);
            QVERIFY(!back->findTrackList(0xa1) && !back->findTrackList(0xb2));
            QCOMPARE(back->getTrackIDsForMeasurement(), shownWhileLoaded);

            // Saved again after its data went: the ids stay.
            m.unloadDeviceData(0xa1);
            m.unloadDeviceData(0xb2);
            QVERIFY(m.saveToDiskImmediate());
            QCOMPARE(m.getTrackIDsForMeasurement(), shownWhileLoaded);
        }
        // The order of the ids is not promised, just that it is the same loaded, saved and read
        // back. Sorting is for this one comparison; as text it matches numeric order because all
        // ids have three digits.
        QStringList sorted = shownWhileLoaded;
        sorted.sort();
        // 0x110, 0x120 and 0x130 in decimal, each once.
        QCOMPARE(sorted, (QStringList{QStringLiteral("272"), QStringLiteral("288"), QStringLiteral("304")}));
        std::unique_ptr<Measurement> back(readMeasurementFile(path));
        QVERIFY(back);
        QCOMPARE(back->getTrackIDsForMeasurement(), shownWhileLoaded);

        // A file written before the ids were kept loads as it did, without ids.
        const QString old = dataFolder() + QStringLiteral("4f2.kqm");
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The old record carries the same version, 20190107, as files with ids. The version
        // therefore cannot tell the two apart, and missing ids must simply read as an empty list.
        QVERIFY(file.write(kqmRecord(20190107, 0x4f2)) > 0);
        file.close();
        std::unique_ptr<Measurement> older(readMeasurementFile(old));
        QVERIFY(older);
        QCOMPARE(older->getAttribute(QStringLiteral("3")).toString(), QStringLiteral("attr"));
        QVERIFY(older->getTrackIDsForMeasurement().isEmpty());
    }

    // Releasing a device's tracks saves what they hold unsaved; when that fails the samples go with
    // the tracks, and the user is told so rather than left with a stream's "stopped" message alone.
    void releaseThatCannotSaveSaysSo_data()
    {
        QTest::addColumn<bool>("writesFail");
        QTest::newRow("saved") << false;
        QTest::newRow("every write fails") << true;
    }
    void releaseThatCannotSaveSaysSo()
    {
        QFETCH(bool, writesFail);
        // Each row uses its own id, so the folder checked in the saved row belongs to that row's
        // measurement.
        Measurement m(nullptr, writesFail ? 0x51 : 0x52);
        Track *track = m.addTrackForDevice(0xc3, Track::MS5637_PRESS, 0);
        for (quint32 n = 1; n <= 500; ++n)
            track->addScalarSample(n, n * 0.25);
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);
        FileSystemFaults faults;
        // From the first write on, every write fails as on a full disk.
        if (writesFail)
            faults.failFrom(FileSystemFaults::Write, 1, ENOSPC);
        {
            // The faults apply just while the device is unloaded. The checks and the deferred
            // deletion afterwards run with a working file system.
            const FileSystemFaults::Scope scope(faults);
            m.unloadDeviceData(0xc3);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList lost;
        for (const QList<QVariant> &warning : qAsConst(warnings)) {
            // Other warnings may arrive as well, such as a stream's own message, so the one about
            // lost samples is picked out by its text.
            if (warning.at(0).toString().contains(QStringLiteral("could be saved")))
                lost << warning.at(0).toString();
        }
        if (!writesFail) {
            QVERIFY2(lost.isEmpty(), qPrintable(lost.join('\n')));
            QVERIFY(QFileInfo::exists(m.measurementFolder()));
            return;
        }
        // Proves that the fault was really met; without it, a release that never tried to write
        // would look the same as one that failed.
        QVERIFY(faults.calls(FileSystemFaults::Write) >= 1);
        // One message for the device, however many writes failed, and it names the serial so the
        // user knows whose samples are gone.
        QCOMPARE(lost.size(), 1);
        QVERIFY2(lost.first().contains(QStringLiteral("c3")), qPrintable(lost.first()));
    }

    void uploadedWithoutData()
    {
        Measurement m(nullptr, 0x4d);
        m.setDeviceUploaded(0xa1);
        m.setDeviceUploaded(0xb2);
        // Saving works for a device without any tracks and leaves a file with an empty list. That
        // is enough for a1 to keep its uploaded mark below, while b2, which has no list at all,
        // loses it.
        QVERIFY(m.saveTrackListOfDevice(0xa1));
        QVERIFY(QFile::exists(dataFolder() + QStringLiteral("4d/4d_a1.kqt")));
        QCOMPARE(m.trackListFile(0xa1), m.measurementFolder() + QStringLiteral("/4d_a1.kqt"));
        m.removeUploadedDevicesWithoutData();
        QVERIFY(m.isDeviceUploaded(0xa1));
        QVERIFY(!m.isDeviceUploaded(0xb2));
        // Serial 0 has no list to save.
        QVERIFY(!m.saveTrackListOfDevice(0));
        QVERIFY(!m.getTrackList(0));
    }

    void samplingRateRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("rate");
        QTest::newRow("VELOR is 64 whatever is stored") << int(KorvanApp::VELOR) << 100 << 64;
        QTest::newRow("FELDO is 20") << int(KorvanApp::FELDO) << 0 << 20;
        QTest::newRow("data logger uses the stored rate") << int(KorvanApp::NEMBA) << 200 << 200;
        // With nothing stored the rate is 1 rather than 0, so it can still be used as a divisor
        // when sample numbers are turned into seconds.
        QTest::newRow("no stored rate gives 1") << int(KorvanApp::NEMBA) << 0 << 1;
    }
    void samplingRateRule()
    {
        QFETCH(int, type);
        QFETCH(int, stored);
        QFETCH(int, rate);
        Measurement m(nullptr, 1);
        // The measurement's own type decides, not the selected edition: init() selects VELOR for
        // every row, and still FELDO gives 20 and NEMBA its stored 200.
        m.setMeasurementType(type);
        m.setSamplingRate(quint16(stored));
        QCOMPARE(int(m.getSamplingRate()), rate);
        QCOMPARE(m.property("SamplingRate").toInt(), rate);
    }

    void videoMappings()
    {
        Measurement m(nullptr, 0x51);
        QSignalSpy changed(&m, &Measurement::videoMappingsChanged);
        m.addVideoMapping(QUrl::fromLocalFile(QStringLiteral("/a/one.mp4")));
        m.addVideoMapping(QUrl(QStringLiteral("http://example.invalid/two.mp4")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m.getVideoMapping(0)->getVideoFileName(), QStringLiteral("one.mp4"));
        // The file name comes from local files; a web address gives an empty name, which also
        // serves below to recognise this mapping.
        QCOMPARE(m.getVideoMapping(1)->getVideoFileName(), QString());
        QVERIFY(!m.getVideoMapping(-1));
        QVERIFY(!m.getVideoMapping(2));
        const QList<QObject *> list = m.getVideoMappings().value<QList<QObject *>>();
        QCOMPARE(list.size(), 2);

        // Setting the offset, even to its value, saves the measurement.
        const QString path = dataFolder() + QStringLiteral("51.kqm");
        // The file exists from the calls above. Removing it makes its return proof that
        // setOffset() saved again.
        QFile::remove(path);
        m.getVideoMapping(0)->setOffset(m.getVideoMapping(0)->getOffset());
        QVERIFY(QFile::exists(path));

        // An index out of range removes nothing but still sends the change signal, so the count
        // goes from 2 to 3 while both mappings remain.
        m.deleteVideoMapping(5);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(m.videoMappingList().size(), 2);
        // The second mapping moves up to index 0, recognisable by its empty file name. Indices
        // held by a caller are stale after a deletion.
        m.deleteVideoMapping(0);
        QCOMPARE(m.videoMappingList().size(), 1);
        QCOMPARE(m.getVideoMapping(0)->getVideoFileName(), QString());
    }

    void statusFollowsKits()
    {
        Measurement m(nullptr, 0x60);
        QCOMPARE(m.isInKitStateQML(VelorKit::STATE_RUNNING), int(Measurement::STATUS_NONE));
        std::unique_ptr<VelorKit> a(kitInState(0xa, VelorKit::STATE_CONFIGURED));
        std::unique_ptr<VelorKit> b(kitInState(0xb, VelorKit::STATE_CONFIGURED));
        // The measurement works on copies. Changing copyB later leaves b itself CONFIGURED, so b
        // can be added to a second measurement in its first state.
        Kit *copyA = m.addKitCopy(a.get());
        Kit *copyB = m.addKitCopy(b.get());
        QVERIFY(copyA && copyB);
        // A kit id can be added once; a second attempt returns null and leaves the count at 2.
        QVERIFY(!m.addKitCopy(a.get()));
        QCOMPARE(m.getNumberOfKits(), 2);

        // The return value tells whether the status changed. A new measurement is already pending,
        // and configured kits do not move it on.
        QVERIFY(!m.updateMeasurementStatus());
        QCOMPARE(int(m.getMeasurementStatus()), int(Measurement::MEASUREMENT_PENDING));

        // Values 2 and 3 mean RUNNING and STOPPED in the soldier kit's lifecycle.
        QSignalSpy status(&m, &Measurement::measurementStatusChanged);
        copyA->setKitState(0, VelorKit::STATE_UPLOADING);
        copyB->setKitState(0, VelorKit::STATE_RUNNING);
        // A kit counts for every state it has reached or passed. The uploading kit has passed both
        // 2 and 3, the running one has reached 2 alone, hence completely for 2 and partly for 3.
        QCOMPARE(m.isInKitStateQML(2), int(Measurement::STATUS_COMPLETELY));
        QCOMPARE(m.isInKitStateQML(3), int(Measurement::STATUS_PARTLY));
        // One kit past STOPPED is enough to finish the measurement, even while the other is still
        // running. The status jumps from pending to finished in one step, and changing a kit's
        // state does not update it without this call.
        QVERIFY(m.updateMeasurementStatus());
        QCOMPARE(int(m.getMeasurementStatus()), int(Measurement::MEASUREMENT_FINISHED));

        Measurement n(nullptr, 0x61);
        std::unique_ptr<VelorKit> c(kitInState(0xc, VelorKit::STATE_RUNNING));
        n.addKitCopy(c.get());
        n.addKitCopy(b.get());
        // One running kit makes the measurement active although the other is just configured.
        QVERIFY(n.updateMeasurementStatus());
        QCOMPARE(int(n.getMeasurementStatus()), int(Measurement::MEASUREMENT_ACTIVE));
        n.getKit(0xb)->setKitState(0, VelorKit::STATE_STOPPED);
        QVERIFY(n.updateMeasurementStatus());
        QCOMPARE(int(n.getMeasurementStatus()), int(Measurement::MEASUREMENT_FINISHED));
        // Never down again.
        n.removeKit(QStringLiteral("b"));
        QVERIFY(!n.updateMeasurementStatus());
        QCOMPARE(int(n.getMeasurementStatus()), int(Measurement::MEASUREMENT_FINISHED));
        // The spy watches m alone, so the jump to finished is its single signal and the changes of
        // n do not count.
        QCOMPARE(status.count(), 1);

        // Editions without a kit class let no kit take part: completely.
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::ZPROBE)));
        // The remaining kit is RUNNING and far from PROCESSED, so this answer comes from the
        // edition and not from the kit. init() selects VELOR again for the next test.
        QCOMPARE(n.isInKitStateQML(VelorKit::STATE_PROCESSED), int(Measurement::STATUS_COMPLETELY));
    }

    void kitCopies()
    {
        Measurement m(nullptr, 0x70);
        QCOMPARE(m.getFirstKitIdInMeasurementString(), QStringLiteral("0"));
        std::unique_ptr<VelorKit> kit(kitInState(0x7a, VelorKit::STATE_CONFIGURED));
        kit->setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("Echo"));
        const QString libraryFile = TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/7a.kqk");
        // init() does not clear this folder, and naming the kit above may have written the file.
        // It has to be gone for its absence below to mean anything.
        QFile::remove(libraryFile);
        QSignalSpy kits(&m, &Measurement::numberOfKitsChanged);
        Kit *copy = m.addKitCopy(kit.get());
        QVERIFY(copy);
        QCOMPARE(kits.count(), 1);
        QCOMPARE(m.getFirstKitIdInMeasurementString(), QStringLiteral("7a"));
        const QString copyFile = dataFolder() + QStringLiteral("70/7a.kqk");
        QVERIFY(QFile::exists(copyFile));

        // Changing the copy writes the measurement's copy, not the library kit.
        QSignalSpy forwarded(&m, &Storable::persistentChanged);
        copy->setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("Foxtrot"));
        QCOMPARE(forwarded.count(), 1);
        // The forwarded signal carries the kit copy, not the measurement, so a receiver knows
        // which object is to be saved.
        QCOMPARE(forwarded.first().at(0).value<Storable *>(), static_cast<Storable *>(copy));
        QVERIFY(!QFile::exists(libraryFile));

        // Reading the copies back gives one kit per readable copy file.
        std::unique_ptr<VelorKit> other(kitInState(0x7c, VelorKit::STATE_CONFIGURED));
        m.addKitCopy(other.get());
        QFile::remove(dataFolder() + QStringLiteral("70/7c.kqk"));
        // Reloading replaces the kit objects, so the pointer copy must not be used after this; the
        // kit is fetched again by its id. One unreadable copy does not make the call fail.
        QVERIFY(m.loadKitsForMeasurement());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m.getKits()->size(), 1);
        Kit *reread = m.getKit(0x7a);
        QVERIFY(reread);
        QCOMPARE(reread->getKitName(), QStringLiteral("Foxtrot"));
        // The override ties the reread kit to the measurement's folder, so later changes go to
        // this copy and not to the library kit.
        QVERIFY(reread->hasFolderOverride());
        QCOMPARE(QDir::cleanPath(reread->getAbsoluteFileName()), QDir::cleanPath(copyFile));
        // The unreadable copy keeps its id in the set.
        QCOMPARE(m.getNumberOfKits(), 2);

        QSignalSpy deleted(&m, &Measurement::kitInMeasurementDeleted);
        // None of the three removes anything: the first is no hexadecimal number, the second no
        // kit of this measurement, and the third is named below.
        m.removeKit(QStringLiteral("zz"));
        m.removeKit(QStringLiteral("99"));
        m.removeKit(QStringLiteral("7c")); // in the set, but no kit object
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(m.getNumberOfKits(), 2);
        m.removeKit(QStringLiteral("7a"));
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(m.getKitIds(), QList<quint64>{0x7c});
        // Removing a kit takes it out of the measurement but leaves its copy file on disk.
        QVERIFY(QFile::exists(copyFile));
        // The object outlives removeKit(), and the test deletes it here.
        delete reread;
    }

    void kitsKeptForRunningJobs()
    {
        // Created on the heap because the test deletes it while a job still holds its kits.
        auto *m = new Measurement(nullptr, 0x90);
        std::unique_ptr<VelorKit> kit(kitInState(0x9a, VelorKit::STATE_STOPPED));
        // The guarded pointer turns null when the object is deleted, which lets the test watch a
        // kit's lifetime without keeping it alive.
        QPointer<Kit> copy = m->addKitCopy(kit.get());
        QVERIFY(copy);
        {
            // A job (processing in the thread pool) holds the measurement's kits.
            const QList<KitUse> used = m->useKits();
            QCOMPARE(used.size(), 1);
            // The reload drops the first kit object, but the use held above keeps it through the
            // deferred deletion, and it can still be read.
            m->loadKitsForMeasurement();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(copy);
            QCOMPARE(used.first()->getKitIdString(), QStringLiteral("9a"));
            // The reload made a new object for the same copy file.
            QVERIFY(m->getKit(0x9a) != copy.data());
            QPointer<Kit> second = m->getKit(0x9a);
            // Takes hold of the second object too, so it must survive even the deletion of its
            // measurement on the next line.
            const QList<KitUse> again = m->useKits();
            delete m;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(second);
        }
        // Once the job lets go, the dropped objects go too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!copy);
    }

    void eraseOwnFilesOnly()
    {
        // The name "a" is the beginning of "ab", so an erase that matched names by their beginning
        // would also take the second measurement's file and folder.
        Measurement a(nullptr, 0xa);
        Measurement ab(nullptr, 0xab);
        QVERIFY(a.saveToDisk());
        QVERIFY(ab.saveToDisk());
        // Each folder gets a file in a subfolder, so erasing has to remove a whole tree, and just
        // the one belonging to measurement "a".
        for (const QString &folder : {QStringLiteral("a/a1"), QStringLiteral("ab/a1")}) {
            QDir().mkpath(dataFolder() + folder);
            QVERIFY(writeFile(dataFolder() + folder + QStringLiteral("/x.kqst"), "x"));
        }
        // A file named after "a" that holds measurement "ab" is never loaded, so it cannot
        // lead an erase to the other folder.
        QVERIFY(writeFile(dataFolder() + QStringLiteral("c.kqm"), kqmRecord(20190107, 0xab)));
        Measurement probe(nullptr, 0xc);
        QVERIFY(!probe.loadFromDisk());

        // Succeeds when both the record file and the folder are gone; the checks after it show
        // that everything of "ab" is still there.
        QVERIFY(a.eraseFromDisk());
        QVERIFY(!QFile::exists(dataFolder() + QStringLiteral("a.kqm")));
        QVERIFY(!QDir(dataFolder() + QStringLiteral("a")).exists());
        QVERIFY(QFile::exists(dataFolder() + QStringLiteral("ab.kqm")));
        QVERIFY(QFile::exists(dataFolder() + QStringLiteral("ab/a1/x.kqst")));
        // Erasing again: the folder counts as removed, the missing file fails.
        QVERIFY(!a.eraseFromDisk());
    }
};

KORVAN_TEST_MAIN(TestMeasurementRecord)
#include "tst_measurementrecord.moc"
