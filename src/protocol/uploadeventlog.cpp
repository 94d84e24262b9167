/*
 * Reads the event log one page at a time: each answer's entries are appended to m_entries, and
 * whether the page held any decides if another page is requested or the collected lines go out
 * through eventLogRead.
 */
#include "uploadeventlog.h"

#include "flashlayout.h"

#include <QDebug>

UploadEventLog::UploadEventLog(quint64 deviceSerial)
    : FlashPageReader(deviceSerial), m_current(FlashAddress::fromPacked(FlashLayout::kEventLogFirst)),
      m_first(m_current), m_end(FlashAddress::fromPacked(FlashLayout::kEventLogEnd))
{
}

void UploadEventLog::resetMessage()
{
    // A restarted read begins again at the first page with an empty list, so no entry is listed
    // twice.
    m_current = m_first;
    m_pageHadEntries = false;
    m_entries.clear();
    FlashPageReader::resetMessage();
}

void UploadEventLog::BeforeComposeHook()
{
    composePageRequest(m_current, QByteArrayLiteral("<NOK"));
}

bool UploadEventLog::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    qDebug() << "start parsing Event Log";
    const QVector<EventLogEntry> found = EventLogPage::parse(pageBytes(data, start, end));
    for (const EventLogEntry &entry : found)
        qDebug().noquote() << entry.logLine();
    m_entries += found;
    m_pageHadEntries = !found.isEmpty();
    return true;
}

void UploadEventLog::answerAccepted()
{
    const bool more = stepToNextPage(m_current, m_end, m_pageHadEntries);
    qDebug() << " Upload a next Event Log Page? " << m_success;
    if (more)
        return;
    // Reached only when no further page follows, so receivers get the whole log in one list.
    QStringList lines;
    lines.reserve(m_entries.size());
    for (const EventLogEntry &entry : qAsConst(m_entries))
        lines << entry.logLine().trimmed();
    emit eventLogRead(getDeviceSerial(), lines);
}
