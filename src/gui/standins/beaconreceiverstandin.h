#pragma once

#include <QObject>
#include <QString>

class QThread;

// Holds the place of the beacon receiver: it moves itself into its thread and
// binds no socket.
class BeaconReceiverStandIn : public QObject
{
    Q_OBJECT
public:
    BeaconReceiverStandIn();

    void moveToWorkerThread(QThread *thread, const QString &name);
};
