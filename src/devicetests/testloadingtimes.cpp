/*
 * Builds m_sampleCount samples in memory, streams them through one work file in three layouts and
 * logs the milliseconds each write and read took. run() does all of this synchronously: for each
 * layout the file is truncated, written, closed and opened again for reading. The map read back in
 * the first round also decides how many records the last round writes. An error does not leave
 * run(); fail() notes it in m_failed, and checkResult() turns that into the verdict at the end.
 */
#include "testloadingtimes.h"

#include "korvanhelper.h"
#include "testcontroller.h"
#include "testlogline.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMap>

namespace {

// The status is logged as a bare number, where 0 is QDataStream::Ok.
QString statusText(const QDataStream &stream)
{
    return QStringLiteral("stream status: ") + QString::number(int(stream.status()));
}

} // namespace

TestLoadingTimes::TestLoadingTimes(QObject *parent, TestController *controller) : TestCase(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Create measurement, add track, add samples, store, measure time"));
}

QString TestLoadingTimes::workFilePath()
{
    return KorvanHelper::instance()->getDataPath() + QStringLiteral("/testIOPerformance.dat");
}

// The test needs no device, so this only writes the empty preconditions block and lets the run
// begin.
bool TestLoadingTimes::checkPreconditions()
{
    logPreconditionsStart();
    logPreconditionsEnd();
    return true;
}

void TestLoadingTimes::logLine(const QString &text)
{
    writeTestLogLine(this, text);
}

// Only remembers and logs the failure. The caller carries on, so later layouts can still be timed
// before checkResult() gives the verdict.
void TestLoadingTimes::fail(const QString &why)
{
    m_failed = true;
    logLine(why);
}

void TestLoadingTimes::run()
{
    TestCase::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();

    qint64 mapWrite = 0, mapRead = 0, listsWrite = 0, listsRead = 0, recordsWrite = 0, recordsRead = 0;
    QElapsedTimer timer;
    timer.start();
    QMap<qint32, double> map;
    for (qint32 i = 0; i < m_sampleCount; ++i)
        map.insert(i, double(i));
    logLine(QStringLiteral("creating samples in a map took: ") + QString::number(timer.elapsed()));

    timer.restart();
    QList<qint32> integers;
    QList<double> doubles;
    integers.reserve(m_sampleCount);
    doubles.reserve(m_sampleCount);
    for (qint32 j = 0; j < m_sampleCount; ++j) {
        integers.append(j);
        doubles.append(double(j));
    }

    const QString path = workFilePath();
    QFile file(path);
    // All phases share this one QFile, which has to be closed before it can be opened again. A
    // failed open marks the test failed and returns false, so that the caller skips the phase.
    auto openFile = [&](QIODevice::OpenMode mode) {
        if (file.open(mode))
            return true;
        fail(QStringLiteral(" could not open io test file ") + path);
        return false;
    };
    // A write counts only when the stream took every value and the file got every byte.
    auto closeWritten = [&](QDataStream &out, const QString &what) {
        // QFile buffers its writes, so a full disk may show only at this flush. The status is
        // therefore read after it, and the file is closed on either outcome so that the next open
        // can work.
        const bool flushed = file.flush();
        if (out.status() != QDataStream::Ok || !flushed || file.error() != QFile::NoError)
            fail(QStringLiteral(" writing ") + what + QStringLiteral(" failed: ") + file.errorString());
        file.close();
    };

    if (openFile(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QDataStream out(&file);
        // The write clock starts after the file is open, while the read phases restart it before
        // opening, so read times include the open and write times do not.
        timer.start();
        out << map;
        closeWritten(out, QStringLiteral("the map"));
        mapWrite = timer.elapsed();
        logLine(QStringLiteral("Streaming samples from a map took: ") + QString::number(mapWrite));

        // Emptied before the clock restarts, so that freeing the old samples does not count as
        // reading time.
        map.clear();
        timer.restart();
        if (openFile(QIODevice::ReadOnly)) {
            QDataStream in(&file);
            in >> map;
            mapRead = timer.elapsed();
            logLine(QStringLiteral("Streaming samples in a map took: ") + QString::number(mapRead));
            logLine(statusText(in));
            if (in.status() != QDataStream::Ok)
                fail(QStringLiteral(" reading the map back failed."));
            file.close();
        }

        if (openFile(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QDataStream listsOut(&file);
            timer.start();
            listsOut << integers << doubles;
            closeWritten(listsOut, QStringLiteral("the lists"));
            listsWrite = timer.elapsed();
            logLine(QStringLiteral("Streaming samples from lists took: ") + QString::number(listsWrite));
        }

        integers.clear();
        doubles.clear();
        timer.restart();
        if (openFile(QIODevice::ReadOnly)) {
            // The stream carries no names for its values, so the lists must be read in the order
            // they were written: integers, then doubles.
            QDataStream in(&file);
            in >> integers;
            in >> doubles;
            listsRead = timer.elapsed();
            logLine(QStringLiteral("Streaming samples in lists took: ") + QString::number(listsRead));
            logLine(statusText(in));
            if (in.status() != QDataStream::Ok)
                fail(QStringLiteral(" reading the lists back failed."));
            file.close();
        }

        if (openFile(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // One fixed pattern, the bytes 0 to 11, is written for every record, so this phase
            // times raw writes without any conversion of values.
            char record[RecordBytes];
            for (int b = 0; b < RecordBytes; ++b)
                record[b] = char(b);
            QDataStream recordsOut(&file);
            timer.start();
            // One record goes out per entry of the map as it was read back, so a map that came
            // back short also makes the record count below fall short.
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                recordsOut.writeRawData(record, RecordBytes);
            closeWritten(recordsOut, QStringLiteral("the records"));
            recordsWrite = timer.elapsed();
            logLine(QStringLiteral("Writing samples from ByteArray took: ") + QString::number(recordsWrite));
        }

        timer.restart();
        if (openFile(QIODevice::ReadOnly)) {
            QDataStream in(&file);
            char record[RecordBytes];
            qint64 count = 0;
            // Only whole records count: a file of 25 bytes gives two records, and the short third
            // read of 1 byte ends the loop.
            while (!in.atEnd() && in.readRawData(record, RecordBytes) == RecordBytes)
                ++count;
            m_recordsRead = count;
            recordsRead = timer.elapsed();
            logLine(QStringLiteral("Read back samples to byteArray took: ") + QString::number(recordsRead) +
                    QStringLiteral(" lines read: ") + QString::number(count));
            logLine(statusText(in));
            file.close();
            if (count != m_sampleCount)
                fail(QStringLiteral(" records read back: ") + QString::number(count) +
                     QStringLiteral(", written: ") + QString::number(m_sampleCount));
        }
    }

    // A phase whose open failed keeps its initial 0 in these two summary lines, so a 0 can mean
    // skipped as well as fast.
    logLine(QStringLiteral(" write: ") + QString::number(mapWrite) + QStringLiteral(",\t") +
            QString::number(listsWrite) + QStringLiteral(",\t") + QString::number(recordsWrite));
    logLine(QStringLiteral(" read: ") + QString::number(mapRead) + QStringLiteral(",\t") +
            QString::number(listsRead) + QStringLiteral(",\t") + QString::number(recordsRead));
    logLine(QStringLiteral("================="));
    checkResult();
}

void TestLoadingTimes::checkResult()
{
    newline();
    log(QStringLiteral("=============================="));
    // Without a controller there are no message failures to ask for, and m_failed alone decides.
    const bool messagesFailed = controller() && controller()->failedMessageCount() != 0;
    setResult(m_failed || messagesFailed ? RESULT_FAIL : RESULT_PASS);
    testEnd();
}
