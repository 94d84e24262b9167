#pragma once

#include "message.h"

// Erases the flash blocks from a first to a last address (both erased), one block per exchange.
class DeleteFlashBlock : public Message
{
    Q_OBJECT
public:
    DeleteFlashBlock(quint64 deviceSerial, const FlashAddress &first, const FlashAddress &last);

    void BeforeComposeHook() override;
    void answerAccepted() override;
    // In packed-address units (one block counts 256).
    int totalSteps() override;
    int remainingSteps() override;

    FlashAddress currentAddress() const { return m_current; }

private:
    FlashAddress m_current;
    FlashAddress m_first;
    FlashAddress m_last;
};
