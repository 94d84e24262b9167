#include "serialportlist.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace SerialPortList {

QStringList extraPaths()
{
    return QString::fromLocal8Bit(qgetenv("KORVAN_EXTRA_SERIAL_PORTS"))
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool describedIds(const QString &path, quint16 *vendorId, quint16 *productId)
{
    QFile file(path + QStringLiteral(".usbid"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> ids = file.read(64).trimmed().split(':');
    if (ids.size() != 2)
        return false;
    bool vendorOk = false;
    bool productOk = false;
    const uint vendor = ids.at(0).toUInt(&vendorOk, 16);
    const uint product = ids.at(1).toUInt(&productOk, 16);
    if (!vendorOk || !productOk || vendor > 0xFFFF || product > 0xFFFF)
        return false;
    *vendorId = quint16(vendor);
    *productId = quint16(product);
    return true;
}

QList<ListedSerialPort> available()
{
    QList<ListedSerialPort> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        ListedSerialPort port;
        port.name = info.portName();
        port.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        ports.append(port);
    }
    const QStringList extra = extraPaths();
    for (const QString &path : extra) {
        if (!QFileInfo::exists(path))
            continue;
        ListedSerialPort port;
        port.name = path;
        port.hasIds = describedIds(path, &port.vendorId, &port.productId);
        ports.append(port);
    }
    return ports;
}

} // namespace SerialPortList
