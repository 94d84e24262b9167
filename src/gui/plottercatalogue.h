#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QVector>

// The plots a user can add to a plotter page, with per entry the tracks it
// shows, the tracks processing makes for it and the processors that make
// them. Each page has its own catalogue and keeps the availability flags up
// to date for its measurement and device.
class PlotterCatalogue : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)

public:
    enum Roles
    {
        NameRole = Qt::UserRole + 1,
        PlotIdRole,
        QmlFileNameRole,
        PlotterTypeRole,
        InputTracksRole,
        OutputTracksRole,
        ProcessorIdsRole,
        AllTracksAvailableRole,
        ProcessedRole,
        InUseRole,
        ShowInSelectionRole,
        IconNameRole,
        DeviceSerialsRole,
    };

    struct Entry
    {
        QString name;
        int plotId = -1;
        QString qmlFileName;
        int plotterType = 0;
        QVector<int> inputTracks = {};
        QVector<int> outputTracks = {};
        QVector<int> processorIds = {};
        bool allTracksAvailable = false;
        bool processed = false;
        bool inUse = false;
        QString iconName = {};
    };

    explicit PlotterCatalogue(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return m_entries.size(); }

    // Sets the availability flags from what the measurement holds for the
    // device; the measurement answers hasDeviceTrack(QString, quint16).
    Q_INVOKABLE void refreshFlags(QObject *measurement, const QString &deviceSerial);
    Q_INVOKABLE void setInUse(int plotId, bool inUse);
    // The plot entry the page adds for plotId, shown for
    // deviceSerials[selectedDevice]; null when there is no such plot.
    Q_INVOKABLE QVariant entryFor(int plotId, const QVariantList &deviceSerials, int selectedDevice,
                                  const QString &deviceLabel) const;
    // The entry of a row as the chooser reads it.
    Q_INVOKABLE QVariantMap get(int row) const;
    // Entries the chooser may offer now.
    Q_INVOKABLE QVariantList selectable() const;

private:
    static bool showInSelection(const Entry &e) { return e.allTracksAvailable && !e.inUse; }
    void changed(int row);

    QVector<Entry> m_entries;
};
