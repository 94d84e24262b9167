#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The device event log in LUN 0, block 2 of the flash: 10-byte entries (big-endian) packed from the
// start of each page: time stamp (4, device clock), event id (2, one bit per event), argument (2),
// CRC-16 over the first 8 bytes (2).
struct EventLogEntry
{
    quint32 timestamp = 0;
    quint16 eventId = 0;
    quint16 argument = 0;

    // Event name; for "PowerState changed" and "MPU mode changed" the argument is named too.
    QString eventName() const;
    QString argumentText() const;
    // The application-log line for this entry.
    QString logLine() const;

    bool operator==(const EventLogEntry &o) const
    {
        return timestamp == o.timestamp && eventId == o.eventId && argument == o.argument;
    }
};

namespace EventLogPage {
// The entries of one page whose CRC matches, in page order; damaged and erased entries are skipped.
QVector<EventLogEntry> parse(const QByteArray &page);
} // namespace EventLogPage
