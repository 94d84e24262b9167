/*
 * Reads recorded samples through a track lease and puts them into Qt chart series for line,
 * scatter, pie and bar plots. A line, scatter or pie request leases its tracks in the calling
 * thread, reads them there or in a pool worker, and then hands the result over to this object's
 * thread, where the series is changed. Such a request ends in finish(), which deletes the
 * parameter object and lowers the pending count that the destructor waits on. Line requests also
 * carry a sequence number per series, so a slow older result cannot overwrite a newer one. Bar
 * sets take a shorter way: they are read and refilled directly in the calling thread.
 */
#include "plotterbackend.h"

#include "plottercatalogue.h"

#include "measurement.h"
#include "measurementcontroller.h"
#include "plotlinebuilder.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QQmlEngine>
#include <QThreadPool>
#include <QtCharts/QBarSet>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QXYSeries>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDataVisualization/QScatter3DSeries>
#include <QtDataVisualization/QScatterDataProxy>

#include <algorithm>
#include <mutex>
#include <vector>

using namespace QtCharts;
using namespace QtDataVisualization;

namespace {

// The largest quint32. It serves as the open upper end of whole-track reads, as the clamp for
// window bounds and as the limit handed to the neighbour searches.
const quint32 kAllSamples = 0xFFFFFFFFu;

// Plain lower-case digits without prefix or padding, so 255 gives "ff".
QString hexText(quint64 value)
{
    return QString::number(value, 16);
}

// The window of a line or pie request: the given bounds, or the whole track when both are 0.
void windowOf(const PlotterBackendParameters *params, Track *track, qint64 *left, qint64 *right)
{
    // One bound other than 0 is enough to take both as given: 0 and 500 is a real window. The pair
    // 0 and 0 therefore cannot ask for sample 0 alone. The bounds are passed on unclamped, so left
    // may be negative.
    if (params->rangeLeft() != 0 || params->rangeRight() != 0) {
        *left = params->rangeLeft();
        *right = params->rangeRight();
    } else {
        *left = track->getMinSampleNumber();
        *right = track->getMaxSampleNumber();
    }
}

} // namespace

// The controller may be null: the lookups check it and then report the measurement as not found.
PlotterBackend::PlotterBackend(MeasurementController *measurementController, QObject *parent)
    : QObject(parent), m_measurementController(measurementController)
{
    qRegisterMetaType<QAbstractSeries *>("QAbstractSeries *");
    qRegisterMetaType<QAbstractAxis *>("QAbstractAxis *");
    registerQmlTypes();
}

// Must run in the thread this object lives in, because sendPostedEvents() may only deliver events
// for objects of the current thread.
PlotterBackend::~PlotterBackend()
{
    // Pool workers hand their results to this object: let them finish first.
    while (m_pending.loadAcquire() > 0) {
        // The wait is cut into 50 ms slices because workers alone cannot bring the count to 0:
        // their last step is a call queued to this object.
        QThreadPool::globalInstance()->waitForDone(50);
        // Delivers those queued calls by hand, as no event loop does it while the destructor runs.
        // They reach finish(), which lowers the count; without this line the loop would not end.
        QCoreApplication::sendPostedEvents(this);
    }
}

void PlotterBackend::registerQmlTypes()
{
    static std::once_flag once;
    // QML registration is global to the process, so further instances must not repeat it.
    std::call_once(once, [] {
        // Makes the resource known even when it is linked in from a static library, where it is
        // not registered by itself.
        Q_INIT_RESOURCE(plotter_qml);
        qRegisterMetaType<PlotterBackendParameters>("PlotterBackendParameters");
        qRegisterMetaType<PlotterBackendParameters *>("PlotterBackendParameters*");
        const QString enumOnly = QStringLiteral("enumeration values only");
        qmlRegisterUncreatableType<PlotterBackend>("PlotterTypes", 1, 0, "PlotterTypes", enumOnly);
        qmlRegisterUncreatableType<PlotterBackend>("PlottersEnum", 1, 0, "AvailablePlotters", enumOnly);
        qmlRegisterType<PlotterBackendParameters>("PlotterBackendParameters", 1, 0, "BackendParams");
        qmlRegisterType<PlotterCatalogue>("PlotterCatalogue", 1, 0, "PlotterCatalogue");
    });
}

// Hands out an object without a parent. The update it is passed to consumes it: finish() deletes
// it, so a caller takes a new one for each request and does not reuse it.
PlotterBackendParameters *PlotterBackend::getParams()
{
    auto *params = new PlotterBackendParameters;
    // Without this the QML engine could garbage-collect the object while a pool worker still reads
    // it.
    QQmlEngine::setObjectOwnership(params, QQmlEngine::CppOwnership);
    return params;
}

// ------------------------------------------------------------------ common steps

bool PlotterBackend::checkParams(PlotterBackendParameters *params) const
{
    // Only a coarse test shared by the request kinds: one track id of the four and one kind of
    // series are enough. The run functions check for the id or series they need themselves.
    if (params->trackId() == 0 && params->trackXId() == 0 && params->trackYId() == 0 &&
        params->trackZId() == 0) {
        qDebug() << "invalid track id, abort";
        return false;
    }
    if (params->deviceId() == 0) {
        qDebug() << "invalid device id, abort";
        return false;
    }
    if (params->series2D().isEmpty() && !params->seriesPie() && !params->series3D()) {
        qDebug() << "invalid series passed to plotterbackend update, abort";
        return false;
    }
    return true;
}

Measurement *PlotterBackend::findMeasurement(quint64 id) const
{
    Measurement *measurement =
        m_measurementController ? m_measurementController->getMeasurement(id) : nullptr;
    if (!measurement)
        qDebug().noquote() << "Measurement " + hexText(id) + " not found in plotter backend, abort.";
    return measurement;
}

// Ends a request without touching its series. From a worker the call is queued, from this object's
// own thread it runs at once. Either way params is given up here and must not be used afterwards.
void PlotterBackend::dispose(PlotterBackendParameters *params)
{
    QMetaObject::invokeMethod(this, [this, params] { finish(params); });
}

// Gathers in the calling thread what a worker needs from the measurement, so that the worker does
// not go back to the Measurement object. Null stands for no device id or no such measurement, and
// the run functions then end the request.
PlotterBackend::SourcePtr PlotterBackend::sourceFor(const PlotterBackendParameters *params) const
{
    // Serial 0 would lease every device of the measurement.
    if (params->deviceId() == 0)
        return nullptr;
    Measurement *measurement = findMeasurement(params->measurementId());
    if (!measurement)
        return nullptr;
    // Shared, so that the copy captured by the worker keeps the lease alive after the calling
    // function has returned.
    auto source = std::make_shared<Source>();
    source->lease = measurement->leaseTracks(params->deviceId());
    source->startMs = measurement->getStartTime().toMSecsSinceEpoch();
    source->rate = measurement->getSamplingRate();
    return source;
}

// Counts the request and checks it. When it returns false the request has already been disposed
// of, so the caller just returns; a second dispose would lower the count twice. The scatter and
// pie paths use it, while line requests are counted by their entry functions.
bool PlotterBackend::beginRequest(PlotterBackendParameters *params, bool hasTargetSeries,
                                  const SourcePtr &source)
{
    m_pending.fetchAndAddAcquire(1);
    if (!checkParams(params)) {
        dispose(params);
        return false;
    }
    if (!hasTargetSeries) {
        qDebug() << "invalid series passed to plotterbackend update, abort";
        dispose(params);
        return false;
    }
    if (!source)
        dispose(params);
    return bool(source);
}

// Called once per counted request, in this object's thread. It balances the increment made when
// the request began.
void PlotterBackend::finish(PlotterBackendParameters *params)
{
    // Requests belong to the thread that made them: delete them there.
    params->deleteLater();
    m_pending.fetchAndSubAcquire(1);
    emit requestDone();
}

void PlotterBackend::updateXYParallel(PlotterBackendParameters *params)
{
    if (!params)
        return;
    // Counted before the job is queued, so the destructor also waits for a job that no worker has
    // picked up yet.
    m_pending.fetchAndAddAcquire(1);
    // Stamped here and not in the worker: the order of the calls decides which request is the
    // newest, whatever order the pool runs them in.
    const QVector<LineTarget> targets = stampLineTargets(params);
    const SourcePtr source = sourceFor(params);
    QtConcurrent::run([this, params, targets, source] { runLine(params, targets, source); });
}

void PlotterBackend::updateXYZParallel(PlotterBackendParameters *params)
{
    if (!params)
        return;
    // This count covers the worker itself, the one in beginRequest() covers the request. The
    // result may be finished in this object's thread while the worker is still on its way out of
    // runXYZ(), and the second count keeps the destructor waiting until it has left.
    m_pending.fetchAndAddAcquire(1);
    const SourcePtr source = sourceFor(params);
    QtConcurrent::run([this, params, source] {
        runXYZ(params, source);
        m_pending.fetchAndSubAcquire(1);
    });
}

void PlotterBackend::updatePieSeriesParallel(PlotterBackendParameters *params)
{
    if (!params)
        return;
    // Counted twice for the same reason as the scatter request: once for the worker, once for the
    // request.
    m_pending.fetchAndAddAcquire(1);
    const SourcePtr source = sourceFor(params);
    QtConcurrent::run([this, params, source] {
        runPie(params, source);
        m_pending.fetchAndSubAcquire(1);
    });
}

// ------------------------------------------------------------------ line requests

QVector<PlotterBackend::LineTarget> PlotterBackend::stampLineTargets(PlotterBackendParameters *params)
{
    QVector<LineTarget> targets;
    // Guards the counter and the map, which applyLine() reads as well.
    QMutexLocker locker(&m_sequenceMutex);
    for (const QVariant &entry : params->series2D()) {
        QObject *series = entry.value<QObject *>();
        if (!series) {
            // An empty target stands in for an entry that holds no object; applyLine() skips it.
            targets.append(LineTarget());
            continue;
        }
        // One counter serves all series, since stamps are only compared for equality. If request A
        // stamps a series with 7 and request B then stamps it with 8, A's result finds 8 in the
        // map and is dropped, even when it arrives last.
        const quint64 sequence = ++m_lineSequence;
        if (!m_latestSequence.contains(series))
            connect(series, &QObject::destroyed, this, [this, series] {
                // Forgetting a destroyed series keeps dead pointers out of the map. It also
                // matters when a new series gets the same address: a leftover entry would make it
                // look known, and its own destroyed signal would not be connected.
                QMutexLocker forget(&m_sequenceMutex);
                m_latestSequence.remove(series);
            });
        m_latestSequence.insert(series, sequence);
        targets.append(LineTarget{QPointer<QObject>(series), sequence});
    }
    return targets;
}

void PlotterBackend::updateXY(PlotterBackendParameters *params)
{
    // runLine() does not count the request itself, unlike runXYZ() and runPie(), so it is done
    // here.
    m_pending.fetchAndAddAcquire(1);
    runLine(params, stampLineTargets(params), sourceFor(params));
}

// Runs in the caller's thread or a pool worker. Each way out goes through done() or applyLine()
// exactly once, which keeps the pending count balanced.
void PlotterBackend::runLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets,
                             const SourcePtr &source)
{
    auto done = [this, params] { dispose(params); };
    // Tested apart from checkParams(), which would also accept a request that carries only an X, Y
    // or Z track id.
    if (params->trackId() == 0) {
        qDebug() << "invalid track id, abort";
        return done();
    }
    if (params->deviceId() == 0) {
        qDebug() << "invalid device id, abort";
        return done();
    }
    if (!checkParams(params))
        return done();
    if (params->series2D().isEmpty()) {
        qDebug() << "invalid series passed to plotterbackend update, abort";
        return done();
    }
    if (!source)
        return done();
    const quint64 serial = params->deviceId();
    const quint16 trackId = quint16(params->trackId());
    // Read under the lease: a release waits for it. Withdrawn (the tracks were unloaded or replaced
    // since the request was made), the series stay as they are.
    TrackLease::Read read = source->lease.read();
    TrackList *list = read ? read.list(serial) : nullptr;
    if (!list || !list->containsTrack(trackId))
        return done();
    Track *track = list->getTrack(trackId, false);
    if (!track) {
        qDebug().noquote() << " Track " + hexText(trackId) +
                                  " not found in tracklist in PlotterBackend update.";
        // The list knows the id but yields no track: here the series are emptied, whereas a list
        // without the id leaves them as they are.
        return applyLine(params, targets, {}, true);
    }

    qint64 left = 0, right = 0;
    windowOf(params, track, &left, &right);
    std::vector<quint32> numbers;
    std::vector<double> values;
    bool whole = true;
    // A reversed window or one entirely below 0 reads nothing and ends at the empty check below. A
    // window from -200 to 300 is read as 0 to 300, while left keeps its -200 for the plot's edge.
    if (left <= right && right >= 0) {
        const quint32 from = quint32(std::max<qint64>(left, 0));
        const quint32 to = quint32(std::min<qint64>(right, kAllSamples));
        track->requestData(from, to);
        whole = track->readScalarRange(from, to, numbers, values);
        track->releaseData(from, to);
    }
    // Released while it read, the read stopped short (its chunks refuse a reader told to stop): the
    // series stay as they are.
    if (numbers.empty() || (!whole && source->lease.isWithdrawn()))
        return done();

    PlotLineInput in;
    in.numbers = &numbers;
    in.values = &values;
    in.left = left;
    in.right = right;
    in.timeAxis = params->xAxisTimeFormat();
    in.startMs = source->startMs;
    in.rate = source->rate;
    in.gapCorrection = params->correctGapsAfterSecs() != 0;
    // Turns seconds into sample numbers: 2 seconds at a rate of 500 give 1000, so only a step of
    // more than 1000 samples counts as a pause.
    in.gapThreshold = params->correctGapsAfterSecs() * quint32(in.rate);
    in.gapValue = params->gapCorrectionValue();
    in.downsampling = params->downsamplingFactor();
    // The samples just outside the window, so the line runs on to the plot's edges.
    if (left > qint64(track->getMinSampleNumber())) {
        bool exact = false, inexact = false;
        quint32 found = 0;
        // The search starts at left - 1, which cannot wrap because left is above the track's first
        // number. With left at 1000 and samples 990 and 1003 around it, 999 is no exact hit and
        // the search backwards yields 990 as the previous number.
        const double value = track->getScalarSample(quint32(left - 1), &exact, &inexact, kAllSamples,
                                                    Track::SEARCH_BACKWARD, &found);
        if (exact || inexact) {
            in.hasPrevious = true;
            in.previousNumber = exact ? quint32(left - 1) : found;
            in.previousValue = value;
        }
    }
    if (right < qint64(track->getMaxSampleNumber())) {
        bool exact = false, inexact = false;
        quint32 found = 0;
        // The mirror image of the search above: right is below the track's last number here, so
        // right + 1 stays in range.
        const double value = track->getScalarSample(quint32(right + 1), &exact, &inexact, kAllSamples,
                                                    Track::SEARCH_FORWARD, &found);
        if (exact || inexact) {
            in.hasNext = true;
            in.nextNumber = exact ? quint32(right + 1) : found;
            in.nextValue = value;
        }
    }
    // The points are made from the copies: the read ends first, so a release waits no longer.
    read = TrackLease::Read();
    // From here on track and list must not be used, as the read that protected them has ended.
    applyLine(params, targets, PlotLineBuilder::build(in), false);
}

// Carries the points to this object's thread and changes the series there. With clear set the
// points are ignored and the series are emptied.
void PlotterBackend::applyLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets,
                               QVector<QPointF> points, bool clear)
{
    QMetaObject::invokeMethod(this, [this, params, targets, points = std::move(points), clear] {
        {
            // Taken before m_sequenceMutex; code that needs both must keep this order or risk a
            // deadlock. The pie and bar updates hold it too while they change their series.
            QMutexLocker locker(&m_mutex);
            for (const LineTarget &target : targets) {
                // Null when the series was destroyed while the request was under way.
                QObject *object = target.series.data();
                if (!object)
                    continue;
                {
                    // A newer request for this series is under way or applied: this result is stale.
                    QMutexLocker sequenceLocker(&m_sequenceMutex);
                    if (m_latestSequence.value(object) != target.sequence)
                        continue;
                }
                auto *series = qobject_cast<QXYSeries *>(object);
                if (!series) {
                    qDebug() << " invalid line series to update...";
                    continue;
                }
                // replace() swaps the whole content in one step, so the chart is not told about
                // each point.
                if (clear)
                    series->clear();
                else
                    series->replace(points);
            }
        }
        // Comes after m_mutex is released: a slot on requestDone may start another update at once,
        // and that takes the same mutex.
        finish(params);
    });
}

// ------------------------------------------------------------------ scatter requests

void PlotterBackend::updateXYZ(PlotterBackendParameters *params)
{
    runXYZ(params, sourceFor(params));
}

// Reads three tracks and joins them into points by sample number. The whole tracks are used; the
// window of the parameters plays no part.
void PlotterBackend::runXYZ(PlotterBackendParameters *params, const SourcePtr &source)
{
    QPointer<QScatter3DSeries> target(params->series3D());
    if (!beginRequest(params, !target.isNull(), source))
        return;
    const quint64 id = params->measurementId();
    const TrackLease::Read read = source->lease.read();
    TrackList *list = read ? read.list(params->deviceId()) : nullptr;
    const quint16 ids[3] = {quint16(params->trackXId()), quint16(params->trackYId()),
                            quint16(params->trackZId())};
    Track *tracks[3] = {nullptr, nullptr, nullptr};
    for (int axis = 0; list && axis < 3; ++axis)
        tracks[axis] = list->containsTrack(ids[axis]) ? list->getTrack(ids[axis], false) : nullptr;
    const bool complete = tracks[0] && tracks[1] && tracks[2];
    // Owned by this function until the posted call takes it over. There it goes to the proxy or is
    // deleted, so each path must do one or the other.
    auto *items = new QScatterDataArray;
    bool whole = true;
    if (complete) {
        std::vector<quint32> numbers[3];
        std::vector<double> values[3];
        for (int axis = 0; axis < 3 && whole; ++axis)
            whole = tracks[axis]->readScalarRange(0, kAllSamples, numbers[axis], values[axis]);
        // One point per sample number that all three tracks hold: a sample
        // missing in one track must not shift the others against it.
        size_t i[3] = {0, 0, 0};
        while (i[0] < numbers[0].size() && i[1] < numbers[1].size() && i[2] < numbers[2].size()) {
            // The largest of the three current numbers is the earliest one all tracks can still
            // share. With X at 1, 2, 3, Y at 2, 3 and Z at 2, 4, the first pass picks 2, moves X
            // up and adds a point. The next picks 4, X and Y run out, and the loop ends with one
            // point. This relies on ascending numbers.
            const quint32 n = std::max({numbers[0][i[0]], numbers[1][i[1]], numbers[2][i[2]]});
            bool aligned = true;
            for (int axis = 0; axis < 3; ++axis) {
                while (i[axis] < numbers[axis].size() && numbers[axis][i[axis]] < n)
                    ++i[axis];
                aligned = aligned && i[axis] < numbers[axis].size() && numbers[axis][i[axis]] == n;
            }
            // Going round again cannot hang: when the numbers differ, at least one index has moved
            // on in this pass.
            if (!aligned)
                continue;
            items->append(QScatterDataItem(
                QVector3D(float(values[0][i[0]]), float(values[1][i[1]]), float(values[2][i[2]]))));
            ++i[0];
            ++i[1];
            ++i[2];
        }
    }
    if (!whole && source->lease.isWithdrawn()) {
        // Released while it read, the read stopped short: the series stays as it is.
        delete items;
        return dispose(params);
    }
    QMetaObject::invokeMethod(this, [this, params, target, items, complete, id] {
        if (target) {
            // The old data go in any case, also when a track is missing.
            auto *proxy = new QScatterDataProxy;
            // The series takes ownership of the new proxy and deletes the one it had, and the old
            // points go with it.
            target->setDataProxy(proxy);
            if (complete && !items->isEmpty())
                proxy->resetArray(items);
            else
                delete items;
        } else {
            delete items;
        }
        if (!complete)
            qDebug().noquote() << "Measurement " + hexText(id) +
                                      " has not all required tracks for updateXYZ.";
        finish(params);
    });
}

// ------------------------------------------------------------------ pie requests

void PlotterBackend::updatePieSeries(PlotterBackendParameters *params)
{
    runPie(params, sourceFor(params));
}

// Turns each key and value of the map samples in the window into a slice of its own; a key that
// occurs in two samples gives two slices.
void PlotterBackend::runPie(PlotterBackendParameters *params, const SourcePtr &source)
{
    QPointer<QPieSeries> target(params->seriesPie());
    if (!beginRequest(params, !target.isNull(), source))
        return;
    const quint64 serial = params->deviceId();
    const quint16 trackId = quint16(params->trackId());
    const TrackLease::Read read = source->lease.read();
    TrackList *list = read ? read.list(serial) : nullptr;
    if (!list || !list->containsTrack(trackId)) {
        qDebug().noquote() << "Track " + hexText(trackId) + " not found from Device " + hexText(serial) +
                                  " in plotter backend, abort.";
        return dispose(params);
    }
    Track *track = list->getTrack(trackId, false);
    if (!track) {
        qDebug().noquote() << " Track " + hexText(trackId) +
                                  " not found in tracklist in PlotterBackend update.";
        // The slices are cleared in this object's thread, and the request still has to be finished
        // there. pieSeriesUpdateComplete is not emitted on this path.
        QMetaObject::invokeMethod(this, [this, params, target] {
            if (target) {
                QMutexLocker locker(&m_mutex);
                target->clear();
            }
            finish(params);
        });
        return;
    }
    qint64 left = 0, right = 0;
    windowOf(params, track, &left, &right);
    QList<QPair<QString, double>> slices;
    // A window that holds nothing leaves the slice list empty, and the pie is then cleared, while
    // a line series would keep its old points.
    if (left <= right && right >= 0) {
        const quint32 from = quint32(std::max<qint64>(left, 0));
        const quint32 to = quint32(std::min<qint64>(right, kAllSamples));
        track->requestData(from, to);
        const auto samples = track->getVariantMapSamplePairs(from, to);
        track->releaseData(from, to);
        for (const QVariantMap &map : samples.second)
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                slices.append({it.key(), it.value().toDouble()});
    }
    QMetaObject::invokeMethod(this, [this, params, target, slices] {
        if (target) {
            QMutexLocker locker(&m_mutex);
            // clear() deletes the old slices. Each new one is inserted at the front, so A, B, C
            // end up as C, B, A; the series owns them.
            target->clear();
            for (const auto &slice : slices)
                target->insert(0, new QPieSlice(slice.first, slice.second));
        }
        finish(params);
        // Announced only when the series still exists, and after requestDone.
        if (target)
            emit pieSeriesUpdateComplete();
    });
}

// ------------------------------------------------------------------ bar sets

void PlotterBackend::updateBarSet(QObject *obj, QString MeasurementIdStr, QString DeviceIdStr, ushort trackId)
{
    qDebug() << " update bar set " << obj << " Measurement: " << MeasurementIdStr
             << " Device: " << DeviceIdStr << " track: " << trackId;
    const quint64 measurementId = idFromHexString(MeasurementIdStr);
    const quint64 serial = idFromHexString(DeviceIdStr);
    if (serial == 0) {
        qDebug() << "invalid device id, abort";
        return;
    }
    auto *barSet = qobject_cast<QBarSet *>(obj);
    if (!barSet) {
        qDebug() << "invalid series passed to plotterbackend updateBarSet, abort";
        return;
    }
    Measurement *measurement =
        m_measurementController ? m_measurementController->getMeasurement(measurementId) : nullptr;
    if (!measurement) {
        qDebug().noquote() << "Measurement " + MeasurementIdStr + " not found in plotter backend, abort.";
        return;
    }
    // Read under a lease like the pool's requests: a release in another thread waits for it.
    const TrackLease lease = measurement->leaseTracks(serial);
    const TrackLease::Read read = lease.read();
    TrackList *list = read ? read.list(serial) : nullptr;
    Track *track = list ? list->getTrack(trackId, false) : nullptr;
    QMutexLocker locker(&m_mutex);
    // A withdrawn lease leaves the list null and ends here as well, so the set is emptied in that
    // case too.
    if (!track) {
        qDebug().noquote() << " Track " + hexText(trackId) +
                                  " not found in tracklist in PlotterBackend update.";
        barSet->remove(0, barSet->count());
        return;
    }
    std::vector<quint32> numbers;
    std::vector<double> values;
    // Released while it read, the read stopped short: the set stays as it is.
    if (!track->readScalarRange(0, kAllSamples, numbers, values) && lease.isWithdrawn())
        return;
    // One announcement for the whole refill instead of one per value.
    const bool blocked = barSet->blockSignals(true);
    barSet->remove(0, barSet->count());
    QList<qreal> all;
    all.reserve(int(values.size()));
    for (double value : values)
        all.append(value);
    barSet->append(all);
    barSet->blockSignals(blocked);
    // Emitted by hand because the signals of remove() and append() were held back; without it
    // listeners would not learn of the new values.
    emit barSet->valuesAdded(0, barSet->count());
}
