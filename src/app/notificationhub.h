#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

// The one process-wide object through which every subsystem reports progress
// and messages to the screens. The send operations may be called from any
// thread; they emit on the caller's thread.
//
// Progress is a fraction 0..1 (1 = done); -1 (failure / no fraction) and 2
// (under way, no fraction) are markers that always pass. Record, config,
// connection and IO progress are clamped to 0..1; upload (also -2: nothing to
// upload), process and firmware-update progress pass unchanged.
class NotificationHub : public QObject
{
    Q_OBJECT
public:
    ~NotificationHub() override;

    void sendProgressRecord(const QString &InfoString, double Progress);
    void sendProgressConfig(const QString &InfoString, double Progress);
    void sendProgressConnection(const QString &InfoString, double Progress);
    void sendProgressIO(const QString &InfoString, double Progress);
    void sendProgressProcess(const QString &InfoString, double Progress);
    void sendProgressUpload(const QString &InfoString, double Progress, double speed);
    void sendProgressFwUpdate(const QString &InfoString, float Progress, float devices);
    void sendUpdatableDevices(int numberOfDevices, const QString &newFirmware);

    // The clamping rule of the clamped progress kinds.
    static double clampProgress(double progress);

signals:
    void progressRecord(QString InfoString, double Progress);
    void progressConfig(QString InfoString, double Progress);
    void progressConnection(QString InfoString, double Progress);
    void progressIO(QString InfoString, double Progress);
    void progressUpload(QString InfoString, double Progress, double speed);
    void progressProcess(QString InfoString, double Progress);
    void progressFwUpdate(QString InfoString, double Progress, double devices);
    void updatableDevices(int numberOfDevices, QString newFirmware);
    void newProcessingState(int kitsProcessed, int kitsTotal, QList<QObject *> currentlyProcessedKits);
    void info(QString InfoString);
    void warning(QString InfoString);
    void error(QString InfoString);

public slots:
    void sendProgressUploadIncomplete(QString errorMessage);
    void sendProgressMeasurementNotFound();
    // Makes one ProcessingState per kit (children of the hub), sorted by
    // progress, smallest first, and emits newProcessingState. The states of
    // the previous list are released.
    void sendNewProcessingState(int kitsProcessed, int kitsTotal, QMap<QString, QString> currentlyProcessedKits);
    // Created on first use (thread-safe); lives in the application's main thread.
    static NotificationHub *instance();
    // Deletes the hub; only when no other thread uses it.
    static void drop();

private:
    explicit NotificationHub(QObject *parent = nullptr);

    QList<QPointer<QObject>> m_lastStates;
};
