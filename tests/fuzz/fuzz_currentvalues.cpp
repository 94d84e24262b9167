// The device's answer to a request for its current values ("<SndCurVal>"). The first byte is the
// number of values asked for; the rest arrives from the device, in one block and cut in two.

#include "fuzzsupport.h"

#include "livestream.h"

#include <QObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool formatSet = [] {
        // Some types signed and scaled, others unknown, as the track catalogue answers.
        GetCurrentValues::setValueFormat([](quint16 trackId, bool *isSigned, double *scale) {
            if (trackId % 3 == 0)
                return false;
            *isSigned = trackId % 2 == 0;
            *scale = 0.001 * trackId;
            return true;
        });
        return true;
    }();
    Q_UNUSED(formatSet)
    const int asked = data[0] % 9;
    GetCurrentValues message(0x1234, qint16(asked));
    int values = 0;
    QObject::connect(&message, &GetCurrentValues::gotCurrentValue,
                     [&values](quint64 serial, quint16, quint32, double) {
                         if (serial != 0x1234)
                             __builtin_trap();
                         ++values;
                     });
    message.setKeepNumber(true);
    message.composeFrame();
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    message.tryToParseAnswer(input);
    message.tryToParseAnswer(input.left(input.size() / 2));
    message.stopRetryTimer();
    // At most the values asked for per frame, and the input was read twice.
    if (values > 2 * asked * input.count("<msg>"))
        __builtin_trap();
    return 0;
}
