#pragma once

// A Bluetooth socket on a machine without an adapter, for the roads that restart the program: their
// devices are on USB, and the program makes a link for each Bluetooth address it knows from the
// stored devices after a restart.
#include "btsocket.h"

class NoAdapterSocket : public BtSocket
{
public:
    int state() const override { return UnconnectedState; }
    void connectToService(const QBluetoothServiceInfo &) override {}
    void disconnectFromService() override {}
    qint64 write(const QByteArray &) override { return -1; }
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    QString peerAddressText() const override { return {}; }
};
