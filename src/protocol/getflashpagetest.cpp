/*
 * Requests one flash page and compares its bytes with a counting pattern; a mismatch makes the
 * parse, and so the message, fail.
 */
#include "getflashpagetest.h"

#include "logcategories.h"

GetFlashPageTest::GetFlashPageTest(quint64 deviceSerial, const FlashAddress &first, const FlashAddress &last)
    : FlashPageReader(deviceSerial), m_page(first), m_last(last)
{
    setRetryInterval(DefaultRetryInterval);
}

void GetFlashPageTest::BeforeComposeHook()
{
    composePageRequest(m_page, QByteArrayLiteral("<NOK>"));
}

bool GetFlashPageTest::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    m_firstMismatch = -1;
    for (int i = start; i < end; ++i) {
        // The pattern restarts after 256 bytes: offset 255 must hold 255, offset 256 holds 0
        // again.
        if (quint8(data.at(i)) != quint8((i - start) % 256)) {
            m_firstMismatch = i - start;
            qCWarning(lcTesting) << "flash test page differs from the pattern at byte" << m_firstMismatch;
            return false;
        }
    }
    return true;
}
