#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTextStream;
class TestController;

// Base of every device test. A test writes its own log file (every piece also
// goes to the debug log), reads its parameters from a hand-made JSON file,
// names its parts and runs them as slots chained through the signals of the
// controllers it drives. The test controller creates it, calls start() once
// and learns of its start and end through testStarted and testEnded.
// Everything runs on the GUI thread.
class TestCase : public QObject
{
    Q_OBJECT
public:
    // The number that identifies a test on the command line, on the test
    // screen and in the controller.
    enum TestType
    {
        TcNoTestCase = 0,
        TcTestMultipleRecords = 1,
        TcUploadFlashPages = 2,
        TcManySmallMessages = 3,
        TcCurrentValues = 4,
        TcSetupRecordUpload = 5,
        TcInvalidAddressRange = 6,
        TcLoadingTimes = 7,
        TcManyInvalidMessages = 8,
        TcManyProcessings = 9,
        // Registered by the edition whose kits they drive.
        TcKitCycle = 10,
        TcBigDataProcessing = 11
    };
    Q_ENUM(TestType)

    // Only RESULT_PASS counts as passed.
    enum ResultCode
    {
        RESULT_PASS = 1,
        RESULT_FAIL = -1,
        RESULT_RUNNING = -2,
        RESULT_INDETERMINATE = -3
    };
    Q_ENUM(ResultCode)

    // How long a test may run before the controller fails it, unless a test
    // says otherwise (time-scaled by the controller).
    static constexpr int DefaultTimeoutMs = 30 * 60 * 1000;

    TestCase(QObject *parent, TestController *controller);
    ~TestCase() override;

    // The whole start sequence: log header, preconditions, then run or end.
    void start();

    virtual bool checkPreconditions();
    virtual void run();
    virtual QString testName() const;
    virtual TestType testType() const;
    // The longest this test may take from its start to its end, in unscaled ms.
    virtual int timeoutMs() const;

    void initializeLog();
    // The test's settings file; found tells whether it could be read.
    QJsonObject loadSettings(bool *found);

    ResultCode resultCode() const { return m_result; }
    QString resultText() const;
    QString currentPartName() const;
    QString elapsedText() const;
    quint16 currentPart() const { return m_currentPart; }
    QStringList partTitles() const { return m_partTitles; }
    // The log file in use; empty when none could be opened.
    QString logFilePath() const;
    TestController *controller() const { return m_controller; }

    // Writing: every piece goes to the debug log and to the log file.
    void log(const QString &piece);
    QString flushLogAndNewline();
    void logPreconditionsStart();
    void logPreconditionsMet();
    void logPreconditionsFailed(const QString &reason);
    void logPreconditionsEnd();
    void logPartStarted();
    void logPartSucceeded();
    void logPartFailed();
    void logTestEnd();

    // Ends a test that ran too long: a line saying so, then PartFailed.
    void failOnTimeout(int elapsedLimitMs);

    static QString resultTextOf(int result);

signals:
    void testEnded();
    void testStarted();

public slots:
    void PartFailed();
    void PartFailed(quint64 deviceSerial);
    virtual void testEnd();
    virtual void testStart();

protected:
    void setResult(ResultCode result) { m_result = result; }
    void setCurrentPart(quint16 part) { m_currentPart = part; }
    void addPartTitle(const QString &title) { m_partTitles.append(title); }
    // logPartSucceeded, current part := part, logPartStarted.
    void changePart(quint16 part);
    // The preconditions block for one condition: met, or failed with the reason.
    bool logPreconditions(bool met, const QString &reasonIfNot);
    void newline() { log(flushLogAndNewline()); }

private:
    void openLogFile();
    void flushLog();

    std::unique_ptr<QTextStream> m_logStream;
    QFile m_logFile;
    TestCase *m_logTarget;
    TestController *m_controller;
    ResultCode m_result = RESULT_INDETERMINATE;
    QStringList m_partTitles;
    quint16 m_currentPart = 0;
    QElapsedTimer m_runTimer;
    bool m_ended = false;
};
