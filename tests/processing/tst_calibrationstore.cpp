// The newest stored calibration of a device: by modification time, with the
// serial part of the file name matched exactly, and only a file that holds
// that device's serial.
#include "calibrationdatamatrix.h"
#include "calibrationstore.h"
#include "korvanhelper.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// Written in hex in file names, as "a1"; the rows below rely on "ba1" ending the same way.
constexpr quint64 kSerial = 0xa1;

// Stores a matrix named for (measurement, nameSerial) holding storedSerial, dated secondsAgo.
void store(quint64 measurement, quint64 nameSerial, quint64 storedSerial, int secondsAgo)
{
    // The fit keeps its defaults, since these tests look only at the ids and the file time.
    numeric::EllipsoidFit fit;
    CalibrationDataMatrix matrix(measurement, storedSerial, fit);
    QVERIFY(matrix.saveToDisk());
    const QString stored = matrix.getAbsoluteFileName();
    QString path = stored;
    // The matrix names its file after the serial it holds, so a mismatch has to be made by
    // renaming: store(0x44, 0xa1, 0x5e, 10) saves 44_5e.kqcdm and moves it to 44_a1.kqcdm.
    if (nameSerial != storedSerial) {
        path = QDir(KorvanHelper::instance()->getCalibrationPath())
                   .filePath(QString::number(measurement, 16) + "_" + QString::number(nameSerial, 16) +
                             ".kqcdm");
        QVERIFY(QFile::rename(stored, path));
    }
    QFile file(path);
    // Setting a file time needs an open file, and ReadWrite opens it without truncating what was
    // just saved.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                             QFileDevice::FileModificationTime));
}

// One file to put in the folder, in the order of the parameters of store().
struct Stored
{
    quint64 measurement;
    quint64 nameSerial;
    quint64 storedSerial;
    int secondsAgo;
};

} // namespace

// Needed for the test data column of this type, and it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QVector<Stored>)

class TestCalibrationStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before each data row as well, so a file left by one row cannot be found by the
        // next.
        QDir folder(KorvanHelper::instance()->getCalibrationPath());
        QVERIFY(folder.removeRecursively());
        QVERIFY(QDir().mkpath(folder.path()));
    }

    void newestOfTheDevice_data()
    {
        QTest::addColumn<QVector<Stored>>("files");
        QTest::addColumn<quint64>("expectedMeasurement"); // 0: none found
        QTest::addColumn<int>("expectedSecondsAgo");
        QTest::newRow("none") << QVector<Stored>{} << quint64(0) << 0;
        QTest::newRow("the newer of two")
            << QVector<Stored>{{0x11, kSerial, kSerial, 600}, {0x22, kSerial, kSerial, 60}} << quint64(0x22)
            << 60;
        // The ages are swapped against the row before, so choosing the highest measurement id or
        // the file written last would wrongly give 0x22.
        QTest::newRow("the newer of two, stored in the other order")
            << QVector<Stored>{{0x11, kSerial, kSerial, 60}, {0x22, kSerial, kSerial, 600}} << quint64(0x11)
            << 60;
        // "ba1" ends with "a1": a suffix match would take it.
        QTest::newRow("a longer serial ending alike is another device")
            << QVector<Stored>{{0x11, kSerial, kSerial, 600}, {0x33, 0xba1, 0xba1, 10}} << quint64(0x11)
            << 600;
        QTest::newRow("only another device's")
            << QVector<Stored>{{0x33, 0xba1, 0xba1, 10}} << quint64(0) << 0;
    }

    void newestOfTheDevice()
    {
        QFETCH(QVector<Stored>, files);
        QFETCH(quint64, expectedMeasurement);
        QFETCH(int, expectedSecondsAgo);
        for (const Stored &f : files) {
            // A failed QVERIFY in store() returns from store() alone, so the failure is checked
            // here to end the test too.
            store(f.measurement, f.nameSerial, f.storedSerial, f.secondsAgo);
            if (QTest::currentTestFailed())
                return;
        }
        // A recognisable date that no row produces; finding it unchanged later shows that an empty
        // search leaves the caller's time alone.
        const QDateTime untouched(QDate(2001, 2, 3), QTime(4, 5, 6));
        QDateTime modified = untouched;
        std::unique_ptr<CalibrationDataMatrix> matrix(
            CalibrationStore::getLastCalibration(kSerial, &modified));
        // Even when nothing is found the caller gets a matrix to own, with both ids zero, and not
        // a null pointer.
        QVERIFY(matrix);
        QCOMPARE(matrix->measurementId(), expectedMeasurement);
        CalibrationStore source;
        if (expectedMeasurement == 0) {
            QCOMPARE(matrix->deviceSerial(), quint64(0));
            QCOMPARE(modified, untouched);
            QVERIFY(!source.lastCalibrationTime(kSerial).isValid());
            return;
        }
        QCOMPARE(matrix->deviceSerial(), kSerial);
        const QDateTime expected = QDateTime::currentDateTime().addSecs(-expectedSecondsAgo);
        // The clock moves on between dating the files and this line, hence the 5 seconds; the ages
        // within a row differ by at least 540, so the wrong file cannot pass.
        QVERIFY2(qAbs(modified.secsTo(expected)) <= 5, qPrintable(modified.toString(Qt::ISODate)));
        QCOMPARE(source.lastCalibrationTime(kSerial), modified);
    }

    void aFileHoldingAnotherSerialIsRefused()
    {
        // Named for this device, but the stored ids say otherwise.
        store(0x44, kSerial, 0x5e, 10);
        QDateTime modified;
        std::unique_ptr<CalibrationDataMatrix> matrix(
            CalibrationStore::getLastCalibration(kSerial, &modified));
        // The refusal looks the same as finding no file: zero ids and a time that stays invalid.
        QCOMPARE(matrix->deviceSerial(), quint64(0));
        QCOMPARE(matrix->measurementId(), quint64(0));
        QVERIFY(!modified.isValid());
    }
};

KORVAN_TEST_MAIN(TestCalibrationStore)
#include "tst_calibrationstore.moc"
