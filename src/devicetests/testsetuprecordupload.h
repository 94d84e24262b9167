#pragma once

#include "appcontroller.h"
#include "testcase.h"

#include <QList>
#include <QMetaObject>

// Sets every connected device up with the parameters of its settings file,
// records for the given time, stops, uploads the recording of every device
// and checks each track's number of samples against recording time and
// sampling frequency.
class TestSetupRecordUpload : public TestCase
{
    Q_OBJECT
public:
    // Room for the set-up, the stop and the uploads beyond the record time.
    static constexpr int TimeoutMarginMs = 10 * 60 * 1000;

    TestSetupRecordUpload(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcSetupRecordUpload; }
    int timeoutMs() const override;

    int recordTime() const { return m_recordTime; }
    int secondsTolerance() const { return m_secondsTolerance; }
    int samplingFrequency() const { return m_samplingFrequency; }
    int downSampleMagneto() const { return m_downSampleMagneto; }
    int downSamplePressure() const { return m_downSamplePressure; }
    int completeTracks() const { return m_completeTracks; }
    int incompleteTracks() const { return m_incompleteTracks; }

    // The expected number of samples of a track type and its tolerance.
    struct Expectation
    {
        int expected;
        int tolerance;
    };
    Expectation expectationFor(quint16 trackType) const;
    // What the messages of the run did so far: those of the set-up, record and upload controllers
    // since the test started.
    AppController::MessageFigures runFigures() const;

public slots:
    void checkResult(quint64 DeviceSerial);
    void Part2();
    void Part3();
    void rememberLastMeasurement(quint64 measurementId);
    void Part4(quint64 devSer);
    void Part5(quint64 DeviceSerial, quint64 MeasurementId);

private slots:
    void uploadAborted(quint64 deviceSerial, quint64 measurementId);
    void uploadsFinished(int outcome, const QString &report);

private:
    void checkSamples(quint64 deviceSerial, quint64 measurementId);

    quint64 m_measurementId = 0;
    int m_completeTracks = 0;
    int m_incompleteTracks = 0;
    int m_recordTime = 120;
    int m_secondsTolerance = 6;
    int m_samplingFrequency = 1000;
    int m_downSampleMagneto = 5;
    int m_downSamplePressure = 100;
    // Devices whose upload has not been checked yet.
    QList<quint64> m_pendingUploads;
    QMetaObject::Connection m_stopped;
    AppController::MessageFigures m_figuresAtStart;
};
