#pragma once

#include "editionparts.h"

class DecaLiveFeed;
class DecaNetworkStatsModel;

// The team-sport edition beside the generic graph: the live feed of positions
// and the anchors' statistics shown on the measurement page (what is shown ends
// with the feed), and the players' places handed to the set-up and to the
// anchor choice.
class FeldoParts : public EditionParts
{
public:
    ~FeldoParts() override;

    void build(const EditionContext &context) override;
    void setContextProperties(QQmlContext *context) const override;

    DecaLiveFeed *liveFeed() const { return m_liveFeed; }
    DecaNetworkStatsModel *networkStats() const { return m_networkStats; }

private:
    DecaLiveFeed *m_liveFeed = nullptr;
    DecaNetworkStatsModel *m_networkStats = nullptr;
};
