#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QVector>

class Measurement;

// The newest streamed values of a team-sport measurement in live mode: each tag's position, which
// moves its player's marker, and each anchor's reception statistics. The live stream writes the
// samples into the measurement's tracks; every PeriodMs this reads the newest sample of those tracks
// (in the GUI thread, where the stream writes them, under the list's lock so that a save or release
// in the track thread cannot interleave) and reports each one once. The GUI thread never waits
// here: a list busy with a save, or a newest sample no longer in memory, waits for a later tick.
class DecaLiveFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    static constexpr int PeriodMs = 200;

    explicit DecaLiveFeed(QObject *parent = nullptr);

    bool isRunning() const { return m_timer.isActive(); }
    Measurement *measurement() const { return m_measurement.data(); }

public slots:
    void start(Measurement *measurement);
    void stop();
    // One reading of the newest samples (the timer's tick).
    void poll();

signals:
    void runningChanged();
    // A tag's newest position in metres from the place's top-left corner; serial in hexadecimal.
    void playerLocation(QString serial, double x, double y, double z);
    // An anchor's newest statistics, in the columns of its statistics track.
    void anchorStats(quint64 serial, QVector<double> values);
    // The feed stopped: what it reported is no longer live.
    void stopped();

private:
    QPointer<Measurement> m_measurement;
    QTimer m_timer;
    // Per device and track: the sample number last reported.
    QHash<QPair<quint64, quint16>, quint32> m_reported;
};
