#include "quaternionprocessor.h"

#include "commonprocessor.h"
#include "logcategories.h"
#include "measurement.h"
#include "savetally.h"
#include "track.h"
#include "trackwindows.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The devices deliver the compensated gyroscope in a unit that becomes rad/s when divided by 60; this
// is deliberately not 180/pi.
constexpr double kGyroDivisor = 60.0;

constexpr int kInputCount = 9;
const std::array<int, kInputCount> kInputIds = {
    Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
    Track::DSP_GYR_X_COMP,    Track::DSP_GYR_Y_COMP,    Track::DSP_GYR_Z_COMP,
    Track::MAG_X_COMP,        Track::MAG_Y_COMP,        Track::MAG_Z_COMP};

// Walks one input track's samples of a window alongside the accelerometer's sample numbers, holding the
// latest value at or before the number asked for (the value before the window when the window starts
// without one).
struct HeldInput
{
    TrackWindows::ScalarWindow window;
    size_t next = 0;
    double value = 0.0;

    void load(Track *track, quint32 first, quint32 last)
    {
        window.numbers.clear();
        window.values.clear();
        next = 0;
        // Into the same window each time: its buffers stay allocated and warm across windows.
        if (track)
            TrackWindows::readScalarsInto(track, first, last, window);
    }
    double at(quint32 number)
    {
        while (next < window.numbers.size() && window.numbers[next] <= number)
            value = window.values[next++];
        return value;
    }
};

} // namespace

QuaternionProcessor::QuaternionProcessor(QObject *parent) : Processor(4, parent) {}

void QuaternionProcessor::startProcessing()
{
    Measurement *m = measurement();
    if (!m)
        return;
    CommonProcessor gyroCompensation;
    CommonProcessor magnetometerCompensation;
    gyroCompensation.addMeasurement(m);
    magnetometerCompensation.addMeasurement(m);
    gyroCompensation.setAttribute(QStringLiteral("ProcessorId"), 2330);
    magnetometerCompensation.setAttribute(QStringLiteral("ProcessorId"), 2306);
    for (quint64 serial : m->getDeviceSerials()) {
        if (isAborted())
            break;
        gyroCompensation.setAttribute(QStringLiteral("deviceSerial"), serial);
        gyroCompensation.startProcessing();
        magnetometerCompensation.setAttribute(QStringLiteral("deviceSerial"), serial);
        magnetometerCompensation.startProcessing();
        calcQuaternions(serial);
    }
}

bool QuaternionProcessor::calcQuaternions(quint64 serial)
{
    Measurement *m = measurement();
    if (!m)
        return false;
    const QList<quint16> required = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW,
                                     Track::MPU9250_ACC_Z_RAW, Track::MPU9250_GYR_X_RAW,
                                     Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW};
    if (!std::all_of(required.cbegin(), required.cend(),
                     [this, serial](quint16 id) { return findTrack(serial, id); })) {
        qDebug() << "ERROR in QuaternionProcessor: Not all required input tracks available, exiting...";
        return false;
    }
    const int algo = getAttribute(QStringLiteral("quatAlgo")).toInt();
    if (algo != QUAT_MADGWICK && algo != QUAT_MAHONY) {
        qDebug() << "ERROR in QuaternionProcessor: No quaternion algo chosen, exiting...";
        return false;
    }
    Track *output =
        replaceTrack(serial, algo == QUAT_MADGWICK ? Track::DSP_QUAT_MADGWICK : Track::DSP_QUAT_MAHONY);
    if (!output)
        return false;

    std::array<Track *, kInputCount> inputs{};
    for (int i = 0; i < kInputCount; ++i)
        inputs[size_t(i)] = findTrack(serial, kInputIds[size_t(i)]);
    // The compensation makes its three tracks together; without all three the filter runs without field.
    const bool withMagnetometer = inputs[6] && inputs[7] && inputs[8];
    if (!withMagnetometer)
        inputs[6] = inputs[7] = inputs[8] = nullptr;

    Track *accX = inputs[0];
    const quint16 downSampling = accX->getDownSampling();
    const int rate = m->getSamplingRate() / (downSampling == 0 ? 1 : downSampling);
    // Each device starts from rest with a fresh integral: a device's drift says nothing about the next.
    m_filter.reset();
    m_filter.sampleFrequency = double(rate);

    // Chunk reads and saves build their paths from the data folder: looked up once for the walk.
    TrackWindows::DataRootPin pin{output};
    for (Track *input : inputs)
        pin.add(input);

    std::array<HeldInput, kInputCount> held;
    TrackWindows::VectorWriter writer(output, 4);
    bool havePrevious = false;
    quint32 previous = 0;
    // The inputs held at the sample being filtered; a gap is filled with those of the sample before it.
    double v[kInputCount] = {};
    auto step = [&](quint32 number) {
        const double gx = v[3] / kGyroDivisor;
        const double gy = v[4] / kGyroDivisor;
        const double gz = v[5] / kGyroDivisor;
        if (algo == QUAT_MADGWICK)
            m_filter.madgwickUpdate(gx, gy, gz, v[0], v[1], v[2], v[6], v[7], v[8]);
        else
            m_filter.mahonyUpdate(gx, gy, gz, v[0], v[1], v[2], v[6], v[7], v[8]);
        writer.add(number, {m_filter.q0, m_filter.q1, -m_filter.q2, -m_filter.q3});
    };
    // Without walking, the inputs stay those of the sample before the gap (none holds a sample there).
    auto fillGapBefore = [&](quint32 number, bool walk) {
        if (havePrevious && number > previous + 1 && number - previous - 1 <= kMaxGapFill) {
            for (quint32 gap = previous + 1; gap < number; ++gap) {
                for (int i = 0; i < kInputCount && walk; ++i)
                    v[i] = held[size_t(i)].at(gap);
                step(gap);
            }
        }
    };
    bool firstWindow = true;
    quint32 previousEnd = 0;
    for (const auto &window : TrackWindows::chunkWindows(accX)) {
        if (isAborted())
            break;
        // From the end of the window before on: input samples between two accelerometer chunks belong
        // to the gap steps there.
        const quint32 from = !firstWindow && previousEnd < window.first ? previousEnd + 1 : window.first;
        firstWindow = false;
        previousEnd = window.second;
        for (int i = 0; i < kInputCount; ++i)
            held[size_t(i)].load(inputs[size_t(i)], from, window.second);
        const std::vector<quint32> &numbers = held[0].window.numbers;
        // The inputs of one sensor normally hold the same sample numbers: then each input's value at a
        // number is the one at the same index, and no input needs its own walk.
        bool aligned = true;
        for (int i = 1; i < kInputCount && aligned; ++i)
            aligned = !inputs[size_t(i)] || held[size_t(i)].window.numbers == numbers;
        if (aligned) {
            const double *columns[kInputCount] = {};
            for (int i = 0; i < kInputCount; ++i)
                columns[i] = inputs[size_t(i)] ? held[size_t(i)].window.values.data() : nullptr;
            for (size_t j = 0; j < numbers.size(); ++j) {
                const quint32 number = numbers[j];
                fillGapBefore(number, false);
                for (int i = 0; i < kInputCount; ++i) {
                    if (columns[i])
                        v[i] = columns[i][j];
                }
                step(number);
                previous = number;
                havePrevious = true;
            }
            // The next window may start with a gap or need the walk: it holds on from here.
            for (int i = 0; i < kInputCount; ++i) {
                held[size_t(i)].value = v[i];
                held[size_t(i)].next = held[size_t(i)].window.numbers.size();
            }
            continue;
        }
        for (quint32 number : numbers) {
            fillGapBefore(number, true);
            for (int i = 0; i < kInputCount; ++i)
                v[i] = held[size_t(i)].at(number);
            step(number);
            previous = number;
            havePrevious = true;
        }
    }
    writer.flush();
    return SaveTally::note(output->saveAndReleaseAll());
}
