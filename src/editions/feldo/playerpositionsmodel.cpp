/*
 * Turns the position tracks of a measurement into one row per sensor, sorted by serial, with the
 * last position, the number of samples and a heat map. reload() starts collect() in a pool thread,
 * and the watcher's finished signal leads to takeResult(), which replaces the rows and names them
 * from the measurement's kits. Just one collection runs at a time; requests made meanwhile are
 * remembered and lead to another run. setPlayerLocation() changes or adds single rows in between,
 * and the next completed reload replaces them.
 */
#include "playerpositionsmodel.h"

#include "decakit.h"
#include "kit.h"
#include "measurement.h"
#include "positionheatmap.h"
#include "track.h"
#include "tracklist.h"

#include <QtConcurrent>

#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The recorded position first; the median where only that was kept.
constexpr quint16 kPositionTracks[] = {Track::DW1000_3DPOSITION, Track::DW1000_3DPOSITION_MEDIAN};

Track *positionTrack(TrackList *list)
{
    // The order of the array is the preference: the first track the list contains is taken, and
    // null means that it has neither.
    for (quint16 id : kPositionTracks)
        if (list->containsTrack(id))
            return list->getTrack(id, false);
    return nullptr;
}

} // namespace

PlayerPositionsModel::PlayerPositionsModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &PlayerPositionsModel::takeResult);
}

PlayerPositionsModel::~PlayerPositionsModel()
{
    // The pool job reads the measurement: it must not outlive the model's view of it.
    m_watcher.waitForFinished();
}

int PlayerPositionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_players.size();
}

QVariant PlayerPositionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Player &player = m_players.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SerialRole:
        return QString::number(player.serial, 16);
    case PositionXRole:
        return double(player.last.x());
    case PositionYRole:
        return double(player.last.y());
    case PositionZRole:
        return double(player.last.z());
    case SampleCountRole:
        return player.samples;
    case HeatMapRole:
        return player.heatMap;
    case LabelRole:
        // The label falls back from the shirt number to the first two letters of the name, then to
        // the last two hexadecimal digits of the serial: 1a2b3c gives "3c".
        if (!player.number.isEmpty())
            return player.number;
        if (!player.name.isEmpty())
            return player.name.left(2);
        return QString::number(player.serial, 16).right(2);
    case PlayerNameRole:
        return player.name;
    case TeamRole:
        return player.team;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> PlayerPositionsModel::roleNames() const
{
    return {{SerialRole, "Serial"},       {PositionXRole, "PositionX"},     {PositionYRole, "PositionY"},
            {PositionZRole, "PositionZ"}, {SampleCountRole, "SampleCount"}, {HeatMapRole, "HeatMap"},
            {LabelRole, "Label"},         {PlayerNameRole, "PlayerName"},   {TeamRole, "Team"}};
}

int PlayerPositionsModel::playerCount() const
{
    // A player wears a sensor on each shin, so rows of the same kit count once, while each row
    // without a kit counts for itself: two rows of one kit and one without make 2.
    QSet<quint64> kits;
    int alone = 0;
    for (const Player &player : m_players) {
        if (player.kitId)
            kits.insert(player.kitId);
        else
            ++alone;
    }
    return kits.size() + alone;
}

void PlayerPositionsModel::namePlayers(QVector<Player> &players, int from, int to) const
{
    if (!m_measurement)
        return;
    const QList<KitUse> kits = m_measurement->useKits();
    for (int row = from; row < to; ++row) {
        Player &player = players[row];
        for (const KitUse &use : kits) {
            auto *kit = qobject_cast<DecaKit *>(use.get());
            // Either shin's serial matches, so two rows can get the same name and number. The
            // first matching kit wins, and a row that matches none keeps its values as they were.
            if (!kit ||
                (kit->getShinLeftSerial() != player.serial && kit->getShinRightSerial() != player.serial))
                continue;
            player.kitId = kit->getId();
            player.name = kit->getKitAttribute(DecaKit::ATTR_NAME).toString();
            player.number = kit->getKitAttribute(DecaKit::ATTR_NUMBER).toString();
            player.team = kit->getKitAttribute(DecaKit::ATTR_TEAM).toString();
            break;
        }
    }
}

QObject *PlayerPositionsModel::measurementObject() const
{
    return m_measurement.data();
}

void PlayerPositionsModel::setMeasurement(QObject *object)
{
    auto *measurement = qobject_cast<Measurement *>(object);
    if (measurement == m_measurement)
        return;
    // Without this the previous measurement's signals would go on starting reloads of the new one.
    if (m_measurement)
        disconnect(m_measurement, nullptr, this, nullptr);
    m_measurement = measurement;
    if (measurement) {
        // The heat maps follow the data: after processing, and once stored data is loaded.
        connect(measurement, &Measurement::signalProcessingComplete, this, &PlayerPositionsModel::reload);
        connect(measurement, &Measurement::loadedMeasurementDataFromDisk, this,
                &PlayerPositionsModel::reload);
        // An upload brings the positions the players' sensors recorded.
        connect(measurement, &Measurement::deviceUploaded, this, [this] { reload(); });
    }
    emit measurementChanged();
    reload();
}

void PlayerPositionsModel::setPlaceSize(const QSizeF &size)
{
    if (size == m_place)
        return;
    m_place = size;
    emit placeSizeChanged();
    reload();
}

void PlayerPositionsModel::setCellMetres(double metres)
{
    // The negated comparison refuses NaN along with zero and negative sizes.
    if (!(metres > 0) || metres == m_cellMetres)
        return;
    m_cellMetres = metres;
    emit cellMetresChanged();
    reload();
}

QImage PlayerPositionsModel::heatMap(int row) const
{
    return row >= 0 && row < m_players.size() ? m_players.at(row).heatMap : QImage();
}

void PlayerPositionsModel::reload()
{
    // A running collection is not interrupted. The flag makes takeResult() start over with the
    // settings valid by then, so several requests during one run cost a single further run.
    if (m_watcher.isRunning()) {
        m_reloadPending = true;
        return;
    }
    m_reloadPending = false;
    Measurement *measurement = m_measurement;
    if (!measurement) {
        // Without a measurement there is nothing to collect; the direct call publishes an empty
        // list and ends the loading state.
        takeResult();
        return;
    }
    setLoading(true);
    // The place size and the cell size are copied into the job, so the setters may change them
    // while it runs.
    m_watcher.setFuture(
        QtConcurrent::run(&PlayerPositionsModel::collect, measurement, m_place, m_cellMetres));
}

void PlayerPositionsModel::setPlayerLocation(const QString &serialText, double x, double y, double z)
{
    bool ok = false;
    const quint64 serial = serialText.toULongLong(&ok, 16);
    if (!ok || serial == 0)
        return;
    const QVector3D position{float(x), float(y), float(z)};
    // Rows stay sorted by serial, as a reload makes them.
    auto at = std::lower_bound(m_players.begin(), m_players.end(), serial,
                               [](const Player &player, quint64 s) { return player.serial < s; });
    // The row number is taken before the insertion, which makes the iterator invalid. With the
    // serials 5 and 9 listed, a new 7 gets row 1.
    const int row = int(at - m_players.begin());
    if (at != m_players.end() && at->serial == serial) {
        at->last = position;
        ++at->samples;
        // Only the position and the count are announced, because a live position leaves the heat
        // map and the names of an existing row as they are.
        emit dataChanged(index(row), index(row),
                         {PositionXRole, PositionYRole, PositionZRole, SampleCountRole});
        return;
    }
    Player player;
    player.serial = serial;
    player.last = position;
    player.samples = 1;
    // namePlayers() works on a range of a vector, hence the vector of one. Naming comes before the
    // insertion, so the views see the new row complete.
    QVector<Player> one{player};
    namePlayers(one, 0, 1);
    beginInsertRows(QModelIndex(), row, row);
    m_players.insert(row, one.first());
    endInsertRows();
    emit countChanged();
}

void PlayerPositionsModel::takeResult()
{
    // A future without a result must not be asked for one, so the count is tested first. When this
    // is false, the rows below become empty.
    const bool collected =
        m_measurement && m_watcher.future().isFinished() && m_watcher.future().resultCount() > 0;
    // A collection whose data was released under it stopped half-way: read again what the
    // measurement holds now.
    if (m_reloadPending || (collected && m_watcher.result().withdrawn)) {
        // The old rows and the loading state stay until the next collection is done. reload()
        // resets the pending flag itself, so one request is not repeated endlessly.
        reload();
        return;
    }
    beginResetModel();
    m_players = collected ? m_watcher.result().players : QVector<Player>();
    namePlayers(m_players, 0, m_players.size());
    endResetModel();
    // The players may differ with the same number of rows (kits loaded since).
    emit countChanged();
    setLoading(false);
    emit loaded();
}

void PlayerPositionsModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

PlayerPositionsModel::Collection PlayerPositionsModel::collect(Measurement *measurement, const QSizeF &place,
                                                               double cellMetres)
{
    Collection collection;
    QVector<Player> &players = collection.players;
    // In a pool thread: the tracks are read under a lease, so a release of them waits for this. It
    // tells the collection to stop: a long track read ends at its next chunk, and nothing read is
    // used after that.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The callback holds its own reference to the flag, which stays valid even if this function
    // has returned. The flag is atomic because the callback may run in another thread.
    const TrackLease lease = measurement->leaseTracks(0, [stop] { stop->store(true); });
    const TrackLease::Read read = lease.read();
    // By ascending serial, as the rows are.
    for (TrackList *list : read.lists()) {
        if (stop->load())
            break;
        const quint64 serial = list->getDeviceSerial();
        Track *track = positionTrack(list);
        if (!track)
            continue;
        const quint32 first = track->getMinSampleNumber();
        const quint32 last = track->getMaxSampleNumber();
        // A last number below the first marks an empty track, which gets no row.
        if (last < first)
            continue;
        // The request and the release enclose the read with the same range. The samples are held
        // in lists of their own, so the track's data can be released before they are used.
        track->requestData(first, last);
        const auto samples = track->getVectorSamplePairs(first, last);
        track->releaseData(first, last);
        // Tested again because a stop during the read can leave the samples incomplete.
        if (stop->load())
            break;
        Player player;
        player.serial = serial;
        PositionHeatMap heat(place, cellMetres);
        for (const QList<double> &position : samples.second) {
            // An entry without both x and y is skipped and not counted; a missing z becomes 0, so
            // {3.5, 2.0} gives the position (3.5, 2.0, 0).
            if (position.size() < 2)
                continue;
            heat.add(position.at(0), position.at(1));
            player.last = QVector3D(float(position.at(0)), float(position.at(1)),
                                    position.size() > 2 ? float(position.at(2)) : 0.0f);
            ++player.samples;
        }
        // A track whose entries were all skipped gives no row, so a collected row has at least one
        // sample.
        if (player.samples == 0)
            continue;
        player.heatMap = heat.render();
        players << player;
    }
    // Players finished before the stop are dropped as well, so a partial list is never shown; the
    // mark makes takeResult() collect again.
    if (stop->load()) {
        collection.withdrawn = true;
        players.clear();
    }
    return collection;
}
