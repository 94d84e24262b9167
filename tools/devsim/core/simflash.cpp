/*
 * Serves a simulated device's flash over its command interface. The handlers registered at
 * installation decode packed page addresses from the request, check them, and answer from the
 * flash image or refuse. Both read commands share the page counter and its signal, while the
 * drop-once set affects range reads alone. New recordings enter through addRecording(), which
 * first brings the CRC choice and serial in line with the device's present state.
 */
#include "simflash.h"

#include "simdevice.h"

namespace devsim {

namespace {

// Reads four big-endian bytes, so 01 02 03 04 gives 0x01020304. The payload must hold offset + 4
// bytes. Without the quint8 cast a byte of 0x80 or more could sign-extend and overwrite the higher
// bytes.
quint32 addressAt(const QByteArray &payload, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(payload.at(offset + i));
    return value;
}

const QByteArray pageAnswerTag = QByteArrayLiteral("<SndFlashPage>");

Reply erasedPage()
{
    return SimDevice::answer(pageAnswerTag, QByteArray(FlashImage::kPageSize, char(0xFF)));
}

} // namespace

SimFlash::SimFlash(SimDevice *device) : QObject(device), m_device(device), m_flash(device->serial())
{
    setObjectName(QStringLiteral("SimFlash"));
}

SimFlash *SimFlash::of(const SimDevice *device)
{
    return device ? device->findChild<SimFlash *>(QStringLiteral("SimFlash"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Compares the first 12 characters as a number, strictly: "170704000001" passes, "170704000000"
// does not. Text that is no number counts as firmware without the CRC.
bool SimFlash::firmwareWritesRecordCrc(const QByteArray &firmwareRevision)
{
    bool ok = false;
    const quint64 revision = firmwareRevision.left(12).toULongLong(&ok);
    return ok && revision > 170704000000ULL;
}

SimFlash *SimFlash::install(SimDevice *device)
{
    if (SimFlash *existing = of(device))
        return existing;
    auto *flash = new SimFlash(device);

    // Reads: a resend reads the flash again (a page lost on the way is sent this time).
    const auto readPage = [flash](SimDevice &, const Request &r) {
        const quint32 address = addressAt(r.payload, 0);
        if (!FlashImage::isValid(address))
            return flash->m_acceptsInvalid ? erasedPage() : SimDevice::nok(ErrorFlashAddress);
        ++flash->m_pagesServed;
        emit flash->pageServed(address, flash->m_pagesServed);
        return SimDevice::answer(pageAnswerTag, flash->m_flash.image().readPage(address));
    };
    device->registerCommand("<GetFlashPage>", 4, readPage, SimDevice::OnResend::RunAgain);

    const auto readPages = [flash](SimDevice &, const Request &r) {
        const quint32 first = addressAt(r.payload, 0);
        const quint32 last = addressAt(r.payload, 4);
        // Both ends are inclusive, so a linear distance of 255 means 256 pages, the most allowed,
        // and a distance of 256 is refused. The order check comes first because the unsigned
        // subtraction would wrap for a backward range.
        if (!FlashImage::isValid(first) || !FlashImage::isValid(last) || last < first ||
            FlashImage::linear(last) - FlashImage::linear(first) >= quint32(MaxPagesPerRequest))
            return flash->m_acceptsInvalid ? erasedPage() : SimDevice::nok(ErrorFlashAddress);
        Reply reply;
        int offset = 0;
        for (quint32 page = first;; page = FlashImage::nextPage(page), ++offset) {
            // remove() both tests and clears the mark, so a repeated request carries the page.
            // With the second of three pages dropped, the frames have offsets 0 and 2.
            if (flash->m_dropOnce.remove(page)) {
                // Lost on the way: the frame is missing, the numbering goes on.
            } else {
                ++flash->m_pagesServed;
                emit flash->pageServed(page, flash->m_pagesServed);
                reply.append(AnswerFrame{offset, pageAnswerTag, flash->m_flash.image().readPage(page)});
            }
            if (page == last)
                break;
        }
        return reply;
    };
    device->registerCommand("<GetFlashPages>", 8, readPages, SimDevice::OnResend::RunAgain);

    device->registerCommand("<DeleteBlock>", 4, [flash](SimDevice &, const Request &r) {
        const quint32 address = addressAt(r.payload, 0);
        if (!flash->m_flash.image().eraseBlock(address))
            return SimDevice::nok(ErrorFlashAddress);
        return SimDevice::ok();
    });
    return flash;
}

RecordingInfo SimFlash::addRecording(RecordingSpec spec)
{
    // Overrides whatever the caller set in spec. The serial is copied again too, as the device's
    // may have changed since the flash was constructed.
    spec.recordCrc = firmwareWritesRecordCrc(m_device->state().firmwareRevision);
    m_flash.setSerial(m_device->serial());
    const RecordingInfo info = m_flash.addRecording(spec);
    // A failed write leaves the device's last address as it was.
    if (info.ok)
        m_device->mutableState().lastAddress = m_flash.lastWrittenPage();
    return info;
}

} // namespace devsim
