/*
 * Creates the process-wide hub on demand and turns send calls into signals for the screens. Four
 * progress kinds pass through clampProgress before they are emitted; the others go out as given,
 * because they use values that clamping would change. Lists of processing states are objects owned
 * by the hub, and each new list replaces the one before. The atomic pointer and the mutex cover
 * only creation and deletion of the hub, not its use.
 */
#include "notificationhub.h"

#include "processingstate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
std::atomic<NotificationHub *> g_hub{nullptr};
// Serialises creation and drop(); the pointer alone is enough for reading an existing hub.
std::mutex g_hubMutex;
} // namespace

NotificationHub::NotificationHub(QObject *parent) : QObject(parent)
{
    // Queued connections copy their arguments by registered type name, so signals and slots with
    // these types need the registration to cross threads.
    qRegisterMetaType<QList<QObject *>>("QList<QObject*>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
}

NotificationHub::~NotificationHub() = default;

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees a fully built hub and skips the mutex.
NotificationHub *NotificationHub::instance()
{
    NotificationHub *hub = g_hub.load(std::memory_order_acquire);
    if (hub)
        return hub;
    std::lock_guard<std::mutex> guard(g_hubMutex);
    // Checked again because another thread may have created the hub while this one waited for the
    // mutex.
    hub = g_hub.load(std::memory_order_relaxed);
    if (!hub) {
        hub = new NotificationHub;
        // The screens and the queued state lists belong to the main thread,
        // whichever thread asks first.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // moveToThread has to be called from the object's current thread, which is the
            // creating one here, and before the hub is published.
            if (hub->thread() != app->thread())
                hub->moveToThread(app->thread());
        }
        g_hub.store(hub, std::memory_order_release);
    }
    return hub;
}

// Clears the pointer before the delete runs. A later instance() call would build a new hub,
// without the earlier connections.
void NotificationHub::drop()
{
    std::lock_guard<std::mutex> guard(g_hubMutex);
    delete g_hub.exchange(nullptr, std::memory_order_acq_rel);
}

double NotificationHub::clampProgress(double progress)
{
    if (progress == -1.0 || progress == 2.0)
        return progress;
    // NaN fails both comparisons and passes unchanged.
    if (progress < 0.0)
        return 0.0;
    if (progress > 1.0)
        return 1.0;
    return progress;
}

void NotificationHub::sendProgressRecord(const QString &InfoString, double Progress)
{
    emit progressRecord(InfoString, clampProgress(Progress));
}

void NotificationHub::sendProgressConfig(const QString &InfoString, double Progress)
{
    emit progressConfig(InfoString, clampProgress(Progress));
}

void NotificationHub::sendProgressConnection(const QString &InfoString, double Progress)
{
    emit progressConnection(InfoString, clampProgress(Progress));
}

void NotificationHub::sendProgressIO(const QString &InfoString, double Progress)
{
    emit progressIO(InfoString, clampProgress(Progress));
}

void NotificationHub::sendProgressProcess(const QString &InfoString, double Progress)
{
    qDebug() << "notif: progress process: " << Progress;
    emit progressProcess(InfoString, Progress);
}

// Not clamped, because the -2 sent by sendProgressMeasurementNotFound would become 0 and look like
// a start.
void NotificationHub::sendProgressUpload(const QString &InfoString, double Progress, double speed)
{
    qDebug() << "notif: progress upload: " << Progress;
    emit progressUpload(InfoString, Progress, speed);
}

void NotificationHub::sendProgressFwUpdate(const QString &InfoString, float Progress, float devices)
{
    emit progressFwUpdate(InfoString, double(Progress), double(devices));
}

void NotificationHub::sendUpdatableDevices(int numberOfDevices, const QString &newFirmware)
{
    emit updatableDevices(numberOfDevices, newFirmware);
}

void NotificationHub::sendProgressUploadIncomplete(QString errorMessage)
{
    sendProgressUpload(errorMessage, -1, 0);
}

void NotificationHub::sendProgressMeasurementNotFound()
{
    sendProgressUpload(tr("No data to upload. Measurement not found or all devices offline."), -2, 0);
}

void NotificationHub::sendNewProcessingState(int kitsProcessed, int kitsTotal,
                                             QMap<QString, QString> currentlyProcessedKits)
{
    QList<QObject *> states;
    // Having the hub as parent means that states still alive are deleted with it.
    for (auto it = currentlyProcessedKits.constBegin(); it != currentlyProcessedKits.constEnd(); ++it)
        states.append(new ProcessingState(this, it.key(), it.value()));
    // Compares as numbers, since as text "100" would come before "20". The order of equal values
    // is not fixed.
    std::sort(states.begin(), states.end(), [](QObject *a, QObject *b) {
        // Text that is not an integer counts as 0.
        return static_cast<ProcessingState *>(a)->kitProcess().toInt() <
               static_cast<ProcessingState *>(b)->kitProcess().toInt();
    });
    emit newProcessingState(kitsProcessed, kitsTotal, states);

    // The screens keep only the latest list; processing sends one every
    // 250 ms, so the earlier states are released rather than kept.
    for (const QPointer<QObject> &old : qAsConst(m_lastStates)) {
        if (old)
            old->deleteLater();
    }
    m_lastStates.clear();
    for (QObject *state : qAsConst(states))
        m_lastStates.append(state);
}
