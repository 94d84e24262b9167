// What the system's wireless tools print: the link listing that names the host's wireless
// interface (then passed to the signal query as an argument) and the signal level read from it.

#include "fuzzsupport.h"

#include "wifirssireporter.h"

#include <QRegularExpression>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = QString::fromLocal8Bit(fuzz::bytes(data, size));
    const QString name = WiFiRssiReporter::parseInterfaceName(output);
    // A plain interface name that the output holds, never an option or a path.
    static const QRegularExpression plain(QStringLiteral("^wl[a-z0-9]+$"));
    if (!name.isEmpty() && (!plain.match(name).hasMatch() || !output.contains(name)))
        __builtin_trap();
    const double level = WiFiRssiReporter::parseSignalLevel(output);
    if (!std::isfinite(level) || level < 0 ||
        (level != 0 && !output.contains(QStringLiteral("Signal level="))))
        __builtin_trap();
    return 0;
}
