#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QObject>
#include <QString>

// Bluetooth discovery and pairing. This build has no discovery: the stub
// finds nothing and pairs nothing, so Bluetooth links come only from the
// stored device records.
class Blueman : public QObject
{
    Q_OBJECT
public:
    explicit Blueman(QObject *parent = nullptr);

    void startScan();
    bool isScanning() const { return false; }
    void pair(quint64 address);
    bool isPaired(quint64 address) const;

signals:
    void newBTinterface(QString);

public slots:
    void deviceDiscovered(QBluetoothDeviceInfo info);
    void errorHasHappened(QBluetoothLocalDevice::Error error);
    void discoveryFinished();
    void hostModeStateChanged(QBluetoothLocalDevice::HostMode mode);
};

