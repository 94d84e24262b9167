/*
 * Answers every Bluetooth request with a log line or with nothing, so callers need no special case
 * for a build without discovery.
 */
#include "blueman.h"

#include <QDebug>

Blueman::Blueman(QObject *parent)
    : QObject(parent)
{
    // Registering the types by name lets queued connections copy these slot arguments into events.
    qRegisterMetaType<QBluetoothDeviceInfo>("QBluetoothDeviceInfo");
    qRegisterMetaType<QBluetoothLocalDevice::Error>("QBluetoothLocalDevice::Error");
    qRegisterMetaType<QBluetoothLocalDevice::HostMode>("QBluetoothLocalDevice::HostMode");
    qDebug() << "Windows version of blueman, not implemented";
}

void Blueman::startScan()
{
    qDebug() << " Bluetooth on Windows not implemented yet. ";
}

void Blueman::pair(quint64 address)
{
    Q_UNUSED(address)
}

bool Blueman::isPaired(quint64 address) const
{
    // BTinterface::isPaired() passes this answer on, so it too is false for every address.
    Q_UNUSED(address)
    return false;
}

void Blueman::deviceDiscovered(QBluetoothDeviceInfo info)
{
    Q_UNUSED(info)
}

void Blueman::errorHasHappened(QBluetoothLocalDevice::Error error)
{
    Q_UNUSED(error)
}

void Blueman::discoveryFinished() {}

void Blueman::hostModeStateChanged(QBluetoothLocalDevice::HostMode mode)
{
    Q_UNUSED(mode)
}
