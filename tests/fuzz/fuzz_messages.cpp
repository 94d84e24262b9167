// Answer parsers of the device messages: the first byte picks the message,
// the rest is what arrives from the device. Messages keep number 0, so an
// answer frame is "<msg>\0<tag>payload</msg>\r\n".

#include "fuzzsupport.h"

#include "flashaddress.h"
#include "getflashpagetest.h"
#include "queries.h"
#include "uploaddatapages.h"
#include "uploadeventlog.h"
#include "uploadheader.h"
#include "uploadmat.h"

#include <functional>

namespace {

constexpr quint64 kSerial = 0x1234;

std::unique_ptr<Message> makeMessage(quint8 which)
{
    // The order is part of the input format: inserting a maker shifts which message existing
    // inputs select, and even appending one changes the modulus.
    const std::function<Message *()> makers[] = {
        [] { return new GetSerial(QStringLiteral("fuzz")); },
        [] { return new GetState(kSerial); },
        [] { return new GetFirmware(kSerial); },
        [] { return new GetBatVoltage(kSerial); },
        [] { return new GetIsCharging(kSerial); },
        [] { return new GetChgCurrent(kSerial); },
        [] { return new GetLastAddress(kSerial); },
        [] { return new GetFeatures(kSerial); },
        [] { return new GetBtAddress(kSerial); },
        [] { return new GetDecaEUI(kSerial); },
        [] { return new GetDecaNID(kSerial); },
        [] { return new GetConnectedInterfaces(kSerial); },
        [] { return new UploadHeader(kSerial, FlashAddress(1, 10, 0), 0x42); },
        [] { return new UploadMAT(kSerial); },
        [] { return new UploadEventLog(kSerial); },
        [] { return new GetFlashPageTest(kSerial, FlashAddress(1, 10, 0), FlashAddress(1, 10, 3)); },
        [] {
            auto *pages = new UploadDataPages(kSerial, 0x42, FlashAddress(1, 10, 1), FlashAddress(1, 10, 5));
            // No measurement header is read here, so the slot widths one would supply are set by
            // hand.
            pages->setSlotWidths({2, 6, 4, 1});
            return pages;
        },
    };
    constexpr size_t count = sizeof(makers) / sizeof(makers[0]);
    // The modulo lets every byte value pick a maker: with 17 of them, 20 gives index 3,
    // GetBatVoltage.
    return std::unique_ptr<Message>(makers[which % count]());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no byte to pick a message, and size - 1 below would wrap around.
    if (size < 1)
        return 0;
    std::unique_ptr<Message> message = makeMessage(data[0]);
    // Set before the frame is composed, so that the number answers must carry stays the same for
    // every input.
    message->setKeepNumber(true);
    message->composeFrame();
    // Answers may arrive in one block or over several.
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    message->tryToParseAnswer(input);
    // The same object parses again, starting from whatever state the full input left; 7 bytes are
    // cut to the first 3.
    message->tryToParseAnswer(input.left(input.size() / 2));
    message->stopRetryTimer();
    return 0;
}
