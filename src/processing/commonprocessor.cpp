/*
 * Runs the processing stage chosen by the "ProcessorId" attribute, under a mutex, and announces
 * the end by a signal. Most ids run their operations device by device, while the comparison of two
 * sensors needs a pair. Operations fetch input tracks and write output tracks, so within a chain
 * the tracks of one step can feed the next. The small quaternion helpers serve both the angles
 * between sensors and the ideal sphere.
 */
#include "commonprocessor.h"

#include "korvanfactory.h"
#include "logcategories.h"
#include "measurement.h"
#include "savetally.h"
#include "track.h"
#include "tracklist.h"
#include "trackwindows.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace TrackWindows;

namespace {

QString serialHex(quint64 value)
{
    return QString::number(value, 16);
}

// The scalar part w comes first, and the track samples are read in the same order.
struct QuatF
{
    float w, x, y, z;
};

// The order of the factors matters: as a rotation, the product applies b first and then a.
QuatF multiply(const QuatF &a, const QuatF &b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Conjugate divided by the squared length, so it also inverts a quaternion that is not of unit
// length. An all-zero one gives NaN.
QuatF inverse(const QuatF &q)
{
    const float lengthSquared = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    return {q.w / lengthSquared, -q.x / lengthSquared, -q.y / lengthSquared, -q.z / lengthSquared};
}

// The axis must have unit length. A quaternion holds half the angle, hence 360 instead of 180: 90
// degrees become about 0.785 radians.
QuatF axisRotation(float degrees, float ax, float ay, float az)
{
    const float half = float(degrees * M_PI / 360.0);
    const float s = std::sin(half);
    return {std::cos(half), ax * s, ay * s, az * s};
}

// Pitch about x, yaw about y, roll about z, in degrees; roll applied first, then pitch, then yaw.
QuatF fromEulerAngles(float pitch, float yaw, float roll)
{
    return multiply(multiply(axisRotation(yaw, 0, 1, 0), axisRotation(pitch, 1, 0, 0)),
                    axisRotation(roll, 0, 0, 1));
}

// Computes q * v * conjugate(q). The conjugate equals the inverse just for a unit quaternion, so
// any other length would also scale the vector.
void rotate(const QuatF &q, float vx, float vy, float vz, float *out)
{
    const QuatF v{0.0f, vx, vy, vz};
    const QuatF r = multiply(multiply(q, v), QuatF{q.w, -q.x, -q.y, -q.z});
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

} // namespace

CommonProcessor::CommonProcessor(QObject *parent) : MatlabProcessor(parent) {}

CommonProcessor::~CommonProcessor()
{
    qDebug() << " Destroy common Processor";
}

void CommonProcessor::startProcessing()
{
    qCDebug(lcProcessing) << "Try to lock Common processor";
    {
        // Held for loading and for the whole stage, but released before the signal below. A slot
        // called directly by that signal can therefore start a run that takes this mutex.
        std::lock_guard<std::mutex> locker(runMutex());
        qCDebug(lcProcessing) << "Locked Common processor";
        Measurement *m = measurement();
        if (m && !isLiveMode())
            m->loadMeasurementDataFromDisk();
        const quint64 id = getAttribute(QStringLiteral("ProcessorId")).toULongLong();
        const QList<quint64> devices = getDevicesToProcess();
        // The order of the list matters here: the first device is the reference and the second is
        // measured against it. Further devices are ignored.
        if (id == 2314) {
            if (devices.size() >= 2)
                anglesBetweenSensors(devices.at(0), devices.at(1));
            else
                qDebug() << " Not all Tracks found for anglesBetweenSensors!";
        } else if (id == 2320) {
            for (quint64 serial : devices)
                calculateGCT(serial);
        } else {
            for (quint64 serial : devices)
                runStageForDevice(id, serial);
        }
    }
    qCDebug(lcProcessing) << "Unlocked Common processor";
    emit AllProcessingsDone(this);
}

// The order inside a case is the order of execution. Stage 2305 calibrates before it compensates,
// while 2306 and 2310 start at the compensation. An unknown id does nothing, yet startProcessing
// still emits its signal.
void CommonProcessor::runStageForDevice(quint64 id, quint64 serial)
{
    switch (id) {
    case 2305:
        magnetoMeterCalibration(serial);
        magnetoMeterCompensationDynamic(serial);
        generateIdealMagnetoSphere(serial);
        break;
    case 2306:
        magnetoMeterCompensationDynamic(serial);
        generateIdealMagnetoSphere(serial);
        break;
    case 2307:
        calcVecMagMagnetometer(serial);
        break;
    case 2308:
        calcAccEarthReference(serial);
        break;
    case 2309:
        calcMagEarthReference(serial);
        break;
    case 2310:
        magnetoMeterCompensationDynamic(serial);
        generateIdealMagnetoSphere(serial);
        calcVecMagMagnetometer(serial);
        calcMagEarthReference(serial);
        calcAccEarthReference(serial);
        calcMagEarthAngle(serial, nullptr);
        break;
    case 2311:
        countTagTypes(serial);
        break;
    case 2312:
        calculateSpeedDeca(serial);
        break;
    case 2313:
        detectSprints(serial);
        break;
    case 2330:
        calcGyroCompensated(serial);
        break;
    default:
        break;
    }
}

bool CommonProcessor::anglesBetweenSensors(quint64 serialA, quint64 serialB)
{
    const QString caller = QStringLiteral("bool CommonProcessor::anglesBetweenSensors(quint64, quint64)");
    bool ok = true;
    const TrackMap inA = getInputTracks(serialA, {Track::DSP_QUAT_MADGWICK}, caller, &ok);
    const TrackMap inB = getInputTracks(serialB, {Track::DSP_QUAT_MADGWICK}, caller, &ok);
    if (!ok || inA.isEmpty() || inB.isEmpty()) {
        qDebug() << " Not all Tracks found for anglesBetweenSensors!";
        return false;
    }
    const QList<int> outputIds = {Track::DSP_GONIO_PITCH, Track::DSP_GONIO_YAW, Track::DSP_GONIO_ROLL};
    const TrackMap outA = addOutputTracks(serialA, outputIds, caller, &ok);
    const TrackMap outB = addOutputTracks(serialB, outputIds, caller, &ok);
    clearOutputTracks(outA);
    clearOutputTracks(outB);
    Track *quatA = inA.first();
    Track *quatB = inB.first();
    // The windows come from A's track and the same limits are applied to B, so samples of B
    // outside them are not looked at.
    for (const auto &window : chunkWindows(quatA)) {
        const auto a = quatA->getVectorSamplePairs(window.first, window.second);
        const auto b = quatB->getVectorSamplePairs(window.first, window.second);
        // Orientations are compared at the same instant: pairs are matched by sample number.
        int j = 0;
        // Both lists must ascend by sample number, since j never moves back. With A at 1, 2, 4 and
        // B at 2, 3, 4, number 1 finds no partner, 2 matches, and 4 matches after 3 is passed
        // over.
        for (int i = 0; i < a.first.size(); ++i) {
            const quint32 number = a.first.at(i);
            while (j < b.first.size() && b.first.at(j) < number)
                ++j;
            if (j >= b.first.size())
                break;
            if (b.first.at(j) != number)
                continue;
            const QList<double> &va = a.second.at(i);
            const QList<double> &vb = b.second.at(j);
            // A quaternion needs four components; a shorter sample is left out of the angles.
            if (va.size() < 4 || vb.size() < 4)
                continue;
            const QuatF qa{float(va[0]), float(va[1]), float(va[2]), float(va[3])};
            const QuatF qb{float(vb[0]), float(vb[1]), float(vb[2]), float(vb[3])};
            // This is the rotation that leads from A to B, since r * qa gives qb again.
            QuatF r = multiply(qb, inverse(qa));
            // The matrix entries below hold for unit quaternions, so the length is brought back to
            // 1 first.
            const float length = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
            r = {r.w / length, r.x / length, r.y / length, r.z / length};
            // Just the five rotation matrix entries that the angles need. For r = (0.7071, 0.7071,
            // 0, 0), r21 is 1 and r22 is 0, so pitch is pi/2 while yaw and roll are 0. The angles
            // are stored in radians.
            const float r00 = 1.0f - 2.0f * (r.y * r.y + r.z * r.z);
            const float r10 = 2.0f * (r.x * r.y + r.z * r.w);
            const float r20 = 2.0f * (r.x * r.z - r.y * r.w);
            const float r21 = 2.0f * (r.y * r.z + r.x * r.w);
            const float r22 = 1.0f - 2.0f * (r.x * r.x + r.y * r.y);
            const double pitch = std::atan2(double(r21), double(r22));
            // Rounding can push the entry just past +-1, where asin has no value.
            const double yaw = std::asin(std::clamp(-double(r20), -1.0, 1.0));
            const double roll = std::atan2(double(r10), double(r00));
            for (const TrackMap *out : {&outA, &outB}) {
                out->value(Track::DSP_GONIO_PITCH)->addScalarSample(number, pitch);
                out->value(Track::DSP_GONIO_YAW)->addScalarSample(number, yaw);
                out->value(Track::DSP_GONIO_ROLL)->addScalarSample(number, roll);
            }
        }
    }
    // Kept in a variable so that B's tracks are finished even when A's could not be saved.
    const bool savedA = finishOutputTracks(outA);
    return finishOutputTracks(outB) && savedA;
}

bool CommonProcessor::calcGyroCompensated(quint64 serial)
{
    const QString caller = QStringLiteral("bool CommonProcessor::calcGyroCompensated(quint64)");
    bool ok = true;
    const QList<int> outIds = {Track::DSP_GYR_X_COMP, Track::DSP_GYR_Y_COMP, Track::DSP_GYR_Z_COMP};
    const QList<int> inIds = {Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW};
    const TrackMap outputs = addOutputTracks(serial, outIds, caller, &ok);
    qCDebug(lcDsp) << "Created outputtracks: " << ok;
    // The flag is reused, so it is reset: from here on it speaks for the inputs alone.
    ok = true;
    const TrackMap inputs = getInputTracks(serial, inIds, caller, &ok);
    if (!ok) {
        qCDebug(lcDsp) << " not all input tracks found for calcGonioMetry, aborting ";
        return false;
    }
    // Comes after the input check, so an aborted run does not reach the clearing.
    clearOutputTracks(outputs);
    double offsets[3];
    // The mean over these samples is the sensor's zero offset as long as the device was at rest
    // during them.
    for (int i = 0; i < 3; ++i)
        offsets[i] = calcAverage(inputs.value(inIds.at(i)), 0, 5000);
    bool saved = true;
    // The copy stands before "&& saved", so the remaining axes are still written after one has
    // failed.
    for (int i = 0; i < 3; ++i)
        saved =
            copyTrackWithOffset(inputs.value(inIds.at(i)), outputs.value(outIds.at(i)), -offsets[i]) && saved;
    return saved;
}

bool CommonProcessor::copyTrackWithOffset(Track *input, Track *output, double offset)
{
    output->clearSamples();
    {
        // The block ends the writer's lifetime before the track is saved and released, so it
        // cannot touch the track afterwards.
        ScalarWriter writer(output);
        for (const auto &window : chunkWindows(input)) {
            const ScalarWindow data = readScalars(input, window.first, window.second);
            for (size_t i = 0; i < data.numbers.size(); ++i)
                writer.add(data.numbers[i], data.values[i] + offset);
        }
    }
    return SaveTally::note(output->saveAndReleaseAll());
}

void CommonProcessor::generateIdealMagnetoSphere(quint64 serial)
{
    qCDebug(lcDsp) << " Start generateIdealMagnetoSphere for device: " << serialHex(serial);
    Track *x = replaceTrack(serial, Track::MAG_X_IDEAL);
    Track *y = replaceTrack(serial, Track::MAG_Y_IDEAL);
    Track *z = replaceTrack(serial, Track::MAG_Z_IDEAL);
    // One missing track ends the method before a sample is written to the other two.
    if (!x || !y || !z)
        return;
    quint32 n = 0;
    // Twenty steps of 18 degrees make a full turn in each angle, and a further step would repeat
    // the first.
    for (int j = 0; j < 20; ++j) {
        for (int k = 0; k < 20; ++k) {
            ++n;
            float v[3];
            // Roll k turns (20, 0, 0) within the xy plane, then pitch j turns the result about x.
            // With j = 5 and k = 5, both 90 degrees, sample 106 lies at about (0, 0, 20). For k =
            // 0 the point stays at (20, 0, 0) whatever j is.
            rotate(fromEulerAngles(18.0f * j, 0.0f, 18.0f * k), 20.0f, 0.0f, 0.0f, v);
            x->addScalarSample(n, double(v[0]));
            y->addScalarSample(n, double(v[1]));
            z->addScalarSample(n, double(v[2]));
        }
    }
    SaveTally::note(x->saveAndReleaseAll());
    SaveTally::note(y->saveAndReleaseAll());
    SaveTally::note(z->saveAndReleaseAll());
    qCDebug(lcDsp) << " Done generateIdealMagnetoSphere for device: " << serialHex(serial);
}
