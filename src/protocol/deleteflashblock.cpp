/*
 * Walks a range of flash blocks, putting the current address into each request and stepping to the
 * next block only when an answer has been accepted.
 */
#include "deleteflashblock.h"

#include <QDebug>

DeleteFlashBlock::DeleteFlashBlock(quint64 deviceSerial, const FlashAddress &first, const FlashAddress &last)
    : Message(deviceSerial), m_current(first), m_first(first), m_last(last)
{
}

void DeleteFlashBlock::BeforeComposeHook()
{
    m_commandTag = QByteArrayLiteral("<DeleteBlock>");
    putFlashAddress(m_current);
}

void DeleteFlashBlock::answerAccepted()
{
    if (m_current < m_last) {
        m_current.nextBlock();
        m_done = false;
        m_success = true; // the scheduler queues the next block's erase
    } else {
        m_done = true;
    }
    qDebug() << " Deleted flash lun / block: " << m_current.getLun() << "/" << m_current.getBlock();
}

int DeleteFlashBlock::totalSteps()
{
    // Same-page addresses in blocks 3 and 5 of one LUN give 512, two steps of 256.
    return int(m_last.toPacked() - m_first.toPacked());
}

int DeleteFlashBlock::remainingSteps()
{
    return int(m_last.toPacked() - m_current.toPacked());
}
