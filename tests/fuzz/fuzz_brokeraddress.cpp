// The MQTT broker setting ("Network/MQTTBroker") as a user or a copied settings file gives it: a
// host with an optional port, the host handed to the MQTT library.

#include "fuzzsupport.h"

#include "mqttconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    QString host, error;
    int port = 0;
    if (!MqttConnection::parseAddress(text, &host, &port, &error)) {
        if (error.isEmpty()) // a refusal says why
            __builtin_trap();
        return 0;
    }
    if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')) || port < 1 ||
        port > 65535)
        __builtin_trap();
    // A host name or address that was taken, written out again, reads the same. (Other text in
    // brackets is passed on as it is and fails at the name lookup.)
    for (const QChar c : host) {
        if (c.unicode() <= ' ' || c.unicode() >= 127 || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return 0;
    }
    const QString again =
        (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
        QLatin1Char(':') + QString::number(port);
    QString hostAgain;
    int portAgain = 0;
    if (!MqttConnection::parseAddress(again, &hostAgain, &portAgain, &error) || hostAgain != host ||
        portAgain != port)
        __builtin_trap();
    return 0;
}
