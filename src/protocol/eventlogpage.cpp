/*
 * Cuts a raw log page into fixed-size entries, keeps those whose checksum matches and turns an
 * entry into readable text. Parsing fills only the numeric fields; names are looked up later, when
 * text is asked for.
 */
#include "eventlogpage.h"

#include "flashlayout.h"
#include "korvanhelper.h"
#include "utils.h"

#include <QtEndian>

namespace {
constexpr quint16 kPowerStateChanged = 8;
constexpr quint16 kMpuModeChanged = 64;
} // namespace

QString EventLogEntry::eventName() const
{
    return KorvanHelper::deviceEventToString(eventId);
}

QString EventLogEntry::argumentText() const
{
    if (eventId == kPowerStateChanged)
        return KorvanHelper::activityStateToString(argument);
    if (eventId == kMpuModeChanged)
        return KorvanHelper::mpuModeToString(argument);
    return QString::number(argument);
}

QString EventLogEntry::logLine() const
{
    return " EventLog Entry found. Time: " + QString::number(timestamp) +
           " EventId: " + QString::number(eventId) + "Event Name: " + eventName() +
           " EventArgument: " + argumentText();
}

QVector<EventLogEntry> EventLogPage::parse(const QByteArray &page)
{
    QVector<EventLogEntry> entries;
    const auto *u = reinterpret_cast<const uchar *>(page.constData());
    // A tail too short for a whole entry is left unread: 2048 bytes give 204 entries and 8 spare
    // bytes.
    for (int pos = 0; pos + FlashLayout::kEventLogEntrySize <= page.size();
         pos += FlashLayout::kEventLogEntrySize) {
        // A mismatch skips just this entry, so intact ones after it are still found.
        if (crc16(page.constData() + pos, 8) != qFromBigEndian<quint16>(u + pos + 8))
            continue;
        EventLogEntry e;
        e.timestamp = qFromBigEndian<quint32>(u + pos);
        e.eventId = qFromBigEndian<quint16>(u + pos + 4);
        e.argument = qFromBigEndian<quint16>(u + pos + 6);
        entries.append(e);
    }
    return entries;
}
