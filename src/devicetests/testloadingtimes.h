#pragma once

#include "testcase.h"

#include <QString>

// Times how fast the host builds, writes and reads back large sample series in
// three layouts: a map from sample number to value, two parallel lists, and
// fixed 12-byte records, through a work file in the data folder. Fails when
// the work file cannot be opened, a stream reports an error or the records
// read back are not as many as were written.
class TestLoadingTimes : public TestCase
{
    Q_OBJECT
public:
    static constexpr qint32 DefaultSampleCount = 10000000;
    static constexpr int RecordBytes = 12;

    TestLoadingTimes(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcLoadingTimes; }

    // The work file: the data folder + "/testIOPerformance.dat".
    static QString workFilePath();
    // Samples per layout (DefaultSampleCount unless a caller asks for fewer).
    void setSampleCount(qint32 count) { m_sampleCount = count; }
    qint32 sampleCount() const { return m_sampleCount; }
    qint64 recordsRead() const { return m_recordsRead; }

public slots:
    void checkResult();

private:
    void fail(const QString &why);
    void logLine(const QString &text);

    qint32 m_sampleCount = DefaultSampleCount;
    qint64 m_recordsRead = 0;
    bool m_failed = false;
};
