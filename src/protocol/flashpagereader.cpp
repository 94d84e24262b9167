/*
 * Sets up the request for one flash page and decides, once a page has been read, whether the walk
 * goes on.
 */
#include "flashpagereader.h"

void FlashPageReader::composePageRequest(const FlashAddress &page, const QByteArray &nokTag)
{
    m_commandTag = QByteArrayLiteral("<GetFlashPage>");
    putFlashAddress(page);
    m_answerTag = QByteArrayLiteral("<SndFlashPage>");
    m_nokTag = nokTag;
    // checkAnswerLength compares this exactly, so a page answer of another size fails.
    m_expectedAnswerLength = int(FlashAddress::PageSize);
}

bool FlashPageReader::stepToNextPage(FlashAddress &current, const FlashAddress &end, bool pageHadEntries)
{
    if (current < end && pageHadEntries) {
        current.nextPage();
        m_done = false;
        m_success = true; // the scheduler queues the request for the next page
        return true;
    }
    m_done = true;
    m_success = false;
    return false;
}
