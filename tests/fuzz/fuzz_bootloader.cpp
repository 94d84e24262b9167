// The USB bootloader's answers during a firmware transfer. The input is a script: each step's first
// byte picks what happens next (an answer of the next bytes arriving, the block's acknowledgement
// time running out, the ready poll or the restart poll); the transfer's stage must stay consistent
// and its block number within the image.

#include "fuzzsupport.h"

#include "scriptedline.h"
#include "testenvironment.h"
#include "usbcommunication.h"

#include <QFile>

namespace {

constexpr int kImageBytes = 1000; // eight blocks, the last one padded

QString imageFile()
{
    static const QString path = [] {
        const QString p = TestEnvironment::current()->root() + QStringLiteral("/image.bin");
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(QByteArray(kImageBytes, 'i'));
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScriptedLine line;
    line.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    USBcommunication transfer(&line, imageFile());
    bool ended = false;
    QObject::connect(&transfer, &USBcommunication::UpgradeDone, [&ended] {
        if (ended)
            __builtin_trap(); // one end only
        ended = true;
    });
    const int lastBlock = (kImageBytes + USBcommunication::DataSize - 1) / USBcommunication::DataSize;
    size_t at = 0;
    while (at < size) {
        const uint8_t step = data[at++];
        switch (step & 3) {
        case 0: {
            const size_t length = std::min<size_t>(step >> 2, size - at);
            line.deliver(QByteArray(reinterpret_cast<const char *>(data + at), int(length)));
            at += length;
            transfer.readFromUSB();
            break;
        }
        case 1:
            transfer.ackTimeout();
            break;
        case 2:
            transfer.checkForDeviceReady();
            break;
        default:
            transfer.rebootTimeout();
            break;
        }
        // The end block follows the last data block; nothing goes beyond.
        if (transfer.blockNumber() < 1 || transfer.blockNumber() > lastBlock + 1)
            __builtin_trap();
        const bool over = transfer.stage() == USBcommunication::Stage::Done ||
                          transfer.stage() == USBcommunication::Stage::Failed;
        if (over != ended)
            __builtin_trap();
    }
    return 0;
}
