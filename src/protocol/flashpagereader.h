#pragma once

#include "message.h"

// Base of the readers that fetch one flash page per exchange: "<GetFlashPage>" with the page
// address, answered by "<SndFlashPage>" and exactly 2048 bytes.
class FlashPageReader : public Message
{
    Q_OBJECT
public:
    explicit FlashPageReader(quint64 deviceSerial) : Message(deviceSerial) {}

protected:
    void composePageRequest(const FlashAddress &page, const QByteArray &nokTag);
    // For readers that walk pages until one without entries: moves current on and keeps the
    // message going (true) while current lies before end and the page had entries; else done.
    bool stepToNextPage(FlashAddress &current, const FlashAddress &end, bool pageHadEntries);
    static QByteArray pageBytes(const QByteArray &data, int start, int end)
    {
        return QByteArray::fromRawData(data.constData() + start, end - start);
    }
};
