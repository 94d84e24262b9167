// What a WiFi bridge sends back on its heartbeat connection between two heartbeats: anything a
// peer on the network chooses, read into a buffer of at most a kilobyte.

#include "fuzzsupport.h"

#include "wifireceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = fuzz::bytes(data, size);
    qint8 quality = 0;
    const bool answered = WifiReceiver::readHeartBeatReply(reply, &quality);
    // An answer is the heartbeat's own text; nothing else keeps a bridge alive.
    if (answered != reply.contains(WifiReceiver::heartBeatText()))
        __builtin_trap();
    return 0;
}
