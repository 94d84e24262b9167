#pragma once

#include "flashpagereader.h"

// Reads one page and checks it against the flash test pattern: byte i equals i mod 256.
class GetFlashPageTest : public FlashPageReader
{
    Q_OBJECT
public:
    // Only the first page is read; the last address is kept as given.
    GetFlashPageTest(quint64 deviceSerial, const FlashAddress &first, const FlashAddress &last);

    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;

    // Offset of the first byte out of pattern in the last page read, or -1.
    int firstMismatch() const { return m_firstMismatch; }

private:
    FlashAddress m_page;
    FlashAddress m_last;
    int m_firstMismatch = -1;
};
