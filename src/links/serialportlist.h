#pragma once

#include <QList>
#include <QString>

// A serial port as a scan sees it: its name (a system port name, or the path
// of a pseudo-terminal listed in KORVAN_EXTRA_SERIAL_PORTS) and its USB ids.
struct ListedSerialPort
{
    QString name;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool hasIds = false;

    bool is(quint16 vendor, quint16 product) const
    {
        return hasIds && vendorId == vendor && productId == product;
    }
};

// The serial ports present now: the system's in its order, then the listed
// extra paths that exist. Pseudo-terminals carry no USB ids; a simulator that
// plays a particular USB device describes the port in a file beside it,
// "<path>.usbid", holding "vvvv:pppp" (vendor and product id, hexadecimal).
namespace SerialPortList {

QList<ListedSerialPort> available();
// The system's serial ports alone. On Linux they are read from sysfs under
// sysRoot ("<sysRoot>/class/tty"): every tty with a device behind it, with
// the ids of the USB device it belongs to. Where that folder is missing (not
// Linux), the serial port module lists them. A scan runs every few seconds
// for as long as the program runs; reading sysfs costs a few dozen system
// calls, the module's udev enumeration thousands.
QList<ListedSerialPort> systemPorts(const QString &sysRoot = QStringLiteral("/sys"));
QStringList extraPaths();
// The ids an extra path's description gives; false when it has none.
bool describedIds(const QString &path, quint16 *vendorId, quint16 *productId);

} // namespace SerialPortList
