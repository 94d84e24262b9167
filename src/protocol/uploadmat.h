#pragma once

#include "allocationtable.h"
#include "flashpagereader.h"

#include <QMap>
#include <QMutex>
#include <QPair>

// Reads a device's measurement allocation table page by page (LUN 0 block 1, at most up to
// LUN 0 block 2 page 0) until a page without a valid entry, then reports the whole table.
class UploadMAT : public FlashPageReader
{
    Q_OBJECT
public:
    explicit UploadMAT(quint64 deviceSerial);

    void resetMessage() override;
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
    void answerAccepted() override;
    void disposeMessage() override;

    FlashAddress currentPage() const { return m_current; }

signals:
    void deviceMATcomplete(quint64 deviceSerial, QMap<quint64, QPair<quint32, quint32>> measurementsOnDevice);

private:
    FlashAddress m_current;
    FlashAddress m_first;
    FlashAddress m_end;
    bool m_pageHadEntries = false;
    AllocationTable::Table m_table;
    QMutex m_parserLock;
};
