/*
 * Names the given thread and moves the object into it, starting nothing.
 */
#include "beaconreceiverstandin.h"

#include <QThread>

BeaconReceiverStandIn::BeaconReceiverStandIn() = default;

void BeaconReceiverStandIn::moveToWorkerThread(QThread *thread, const QString &name)
{
    thread->setObjectName(name);
    moveToThread(thread);
}
