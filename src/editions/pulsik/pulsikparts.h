#pragma once

#include "editionparts.h"

class CardioShirt;
class LiveStreamPublisher;

// The cardio edition beside the generic graph: the shirt its set-up drives
// through the live controller, and the publisher of the live stream.
class PulsikParts : public EditionParts
{
public:
    ~PulsikParts() override;

    void build(const EditionContext &context) override;
    void setContextProperties(QQmlContext *context) const override;

    CardioShirt *shirt() const { return m_shirt; }
    LiveStreamPublisher *publisher() const { return m_publisher; }

private:
    CardioShirt *m_shirt = nullptr;
    LiveStreamPublisher *m_publisher = nullptr;
};
