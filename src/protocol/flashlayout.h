#pragma once

#include "flashaddress.h"

#include <QString>

// Fixed places in a sensor device's flash, as the device firmware lays them out.
// Addresses here are packed: LUN << 24 | block << 8 | page.
namespace FlashLayout {

// Measurement allocation table: LUN 0 block 1, read up to (and including) LUN 0 block 2 page 0.
constexpr quint32 kAllocationTableFirst = 0x00000100;
constexpr quint32 kAllocationTableEnd = 0x00000200;
constexpr int kAllocationEntrySize = 20;
constexpr int kAllocationEntriesPerPage = int(FlashAddress::PageSize) / kAllocationEntrySize; // 102

// Device event log: LUN 0 block 2, read up to (and including) LUN 0 block 3 page 0.
constexpr quint32 kEventLogFirst = 0x00000200;
constexpr quint32 kEventLogEnd = 0x00000300;
constexpr int kEventLogEntrySize = 10;
constexpr int kEventLogEntriesPerPage = int(FlashAddress::PageSize) / kEventLogEntrySize; // 204

// The page the device test runner reads against the test pattern.
constexpr quint32 kTestPage = 0x00000300;

// The last page of the flash; as a stop address it marks a recording that was never stopped.
constexpr quint32 kFlashEnd = 0x010FFF3F;

// Firmware above this revision closes every sample record with a CRC-16.
constexpr quint64 kRecordCrcFirmware = 170704000000ULL;

inline bool recordsCarryCrc(quint64 firmwareRevision)
{
    return firmwareRevision > kRecordCrcFirmware;
}

// The revision in the first 12 characters of a firmware text (YYMMDDhhmmss); 0 when unknown.
inline quint64 firmwareRevision(const QString &firmware)
{
    if (firmware.size() < 12)
        return 0;
    for (int i = 0; i < 12; ++i) {
        if (firmware.at(i) < QLatin1Char('0') || firmware.at(i) > QLatin1Char('9'))
            return 0;
    }
    return firmware.left(12).toULongLong();
}

} // namespace FlashLayout
