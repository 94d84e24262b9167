#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

// Reader of the measurement allocation table that a device keeps in LUN 0, block 1 of its flash.
// Each page holds up to 102 entries of 20 bytes (big-endian):
//   id (8), start address (4), CRC-16 over bytes 0..11 (2), stop address (4), CRC-16 over 14..17 (2).
// An entry with a valid first part and an erased or damaged stop part is a recording that was
// started and never stopped; it is reported with the flash end address as its stop.
namespace AllocationTable {

// Measurement id -> (packed start address, packed stop address), in ascending id order.
using Table = QMap<quint64, QPair<quint32, quint32>>;

struct PageResult
{
    int complete = 0; // entries with both parts valid
    int started = 0;  // entries whose stop part was never written
    bool hadEntries() const { return complete + started > 0; }
};

// Reads every entry of one table page into table (a later entry for an id replaces an earlier one).
PageResult parsePage(const QByteArray &page, Table &table, quint64 deviceSerial = 0, int pageNumber = 0);

// Whether a recording's range can be read: both addresses inside the flash and the stop not before
// the start. On failure, why (when given) says what is wrong in words for the user.
bool checkRange(quint32 start, quint32 stop, QString *why = nullptr);

} // namespace AllocationTable
