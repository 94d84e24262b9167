/*
 * Checks how LoggingHelper spreads messages over its files: each line goes to the application log
 * and, for categories with an area of their own, to that area's file as well. init() wipes the log
 * and working folders and resets the logging settings, which live in the shared KorvanHelper,
 * before each test. A test then opens files with the fixed start time, sends messages and reads
 * the bytes back from disk. Messages reach a local sink straight through send(), or in the last
 * test the shared instance through an installed Qt handler.
 */
#include "korvanhelper.h"
#include "logcategories.h"
#include "logginghelper.h"
#include "testenvironment.h"
#include "utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so tests for the existence
// of a file ask QFileInfo or the folder listing instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Calls the sink directly with a context that holds nothing but the category. This bypasses Qt's
// category filters, so debug messages arrive whatever logging rules are set.
void send(LoggingHelper &sink, const char *category, const QString &text, QtMsgType type = QtDebugMsg)
{
    QMessageLogContext context(nullptr, 0, nullptr, category);
    sink.handleMessage(type, context, text);
}

// The stamp stops at the minute: 07:09:30 becomes "07_09", and any start in that minute gets the
// same file names.
const QDateTime kStart(QDate(2024, 3, 5), QTime(7, 9, 30));
const QString kStamp = QStringLiteral("2024_03_05_07_09");

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private:
    QString m_workDir;
    QString m_logDir;

    // Sorted by name, so the result can be compared with a fixed list. Timing.log is not in it, as
    // it lies in the working folder.
    QStringList logFiles() const
    {
        return QDir(m_logDir).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        // Each test starts with an empty session and working directory.
        m_logDir = getLogPath();
        // The folder itself goes, not just its files: offWritesNothing checks that it is not
        // created again.
        QDir(m_logDir).removeRecursively();
        m_workDir = TestEnvironment::current()->root() + "/work";
        QDir(m_workDir).removeRecursively();
        QVERIFY(QDir().mkpath(m_workDir));
        // Timing.log is written to the current directory, so the tests move to a folder of their
        // own.
        QVERIFY(QDir::setCurrent(m_workDir));
        KorvanHelper::instance()->setSetting("Logging/WriteApplicationLog", true);
        KorvanHelper::instance()->setSetting("Logging/WriteLogToStdOut", false);
    }

    // With the setting off before the files are opened, not even the log folder may appear.
    void offWritesNothing()
    {
        KorvanHelper::instance()->setSetting("Logging/WriteApplicationLog", false);
        LoggingHelper sink;
        sink.openLogFiles(kStart);
        send(sink, "kv.Upload", "upload line");
        QVERIFY(!QFileInfo::exists(m_logDir));
        QVERIFY(!QFileInfo::exists(m_workDir + "/Timing.log"));
        QVERIFY(sink.openedFiles().isEmpty());
    }

    void createsAllFiles()
    {
        LoggingHelper sink;
        sink.openLogFiles(kStart);
        // Listed in name order to match logFiles(). Some names have an underscore before the stamp
        // and others do not.
        const QStringList expected{
            "ApplicationLog_" + kStamp + ".log", "ChunkLog" + kStamp + ".log",
            "DspLog_" + kStamp + ".log",         "LockLog" + kStamp + ".log",
            "ProcessingLog_" + kStamp + ".log",  "QuendrelLog_" + kStamp + ".log",
            "RestLog" + kStamp + ".log",         "UpdateLog" + kStamp + ".log",
            "UploadLog_" + kStamp + ".log",
        };
        QCOMPARE(logFiles(), expected);
        QVERIFY(QFileInfo::exists(m_workDir + "/Timing.log"));
        // The nine files of the log folder plus Timing.log.
        QCOMPARE(sink.openedFiles().size(), 10);
    }

    void routesByCategory_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("areaFile"); // empty: application log only
        QTest::newRow("upload") << QByteArray("kv.Upload") << "UploadLog_" + kStamp + ".log";
        QTest::newRow("dsp") << QByteArray("kv.Dsp") << "DspLog_" + kStamp + ".log";
        QTest::newRow("processing") << QByteArray("kv.Processing") << "ProcessingLog_" + kStamp + ".log";
        QTest::newRow("chunk") << QByteArray("kv.Chunk") << "ChunkLog" + kStamp + ".log";
        QTest::newRow("lock") << QByteArray("kv.Lock") << "LockLog" + kStamp + ".log";
        QTest::newRow("update") << QByteArray("kv.Update") << "UpdateLog" + kStamp + ".log";
        // Relative to the log folder: two levels up is the test root, which also holds "work".
        // This lets the check below join every name to the same folder.
        QTest::newRow("timing") << QByteArray("kv.Timing") << "../../work/Timing.log";
        QTest::newRow("data") << QByteArray("kv.Data") << QString();
        QTest::newRow("default") << QByteArray("default") << QString();
        // Categories are matched with their case, so "kv.upload" counts as unknown and reaches the
        // application log only.
        QTest::newRow("case differs") << QByteArray("kv.upload") << QString();
    }
    void routesByCategory()
    {
        QFETCH(QByteArray, category);
        QFETCH(QString, areaFile);
        LoggingHelper sink;
        sink.openLogFiles(kStart);
        send(sink, category.constData(), "first line");
        send(sink, category.constData(), QString::fromUtf8("second \"line\" \xc3\xa4"), QtWarningMsg);

        // Lines end in "\r\n" on every platform and are written in the local 8-bit encoding. The
        // expected text takes the same conversion, so the check does not depend on the locale.
        const QByteArray lines = QString::fromUtf8("first line\r\nsecond \"line\" \xc3\xa4\r\n").toLocal8Bit();
        QCOMPARE(readFile(m_logDir + "ApplicationLog_" + kStamp + ".log"), lines);
        // Every other file stays empty, except the category's own.
        QStringList files = logFiles();
        files << "../../work/Timing.log";
        for (const QString &file : qAsConst(files)) {
            if (file.startsWith("ApplicationLog_"))
                continue;
            // For a category without an area, areaFile is empty and matches no file, so all of
            // them must be empty.
            QCOMPARE(readFile(m_logDir + file), file == areaFile ? lines : QByteArray());
        }
    }

    // The setting is looked at for each message, not just on opening. The sink is still alive when
    // the file is read, so a line must reach the disk without waiting for the files to be closed.
    void switchingOffStopsWritingAtOnce()
    {
        LoggingHelper sink;
        sink.openLogFiles(kStart);
        send(sink, "kv.Upload", "kept");
        KorvanHelper::instance()->setSetting("Logging/WriteApplicationLog", false);
        send(sink, "kv.Upload", "dropped");
        QCOMPARE(readFile(m_logDir + "UploadLog_" + kStamp + ".log"), QByteArray("kept\r\n"));
    }

    void sameMinuteKeepsEarlierFiles()
    {
        {
            // The inner scope ends the first sink before the second opens, while the second and
            // third live side by side. Neither case may overwrite an earlier file.
            LoggingHelper first;
            first.openLogFiles(kStart);
            send(first, "kv.Upload", "from the first start");
        }
        LoggingHelper second;
        // 07:09:30 plus 20 or 25 seconds is still 07:09, so the names clash and get "_2" and "_3".
        second.openLogFiles(kStart.addSecs(20));
        send(second, "kv.Upload", "from the second start");
        LoggingHelper third;
        third.openLogFiles(kStart.addSecs(25));
        send(third, "kv.Upload", "from the third start");

        QCOMPARE(readFile(m_logDir + "UploadLog_" + kStamp + ".log"), QByteArray("from the first start\r\n"));
        QCOMPARE(readFile(m_logDir + "UploadLog_" + kStamp + "_2.log"), QByteArray("from the second start\r\n"));
        QCOMPARE(readFile(m_logDir + "UploadLog_" + kStamp + "_3.log"), QByteArray("from the third start\r\n"));
        QCOMPARE(readFile(m_logDir + "ApplicationLog_" + kStamp + ".log"), QByteArray("from the first start\r\n"));
        // Three starts with nine files each, as every file gets a number and not just the ones
        // written to.
        QCOMPARE(logFiles().size(), 27);
    }

    void linesOfManyThreadsStayWhole()
    {
        LoggingHelper sink;
        sink.openLogFiles(kStart);
        constexpr int kThreads = 4;
        constexpr int kLines = 200;
        QVector<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The sink is shared by reference and outlives the threads, which are all waited for
            // below. The thread number is copied, since the loop goes on changing it.
            threads << QThread::create([&sink, t] {
                for (int i = 0; i < kLines; ++i)
                    send(sink, "kv.Upload", QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QChar('x')));
            });
            threads.last()->start();
        }
        for (QThread *thread : qAsConst(threads)) {
            // The limit of 60 seconds turns a deadlock in the sink into a failed test instead of
            // one that hangs.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        for (const QString &name : {"ApplicationLog_" + kStamp + ".log", "UploadLog_" + kStamp + ".log"}) {
            const QList<QByteArray> lines = readFile(m_logDir + name).split('\n');
            QCOMPARE(lines.size(), kThreads * kLines + 1); // the last split part is empty
            QSet<QByteArray> seen;
            for (int i = 0; i + 1 < lines.size(); ++i) {
                // Two lines mixed together or cut short would not match. The "\r" is still there
                // because the split only took the "\n".
                QVERIFY2(QRegularExpression("^thread \\d line \\d+ x{40}\r$").match(QString::fromLatin1(lines.at(i))).hasMatch(),
                         lines.at(i).constData());
                seen.insert(lines.at(i));
            }
            // Every thread and line number pair is unique, so 800 different lines mean that none
            // was lost or written twice.
            QCOMPARE(seen.size(), kThreads * kLines);
        }
    }

    void installedHandlerReceivesCategoryMessages()
    {
        // Uses the shared instance, because the static handler has no sink passed to it.
        LoggingHelper::instance()->openLogFiles(kStart);
        QtMessageHandler previous = qInstallMessageHandler(LoggingHelper::messageHandler);
        qCWarning(lcUpload) << "pages missing:" << 3;
        qCWarning(lcData) << "measurement" << QStringLiteral("abc");
        // Restored before the comparisons, so that their output goes to the test's own handler
        // again and not into the log files.
        qInstallMessageHandler(previous);

        // qCWarning puts blanks between the parts and quotes a QString but not a literal, hence
        // the quotes around abc only.
        QCOMPARE(readFile(m_logDir + "ApplicationLog_" + kStamp + ".log"),
                 QByteArray("pages missing: 3\r\nmeasurement \"abc\"\r\n"));
        QCOMPARE(readFile(m_logDir + "UploadLog_" + kStamp + ".log"), QByteArray("pages missing: 3\r\n"));
    }
};

KORVAN_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
