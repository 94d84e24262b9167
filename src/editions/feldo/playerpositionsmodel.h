#pragma once

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QVector3D>
#include <QVector>

class Measurement;

// The players of a team-sport measurement as the field shows them: one row
// per device that recorded positions, with its last position and the heat
// map of all its positions over the place. The positions are read and binned
// in the thread pool; the rows change in one reset when that is done, and
// again when the measurement's processing completes.
class PlayerPositionsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QObject *measurement READ measurementObject WRITE setMeasurement NOTIFY measurementChanged)
    Q_PROPERTY(QSizeF placeSize READ placeSize WRITE setPlaceSize NOTIFY placeSizeChanged)
    Q_PROPERTY(double cellMetres READ cellMetres WRITE setCellMetres NOTIFY cellMetresChanged)
    Q_PROPERTY(int Count READ count NOTIFY countChanged)
    // The players on the field: a player wears two sensors, each with a row; a sensor of no player
    // counts on its own.
    Q_PROPERTY(int PlayerCount READ playerCount NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    enum Roles
    {
        SerialRole = Qt::UserRole + 1,
        PositionXRole,
        PositionYRole,
        PositionZRole,
        SampleCountRole,
        HeatMapRole,
        // The marker's text: the player's number, else the start of the name, else serial digits.
        LabelRole,
        PlayerNameRole,
        TeamRole
    };
    Q_ENUM(Roles)

    struct Player
    {
        quint64 serial = 0;
        QVector3D last;
        int samples = 0;
        QImage heatMap;
        // The player wearing the sensor, from the measurement's kits; 0 and empty for none.
        quint64 kitId = 0;
        QString name;
        QString number;
        QString team;
    };

    explicit PlayerPositionsModel(QObject *parent = nullptr);
    ~PlayerPositionsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject *measurementObject() const;
    void setMeasurement(QObject *measurement);
    QSizeF placeSize() const { return m_place; }
    void setPlaceSize(const QSizeF &size);
    double cellMetres() const { return m_cellMetres; }
    void setCellMetres(double metres);
    int count() const { return m_players.size(); }
    int playerCount() const;
    bool loading() const { return m_loading; }

    Q_INVOKABLE QImage heatMap(int row) const;
    // Reads the positions again (after new data or processing).
    Q_INVOKABLE void reload();
    // Live mode: moves a player's marker to its newest streamed position (serial in hexadecimal),
    // adding the player when it has no row yet.
    Q_INVOKABLE void setPlayerLocation(const QString &serial, double x, double y, double z);

    // What the pool job computes: the players of a measurement, sorted by serial, unless its data
    // was released meanwhile (then withdrawn, and the players are not all of them).
    struct Collection
    {
        QVector<Player> players;
        bool withdrawn = false;
    };
    static Collection collect(Measurement *measurement, const QSizeF &place, double cellMetres);

signals:
    void measurementChanged();
    void placeSizeChanged();
    void cellMetresChanged();
    void countChanged();
    void loadingChanged();
    // The rows are up to date with the measurement.
    void loaded();

private:
    void setLoading(bool loading);
    // Fills in who wears each row's sensor.
    void namePlayers(QVector<Player> &players, int from, int to) const;
    void takeResult();

    QPointer<Measurement> m_measurement;
    QSizeF m_place{105, 68};
    double m_cellMetres = 1.0;
    QVector<Player> m_players;
    QFutureWatcher<Collection> m_watcher;
    // A reload asked for while one runs starts when that one ends.
    bool m_reloadPending = false;
    bool m_loading = false;
};
