/*
 * Requests the registered processor for every stored measurement, Rounds times over, and keeps
 * count until each request has ended. run() sorts every request into one of three cases: refused,
 * already ended inside the call, or still running and kept in m_running. processingEnded() takes
 * the running ones out again as they finish. The test ends once m_started equals m_succeeded plus
 * m_failed, which checkResult() tests each time it is called.
 */
#include "testprocess.h"

#include "measurement.h"
#include "measurementcontroller.h"
#include "processor.h"
#include "processorcontroller.h"
#include "testcontroller.h"

#include <QDebug>

#include <atomic>

namespace {
// Shared by all instances and atomic, so it can be set and read from different threads.
std::atomic<int> s_processorId{0};
} // namespace

void TestProcess::setProcessorId(int processorId)
{
    s_processorId = processorId;
}

int TestProcess::processorId()
{
    return s_processorId;
}

TestProcess::TestProcess(QObject *parent, TestController *controller) : TestCase(parent, controller) {}

bool TestProcess::checkPreconditions()
{
    logPreconditionsStart();
    logPreconditionsEnd();
    return true;
}

void TestProcess::run()
{
    TestCase::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();
    MeasurementController *measurements = controller()->measurementController();
    ProcessorController *processors = controller()->processorController();
    if (!measurements || !processors) {
        PartFailed();
        return;
    }
    for (int round = 0; round < Rounds; ++round) {
        for (Measurement *m : measurements->getMeasurements()) {
            // The same measurement comes up again in every round. Connecting it only once keeps
            // each completion from being logged several times.
            if (!m_watched.contains(m)) {
                m_watched.insert(m);
                connect(m, &Measurement::signalProcessingComplete, this,
                        &TestProcess::checkSignalProcessingSuccess);
            }
            ++m_started;
            // The call returns nothing that is used here, so a start is recognised by the current
            // processor changing. If it is null or the same as before, the request counts as
            // failed.
            Processor *before = processors->currentProcessor();
            processors->processMeasurementQml(m, ushort(processorId()), false, true, QString());
            Processor *processor = processors->currentProcessor();
            if (!processor || processor == before) {
                // Refused before any processing began: no end will be announced for it.
                ++m_failed;
                log(QStringLiteral("Processing could not be started for measurement: ") + m->getLabelText());
                newline();
                continue;
            }
            if (processor->isIdle()) {
                // It ended inside the call (nothing to run): its end was announced before this test
                // could listen.
                countEnd(processor);
                continue;
            }
            m_running.insert(processor);
            connect(processor, &Processor::AllProcessingsDone, this, &TestProcess::processingEnded);
        }
    }
    if (m_started == 0) {
        log(QStringLiteral("No stored measurement: nothing to process."));
        newline();
    }
    // Every processing may have ended (or been refused) already.
    if (m_started == m_succeeded + m_failed)
        checkResult();
}

void TestProcess::checkSignalProcessingSuccess(Measurement *measurement)
{
    qDebug().noquote() << "Measurement processed: " + (measurement ? measurement->getLabelText() : QString());
}

void TestProcess::processingEnded(Processor *processor)
{
    // Only a processor still in the set is counted, so a repeated end signal cannot be counted
    // twice.
    if (!m_running.remove(processor))
        return;
    countEnd(processor);
    checkResult();
}

void TestProcess::countEnd(Processor *processor)
{
    if (processor->isAborted())
        ++m_failed;
    else
        ++m_succeeded;
}

void TestProcess::checkResult()
{
    newline();
    log(QStringLiteral("=============================="));
    log(QStringLiteral("Signal Processings Started: ") + QString::number(m_started));
    log(QStringLiteral("Signal Processings Suceeded: ") + QString::number(m_succeeded));
    log(QStringLiteral("Signal Processings Failed: ") + QString::number(m_failed));
    // The totals are logged after every end, but the verdict waits for the last one: with three
    // measurements 30 are started, and 27 successes and 2 failures still leave one open.
    if (m_started != m_succeeded + m_failed)
        return;
    setResult(m_failed != 0 ? RESULT_FAIL : RESULT_PASS);
    testEnd();
}
