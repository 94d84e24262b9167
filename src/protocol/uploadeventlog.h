#pragma once

#include "eventlogpage.h"
#include "flashpagereader.h"

#include <QStringList>
#include <QVector>

// Reads a device's event log (LUN 0 block 2, at most up to LUN 0 block 3 page 0) page by page
// until a page without a valid entry, and writes every entry to the application log.
class UploadEventLog : public FlashPageReader
{
    Q_OBJECT
public:
    explicit UploadEventLog(quint64 deviceSerial);

    void resetMessage() override;
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
    void answerAccepted() override;

    // The entries read so far, in log order.
    const QVector<EventLogEntry> &entries() const { return m_entries; }
    FlashAddress currentPage() const { return m_current; }

signals:
    // The log is read to its end: its entries as the application log shows them.
    void eventLogRead(quint64 deviceSerial, QStringList lines);

private:
    FlashAddress m_current;
    FlashAddress m_first;
    FlashAddress m_end;
    bool m_pageHadEntries = false;
    QVector<EventLogEntry> m_entries;
};
