// Beacon scanner reports: one UDP datagram each, from any peer on the network.

#include "fuzzsupport.h"

#include "beaconreceiver.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QString tag;
    qint64 time = 0;
    qint8 rssi = 0;
    if (BeaconReceiver::parseReport(datagram, &tag, &time, &rssi) &&
        tag.size() > BeaconReceiver::MaxTextLength)
        abort();
    return 0;
}
