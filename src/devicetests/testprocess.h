#pragma once

#include "testcase.h"

#include <QSet>

class Measurement;
class Processor;

// Loads the signal processing: ten rounds of the VELOR processing of every
// stored measurement, all requested at once; ends when every requested
// processing has ended, and fails when one could not start or was aborted.
class TestProcess : public TestCase
{
    Q_OBJECT
public:
    TestProcess(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcManyProcessings; }

    static constexpr int Rounds = 10;
    static constexpr int VelorProcessorId = 1536;

    quint16 started() const { return m_started; }
    quint16 succeeded() const { return m_succeeded; }
    quint16 failed() const { return m_failed; }

public slots:
    void checkResult();
    void checkSignalProcessingSuccess(Measurement *measurement);

private:
    void processingEnded(Processor *processor);
    void countEnd(Processor *processor);

    quint16 m_started = 0;
    quint16 m_succeeded = 0;
    quint16 m_failed = 0;
    QSet<Measurement *> m_watched;
    QSet<Processor *> m_running;
};
