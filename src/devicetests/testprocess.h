#pragma once

#include "testcase.h"

#include <QSet>

class Measurement;
class Processor;

// Loads the signal processing: ten rounds of the kit processing of every
// stored measurement, all requested at once; ends when every requested
// processing has ended, and fails when one could not start or was aborted.
// The processor is the one the edition registers for its kits (setProcessorId).
class TestProcess : public TestCase
{
    Q_OBJECT
public:
    TestProcess(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcManyProcessings; }

    static constexpr int Rounds = 10;
    // The processor every round runs; 0 until an edition registers its own, and a processor
    // that does not exist is refused like any other that cannot start.
    static void setProcessorId(int processorId);
    static int processorId();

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
