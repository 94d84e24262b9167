/*
 * Takes a test from start to end and writes its log. start opens the log, checks the preconditions
 * and then calls run or goes straight to testEnd. While the test runs, changePart closes one part
 * as succeeded and opens the next, whereas PartFailed records the failure and ends the test. Log
 * text passes through log to the debug output and, if a file could be opened, to a stream on that
 * file. The m_ended flag makes the end happen once, however many failures arrive.
 */
#include "testcase.h"

#include "korvanhelper.h"
#include "testcontroller.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHostInfo>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTextStream>

namespace {
const QString kNewline = QStringLiteral("\r\n");
} // namespace

TestCase::TestCase(QObject *parent, TestController *controller)
    : QObject(parent), m_logTarget(this), m_controller(controller)
{
    // Titles are looked up by part number, so further ones must be appended in the order of their
    // parts.
    m_partTitles << QStringLiteral("Part 0: Check preconditions");
}

TestCase::~TestCase()
{
    // The stream is emptied while the file is still open; closing first would lose buffered text.
    // The stream goes before the file it points to is destroyed.
    flushLog();
    m_logFile.close();
    m_logStream.reset();
    qDebug() << " Testcase " << this << " closed logTextStream ";
}

void TestCase::start()
{
    // Must come first, because the precondition checks already write to the log.
    initializeLog();
    if (checkPreconditions())
        run();
    else
        testEnd();
}

bool TestCase::checkPreconditions()
{
    return true;
}

// The clock starts here, after the preconditions, so elapsed times leave out the checks. An
// override that does not call this keeps reporting 0 ms.
void TestCase::run()
{
    if (m_controller)
        m_controller->resetMessageStatistics();
    m_runTimer.start();
    newline();
    log(QStringLiteral("=====Execution starts======="));
    newline();
}

// The class name also forms the log file name and the settings file name, so renaming a test class
// changes which settings file it reads.
QString TestCase::testName() const
{
    return QString::fromLatin1(metaObject()->className());
}

TestCase::TestType TestCase::testType() const
{
    return TcNoTestCase;
}

int TestCase::timeoutMs() const
{
    return DefaultTimeoutMs;
}

void TestCase::testEnd()
{
    // A late failure signal after the end must not file the test twice.
    if (m_ended)
        return;
    // Set before the signal goes out, so a slot that calls testEnd again returns at once.
    m_ended = true;
    logTestEnd();
    // Flushed before the signal, so listeners find the complete log in the file.
    flushLog();
    emit testEnded();
}

void TestCase::testStart()
{
    emit testStarted();
}

void TestCase::initializeLog()
{
    // The stream has no device until openLogFile succeeds. If that fails, the test still runs and
    // logs to the debug output only.
    m_logStream = std::make_unique<QTextStream>();
    openLogFile();
    log(QStringLiteral("===================="));
    newline();
    log(QStringLiteral("Test case:\t\t"));
    log(testName());
    log(QStringLiteral(" "));
    log(QString::number(int(testType())));
    log(QStringLiteral(" inititialized."));
    newline();
    newline();
    log(QStringLiteral("====Environment==========="));
    newline();
    log(QStringLiteral("Date / Time:\t\t"));
    log(QDateTime::currentDateTime().toString(Qt::TextDate));
    newline();
    log(QStringLiteral("Host name:\t\t"));
    log(QHostInfo::localHostName());
    newline();
    log(QStringLiteral("Host type:\t\t"));
    log(QSysInfo::productType());
    newline();
    log(QStringLiteral("Host version:\t\t"));
    log(QSysInfo::productVersion());
    newline();
    newline();
    log(QStringLiteral("====Software version:==========="));
    newline();
    log(QStringLiteral("Git revision: \t\t"));
    log(KorvanHelper::instance()->revisionHostSoftware());
    newline();
    log(QStringLiteral("Build date: \t\t"));
    log(KorvanHelper::instance()->buildDateHostSoftware());
    newline();
    log(QStringLiteral("===================="));
    newline();
}

void TestCase::openLogFile()
{
    const QString folder = KorvanHelper::instance()->getTestLogPath();
    if (!KorvanHelper::instance()->AssureDirectoryExists(folder)) {
        qDebug() << " Could not create log directoy: " << folder;
        return;
    }
    // Milliseconds in the name, and a counter when even they clash, so a
    // later test never overwrites an earlier test's log.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh.mm.ss.zzz"));
    const QString base = sanitizeFileName(testName() + QLatin1Char('_') + stamp + QStringLiteral(".log"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".log"));
    // The first clash gets the suffix _2, the next _3, until a name is free.
    for (int n = 2; QFile::exists(path); ++n)
        path = QDir(folder).filePath(base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".log"));
    m_logFile.setFileName(path);
    // NewOnly makes the opening fail if the file has appeared since the check above. Unbuffered
    // concerns the file alone; text still waits in the stream until a flush.
    if (!m_logFile.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Text |
                        QIODevice::Unbuffered)) {
        qDebug() << "Testcase " << testName() << " " << this
                 << " failed to open File for logging: " << &m_logFile;
        return;
    }
    m_logStream->setDevice(&m_logFile);
}

QString TestCase::logFilePath() const
{
    return m_logFile.isOpen() ? m_logFile.fileName() : QString();
}

// found may be null and tells only whether the file could be opened: a file with invalid JSON
// gives an empty object with found set to true.
QJsonObject TestCase::loadSettings(bool *found)
{
    const QString path =
        QDir(KorvanHelper::instance()->getTestSettingsPath()).filePath(testName() + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "No settings File for test found: " << path;
        if (found)
            *found = false;
        return QJsonObject();
    }
    if (found)
        *found = true;
    return QJsonDocument::fromJson(file.readAll()).object();
}

// An unknown code gives an empty text.
QString TestCase::resultTextOf(int result)
{
    switch (result) {
    case RESULT_INDETERMINATE:
        return QStringLiteral("Indeterminate");
    case RESULT_RUNNING:
        return QStringLiteral("Running");
    case RESULT_FAIL:
        return QStringLiteral("Failed ");
    case RESULT_PASS:
        return QStringLiteral("Succeeded ");
    default:
        return QString();
    }
}

QString TestCase::resultText() const
{
    return resultTextOf(m_result);
}

// A part without a title gets its number: with only the title of part 0 present, part 3 is called
// " Part 3".
QString TestCase::currentPartName() const
{
    if (m_currentPart < m_partTitles.size())
        return m_partTitles.at(m_currentPart);
    return QStringLiteral(" Part ") + QString::number(m_currentPart);
}

QString TestCase::elapsedText() const
{
    const qint64 ms = m_runTimer.isValid() ? m_runTimer.elapsed() : 0;
    return QString::number(ms) + QStringLiteral(" ms ");
}

// The debug output shows each piece as a line of its own, while the file joins the pieces until a
// newline is logged. The stream used is that of m_logTarget, which is this test unless changed and
// must outlive its use here.
void TestCase::log(const QString &piece)
{
    qDebug().noquote() << piece;
    if (m_logTarget->m_logStream && m_logTarget->m_logStream->device())
        *m_logTarget->m_logStream << piece;
}

// Works in two steps, from stream to file and from file to system. It flushes this test's own log,
// not that of another m_logTarget.
void TestCase::flushLog()
{
    if (m_logStream && m_logStream->device())
        m_logStream->flush();
    if (m_logFile.isOpen())
        m_logFile.flush();
}

// Writes no newline itself but returns one for the caller to log, which therefore comes after the
// flush.
QString TestCase::flushLogAndNewline()
{
    flushLog();
    return kNewline;
}

void TestCase::logPreconditionsStart()
{
    newline();
    log(QStringLiteral("=====Check preconditions======="));
    newline();
}

void TestCase::logPreconditionsMet()
{
    log(QStringLiteral("Success: All preconditions met."));
    newline();
}

void TestCase::logPreconditionsFailed(const QString &reason)
{
    log(QStringLiteral("Fail: Precondition(s) not met: "));
    log(reason);
    newline();
}

void TestCase::logPreconditionsEnd()
{
    log(QStringLiteral("=====end preconditions======="));
    newline();
}

void TestCase::logPartStarted()
{
    newline();
    log(QStringLiteral("====="));
    log(currentPartName());
    log(QStringLiteral(" started at "));
    log(elapsedText());
    newline();
}

void TestCase::logPartSucceeded()
{
    log(QStringLiteral("Success! "));
    log(currentPartName());
    log(QStringLiteral(" suceeded at "));
    log(elapsedText());
    newline();
}

void TestCase::logPartFailed()
{
    log(QStringLiteral("Fail!"));
    log(currentPartName());
    log(QStringLiteral(" failed at "));
    log(elapsedText());
    newline();
    // A sender exists only while a slot runs because of a signal; after a direct call this line is
    // left out.
    if (QObject *from = sender()) {
        log(QStringLiteral("Sender of failure:  ") + QString::fromLatin1(from->metaObject()->className()));
        newline();
    }
}

void TestCase::logTestEnd()
{
    newline();
    log(QStringLiteral("====Test ended :==========="));
    newline();
    log(QStringLiteral("Overall result: "));
    log(resultText());
    log(QStringLiteral(" result code: "));
    log(QString::number(int(m_result)));
    newline();
    log(QStringLiteral("Test duration: "));
    log(elapsedText());
    newline();
}

// Call it only when the current part has passed, since it is logged as succeeded. The number
// changes between the two log calls because both take the part name from it.
void TestCase::changePart(quint16 part)
{
    logPartSucceeded();
    m_currentPart = part;
    logPartStarted();
}

// Only logs and hands met back, so a check can return the result directly; it neither ends the
// test nor sets a result.
bool TestCase::logPreconditions(bool met, const QString &reasonIfNot)
{
    logPreconditionsStart();
    if (met)
        logPreconditionsMet();
    else
        logPreconditionsFailed(reasonIfNot);
    logPreconditionsEnd();
    return met;
}

void TestCase::PartFailed()
{
    if (m_ended)
        return;
    logPartFailed();
    // Set before testEnd, which logs the result. The guard above keeps a late failure from
    // changing a result already reported.
    m_result = RESULT_FAIL;
    testEnd();
}

// Lets signals that carry a number end the part; the number is ignored.
void TestCase::PartFailed(quint64)
{
    PartFailed();
}

// Measures no time itself: the limit is used for the log text alone. The guard is needed although
// PartFailed has one, or the time-out text would still be logged after the end.
void TestCase::failOnTimeout(int elapsedLimitMs)
{
    if (m_ended)
        return;
    log(QStringLiteral("Fail: test did not end within ") + QString::number(elapsedLimitMs) +
        QStringLiteral(" ms"));
    newline();
    PartFailed();
}
