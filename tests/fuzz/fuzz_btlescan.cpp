// The belt report a device pushes after a Bluetooth scan, in pieces whose size the first byte sets
// (+ 1); the rest is what arrives from the device.

#include "fuzzsupport.h"

#include "parsebtlescan.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int piece = data[0] + 1;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    ParseBtleScan scan(0x1234);
    int found = 0;
    QObject::connect(&scan, &ParseBtleScan::HeartBeltFound,
                     [&found](const QString &address, const QString &type, qint8, const QString &name) {
                         // Only what the report's pattern allows reaches the belt list.
                         static const QRegularExpression hex(QStringLiteral("^[A-F0-9]{12}$"));
                         if (!hex.match(address).hasMatch() ||
                             (type != QLatin1String("t2") && type != QLatin1String("t3")) ||
                             name.contains(QLatin1Char('\n')))
                             __builtin_trap();
                         ++found;
                     });
    for (int at = 0; at < input.size() && !scan.isDone(); at += piece)
        scan.tryToParseStream(input.mid(at, piece));
    if (found > 0 && !scan.isDone())
        __builtin_trap(); // belts come only from a report that decoded
    scan.disposeMessage();
    return 0;
}
