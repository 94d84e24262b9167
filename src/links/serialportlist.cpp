/*
 * Lists the serial ports present now, with USB ids where they can be found. On a system with sysfs
 * it walks the tty entries and climbs from each device to the USB folder above it; elsewhere it
 * asks the Qt serial port module. Extra paths from an environment variable are added last, with
 * ids from a file beside them. Nothing is cached, so each call reads the current state.
 */
#include "serialportlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace SerialPortList {

namespace {

// A sysfs id file ("10c4\n"): four hexadecimal digits at most.
bool readHexId(const QString &path, quint16 *id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // Sixteen bytes are ample for an id: "10c4\n" is trimmed and read as 0x10c4 (4292). On a
    // failure the caller's id stays untouched.
    const uint value = file.read(16).trimmed().toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return false;
    *id = quint16(value);
    return true;
}

// The ids of the USB device a tty's device belongs to: the nearest folder
// above it (itself included) that holds idVendor and idProduct, below
// "<sysRoot>/devices".
bool usbIdsAbove(const QString &devicePath, const QString &devicesRoot, quint16 *vendorId,
                 quint16 *productId)
{
    QString folder = devicePath;
    // Each turn cuts the last path part: "<root>/usb1/1-2/1-2:1.0/ttyUSB0" shrinks until "1-2",
    // which holds idVendor. The slash in the test ends the climb at the root itself.
    while (folder.startsWith(devicesRoot + QLatin1Char('/'))) {
        // The first folder with idVendor decides; if an id there cannot be read, no higher folder
        // is tried.
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor")))
            return readHexId(folder + QStringLiteral("/idVendor"), vendorId) &&
                   readHexId(folder + QStringLiteral("/idProduct"), productId);
        folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
    }
    return false;
}

QList<ListedSerialPort> portsOfSerialModule()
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
    return ports;
}

} // namespace

QList<ListedSerialPort> systemPorts(const QString &sysRoot)
{
    const QDir ttys(sysRoot + QStringLiteral("/class/tty"));
    if (!ttys.exists())
        return portsOfSerialModule();
    // The device paths below are canonical, so the root they are compared with must be too. It is
    // empty when the folder does not exist, and then no ids are looked up.
    const QString devicesRoot = QFileInfo(sysRoot + QStringLiteral("/devices")).canonicalFilePath();
    QList<ListedSerialPort> ports;
    const QStringList names = ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // Virtual terminals and pseudo-terminals have no device behind them.
        const QString link = ttys.filePath(name) + QStringLiteral("/device");
        if (!QFileInfo::exists(link))
            continue;
        const QString device = QFileInfo(link).canonicalFilePath();
        ListedSerialPort port;
        port.name = name;
        // Kept in locals because usbIdsAbove() may have written the vendor before the product
        // fails; the port then keeps zero ids.
        quint16 vendor = 0;
        quint16 product = 0;
        if (!devicesRoot.isEmpty() && usbIdsAbove(device, devicesRoot, &vendor, &product)) {
            port.hasIds = true;
            port.vendorId = vendor;
            port.productId = product;
        }
        // A port without USB ids is listed as well, with hasIds false.
        ports.append(port);
    }
    return ports;
}

QStringList extraPaths()
{
    // An unset variable gives an empty list, and empty parts are skipped: "/tmp/a::/tmp/b" yields
    // two paths.
    return QString::fromLocal8Bit(qgetenv("KORVAN_EXTRA_SERIAL_PORTS"))
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool describedIds(const QString &path, quint16 *vendorId, quint16 *productId)
{
    QFile file(path + QStringLiteral(".usbid"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // "10c4:ea60" splits into two parts, 0x10c4 and 0xea60; a text with no colon or with two is
    // refused.
    const QList<QByteArray> ids = file.read(64).trimmed().split(':');
    if (ids.size() != 2)
        return false;
    bool vendorOk = false;
    bool productOk = false;
    const uint vendor = ids.at(0).toUInt(&vendorOk, 16);
    const uint product = ids.at(1).toUInt(&productOk, 16);
    // Both values are checked before either output is written, so available() can pass the port's
    // own fields.
    if (!vendorOk || !productOk || vendor > 0xFFFF || product > 0xFFFF)
        return false;
    *vendorId = quint16(vendor);
    *productId = quint16(product);
    return true;
}

QList<ListedSerialPort> available()
{
    QList<ListedSerialPort> ports = systemPorts();
    const QStringList extra = extraPaths();
    for (const QString &path : extra) {
        // A listed path may not exist yet, or no longer; it is left out of this scan and looked
        // for again at the next.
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
