// What the system's ping prints for a WiFi bridge: the mean of its round-trip times becomes the
// bridge's link quality shown to the user.

#include "fuzzsupport.h"

#include "wifipingreporter.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = QString::fromLocal8Bit(fuzz::bytes(data, size));
    const double mean = WiFiPingReporter::meanRoundTripMs(output);
    // A mean of times: a number, never negative, and 0 without any time.
    if (!std::isfinite(mean) || mean < 0 || (mean != 0 && !output.contains(QStringLiteral("time="))))
        __builtin_trap();
    return 0;
}
