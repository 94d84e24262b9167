/*
 * Holds a fixed set of plots as a flat list model and works out which of them can be offered at
 * the moment. The constructor fills the rows once; afterwards only flags change, through
 * refreshFlags for the tracks at hand and setInUse for plots already shown, and both announce a
 * changed row through changed(). QML reads rows by role through data(), or as maps from get(),
 * entryFor() and selectable(). Availability starts out false, so selectable() is empty until
 * refreshFlags has run with a measurement.
 */
#include "plottercatalogue.h"

#include "plotterbackend.h"
#include "processorcontroller.h"
#include "track.h"

#include <QCoreApplication>

namespace {

// Wraps each id in a map of its own, so that QML can read it by name: {3, 7} with the key
// "TrackId" becomes [{TrackId: 3}, {TrackId: 7}]. No ids give an empty list.
QVariantList records(const QVector<int> &ids, const QString &key)
{
    QVariantList list;
    for (int id : ids)
        list << QVariantMap{{key, id}};
    return list;
}

QString iconFor(int plotterType)
{
    switch (plotterType) {
    case PlotterBackend::KLineSeriesType:
        return QStringLiteral("action/timeline");
    case PlotterBackend::K3DScene:
        return QStringLiteral("action/3d_rotation");
    case PlotterBackend::KVideoPlotterType:
        return QStringLiteral("av/videocam");
    // In this catalogue only the magnetometer calibration, a scatter plot, ends up here.
    default:
        return QStringLiteral("editor/multiline_chart");
    }
}

} // namespace

PlotterCatalogue::PlotterCatalogue(QObject *parent) : QAbstractListModel(parent)
{
    using P = PlotterBackend;
    using T = Track;
    using C = ProcessorController;
    const QVector<int> acc{T::MPU9250_ACC_X_RAW, T::MPU9250_ACC_Y_RAW, T::MPU9250_ACC_Z_RAW};
    const QVector<int> gyr{T::MPU9250_GYR_X_RAW, T::MPU9250_GYR_Y_RAW, T::MPU9250_GYR_Z_RAW};
    const QVector<int> raw6 = acc + gyr;
    const QVector<int> magRaw{T::MPU9250_MAG_X_RAW, T::MPU9250_MAG_Y_RAW, T::MPU9250_MAG_Z_RAW};
    // For the magnetometer plots the raw tracks are the input and the compensated ones the output,
    // so they count as processed only when all three compensated tracks exist.
    const QVector<int> magComp{T::MAG_X_COMP, T::MAG_Y_COMP, T::MAG_Z_COMP};
    const QVector<int> earth{T::ACC_X_EARTH_REF, T::ACC_Y_EARTH_REF, T::ACC_Z_EARTH_REF};
    const int line = P::KLineSeriesType;
    const int scene = P::K3DScene;
    // Must equal the context in the QT_TRANSLATE_NOOP marks below: the lookup goes by context and
    // source text, and without a match the name stays in English.
    const char *context = "PlotterModel";
    // Names are shown as they are, trailing blanks included.
    const QVector<Entry> entries{
        {QStringLiteral("Template"), -1, QString(), 0, {}, {}, {}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "VideoPlotter")), P::KVideoPlotter,
         QStringLiteral("VideoPlotter.qml"), P::KVideoPlotterType},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "GonioMetry Line Series ")),
         P::KGonioLineSeries,
         QStringLiteral("GoniometryLineSeries.qml"),
         line,
         {T::DSP_GONIO_YAW, T::DSP_GONIO_PITCH, T::DSP_GONIO_ROLL}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Absolute Angles Line Series ")),
         P::KAbsoluteAngleLineSeries,
         QStringLiteral("AbsoluteAngleLineSeries.qml"),
         line,
         {T::DSP_GONIO_X, T::DSP_GONIO_Y}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Ground Contact ")),
         P::KStrideLength,
         QStringLiteral("GroundContactTimes.qml"),
         line,
         {T::DSP_GROUND_CONTACT_TOE_OFF, T::DSP_GROUND_CONTACT_IMPACT}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Accelerometer Line Series ")), P::KxyzAccLineSeries,
         QStringLiteral("AccelerometerLineSeries.qml"), line, acc},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Gyroscope Line Series ")), P::KxyzGyrLineSeries,
         QStringLiteral("GyroLineSeries.qml"), line, gyr},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Magnetometer Line Series ")),
         P::KxyzMagLineSeries,
         QStringLiteral("MagnetometerLineSeries.qml"),
         line,
         magRaw,
         magComp,
         {C::KMagnetoCompensationProcessor}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Air Pressure Line Series ")),
         P::KAirPressureSeries,
         QStringLiteral("AirPressureLineSeries.qml"),
         line,
         {T::MS5637_PRESS, T::MS5637_ASL}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Temperature Line Series ")),
         P::KTemperature,
         QStringLiteral("TemperatureLineSeries.qml"),
         line,
         {T::MS5637_TEMP}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Accelerometer Earth Reference Line Series ")),
         P::KxyzAccLineSeriesEarthRef, QStringLiteral("AccelerometerLineSeriesEarthReferenced.qml"), line,
         earth},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D Madgwick")),
         P::KOrientationDSPMadgwick,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         raw6,
         {T::DSP_QUAT_MADGWICK},
         {C::KQuaternionProcessorMadgwick}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D Mahony")),
         P::KOrientationDSPMahony,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         raw6,
         {T::DSP_QUAT_MAHONY},
         {C::KQuaternionProcessorMahony}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D 6Axis DMP")),
         P::KorientationPebbl6axis,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         {T::MPU9250_FUS_Q_DMP}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D MAD")),
         P::KorientationPebbl_MPU_MAD,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         {T::MPU9250_FUS_MAD}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D MAH")),
         P::KorientationPebbl_MPU_MAH,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         {T::MPU9250_FUS_MAH}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Orientation 3D 9Axis MPL")),
         P::KorientationPebbl9axis,
         QStringLiteral("OrientationPebbloPlot3D.qml"),
         scene,
         {T::MPU9250_FUS_Q_FUS}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Magnetometer Calibration")),
         P::KxyzMagScatter3D,
         QStringLiteral("MagnetoCalibration.qml"),
         P::KScatter3DType,
         magRaw,
         magComp,
         {C::KMagnetoCompensationProcessor}},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "Acceleration Earth referenced 3D ")),
         P::KaccXYZrotationEarthReference, QStringLiteral("AccelerationEarthReferenced3D.qml"), scene, earth},
        {QLatin1String(QT_TRANSLATE_NOOP("PlotterModel", "OrientationProjection")),
         P::KOrientationProjection,
         QStringLiteral("OrientationProjection.qml"),
         scene,
         {T::MPU9250_FUS_Q_DMP}},
    };
    m_entries = entries;
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        // Names are translated once, with the translators installed when the catalogue is built; a
        // later change of language does not reach them. Trailing blanks are part of the text
        // looked up.
        if (i > 0)
            e.name = QCoreApplication::translate(context, e.name.toUtf8().constData());
        // Has to come before iconFor, which would give type 0 the default icon. Only the template
        // has type 0.
        if (e.plotterType == 0)
            e.plotterType = line;
        e.iconName = iconFor(e.plotterType);
    }
    // The template defines the roles only; it is never offered.
    m_entries[0].inUse = true;
}

int PlotterCatalogue::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and the rows of a flat list have none.
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant PlotterCatalogue::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of other models, rows out of range and indexes with a parent, so that
    // at() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case PlotIdRole:
        return e.plotId;
    case QmlFileNameRole:
        return e.qmlFileName;
    case PlotterTypeRole:
        return e.plotterType;
    case InputTracksRole:
        return records(e.inputTracks, QStringLiteral("TrackId"));
    case OutputTracksRole:
        return records(e.outputTracks, QStringLiteral("TrackId"));
    case ProcessorIdsRole:
        return records(e.processorIds, QStringLiteral("ProcessorId"));
    case AllTracksAvailableRole:
        return e.allTracksAvailable;
    case ProcessedRole:
        return e.processed;
    case InUseRole:
        return e.inUse;
    case ShowInSelectionRole:
        return showInSelection(e);
    case IconNameRole:
        return e.iconName;
    case DeviceSerialsRole:
        // A row knows no devices; entryFor() puts the serials into the entry, taking them from its
        // caller.
        return QVariantList();
    default:
        return {};
    }
}

QHash<int, QByteArray> PlotterCatalogue::roleNames() const
{
    // These strings are also the keys of the maps from get(), so renaming one changes what both
    // delegates and readers of those maps have to ask for.
    return {{NameRole, "name"},
            {PlotIdRole, "plotId"},
            {QmlFileNameRole, "qmlFileName"},
            {PlotterTypeRole, "plotterType"},
            {InputTracksRole, "inputTracks"},
            {OutputTracksRole, "outputTracks"},
            {ProcessorIdsRole, "processorIds"},
            {AllTracksAvailableRole, "allNeeedTracksAvailable"},
            {ProcessedRole, "processed"},
            {InUseRole, "inUse"},
            {ShowInSelectionRole, "showInSelection"},
            {IconNameRole, "iconName"},
            {DeviceSerialsRole, "deviceSerials"}};
}

void PlotterCatalogue::changed(int row)
{
    const QModelIndex at = index(row);
    // Names just the roles that can change, so views need not read the others again.
    // ShowInSelectionRole is derived from two of the flags and has to go with them. Callers store
    // the new values first, since a view may read them back during the signal.
    emit dataChanged(at, at, {AllTracksAvailableRole, ProcessedRole, InUseRole, ShowInSelectionRole});
}

void PlotterCatalogue::refreshFlags(QObject *measurement, const QString &deviceSerial)
{
    // Without a measurement the flags keep their last values; they are not reset.
    if (!measurement)
        return;
    auto has = [&](int trackId) {
        bool exists = false;
        // Called by name, so any object with an invokable hasDeviceTrack(QString, quint16) will
        // do. The argument types have to match that signature, hence the cast. The direct call has
        // its answer ready on return; if it fails, exists stays false and the track counts as
        // missing.
        QMetaObject::invokeMethod(measurement, "hasDeviceTrack", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, exists), Q_ARG(QString, deviceSerial),
                                  Q_ARG(quint16, quint16(trackId)));
        return exists;
    };
    for (int row = 0; row < m_entries.size(); ++row) {
        Entry &e = m_entries[row];
        // An entry without input tracks has all it needs.
        const bool available = std::all_of(e.inputTracks.cbegin(), e.inputTracks.cend(), has);
        // all_of is true for an empty list, so a plot without output tracks counts as processed.
        // The Madgwick plot is available once its six raw tracks exist, and processed once
        // DSP_QUAT_MADGWICK does.
        const bool processed = std::all_of(e.outputTracks.cbegin(), e.outputTracks.cend(), has);
        if (available == e.allTracksAvailable && processed == e.processed)
            continue;
        e.allTracksAvailable = available;
        e.processed = processed;
        changed(row);
    }
}

void PlotterCatalogue::setInUse(int plotId, bool inUse)
{
    // Row 0 is the template and stays in use.
    for (int row = 1; row < m_entries.size(); ++row) {
        // The loop goes on after a match, so each entry with this plotId is set; an unknown id
        // changes nothing.
        if (m_entries[row].plotId != plotId || m_entries[row].inUse == inUse)
            continue;
        m_entries[row].inUse = inUse;
        changed(row);
    }
}

QVariantMap PlotterCatalogue::get(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return {};
    QVariantMap map;
    const QHash<int, QByteArray> roles = roleNames();
    // Reading through data() gives the map the same values the roles have, the derived
    // showInSelection included, and a role added to roleNames() turns up here by itself.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

QVariant PlotterCatalogue::entryFor(int plotId, const QVariantList &deviceSerials, int selectedDevice,
                                    const QString &deviceLabel) const
{
    for (int row = 1; row < m_entries.size(); ++row) {
        const Entry &e = m_entries.at(row);
        if (e.plotId != plotId)
            continue;
        // A snapshot that later changes do not reach. Whether the plot is available or in use is
        // not looked at, and selectedDevice is copied in as given, so the caller has to keep it a
        // valid index into deviceSerials.
        return QVariantMap{
            {QStringLiteral("name"), e.name},
            {QStringLiteral("deviceSerials"), deviceSerials},
            {QStringLiteral("selectedDevice"), selectedDevice},
            {QStringLiteral("deviceLabel"), deviceLabel},
            {QStringLiteral("plotId"), e.plotId},
            {QStringLiteral("plotterType"), e.plotterType},
            {QStringLiteral("processorIds"), records(e.processorIds, QStringLiteral("ProcessorId"))},
            {QStringLiteral("outputTracks"), records(e.outputTracks, QStringLiteral("TrackId"))},
            {QStringLiteral("qmlFileName"), e.qmlFileName}};
    }
    // A variant holding nullptr reaches QML as null, where an empty QVariant would be undefined.
    return QVariant::fromValue(nullptr);
}

QVariantList PlotterCatalogue::selectable() const
{
    QVariantList result;
    // Row 0 is looked at too: having no inputs, the template counts as available after a refresh,
    // and only its inUse flag, which setInUse() does not touch, keeps it out.
    for (int row = 0; row < m_entries.size(); ++row)
        if (showInSelection(m_entries.at(row)))
            result << get(row);
    return result;
}
