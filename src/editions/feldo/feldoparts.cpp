/*
 * Builds the live feed and the statistics table and connects them, so that the feed fills the
 * table and its stop empties it. The kit model's places are then shared with the set-up controller
 * and two device lists. build() must come before setContextProperties(), which passes on the
 * pointers as they stand.
 */
#include "feldoparts.h"

#include "decakitmodel.h"
#include "decalivefeed.h"
#include "decanetworkstatsmodel.h"
#include "devicemanager.h"
#include "filtereddevicesmodel.h"
#include "setupcontrollerdeca.h"

#include <QQmlContext>

FeldoParts::~FeldoParts()
{
    // The feed reads the live measurement's tracks: it goes before the measurements.
    delete m_liveFeed;
    m_liveFeed = nullptr;
    // The table goes after the feed, whose signals reach it.
    delete m_networkStats;
    m_networkStats = nullptr;
}

void FeldoParts::build(const EditionContext &context)
{
    m_liveFeed = new DecaLiveFeed;
    m_networkStats = new DecaNetworkStatsModel;
    QObject::connect(m_liveFeed, &DecaLiveFeed::anchorStats, m_networkStats, &DecaNetworkStatsModel::setAnchorStats);
    QObject::connect(m_liveFeed, &DecaLiveFeed::stopped, m_networkStats, &DecaNetworkStatsModel::clear);
    // The set-up and the anchor choice work on the kit model's places.
    if (auto *players = qobject_cast<DecaKitModel *>(context.kitModel)) {
        if (auto *deca = qobject_cast<SetupControllerDeca *>(context.setupController))
            deca->setPlaces(players->placesModel());
        context.deviceManager->getDecaUnassignedAnchorsModel()->setPlaceLookup(players->placesModel());
        context.deviceManager->getUnassignedDevicesModel()->setPlaceLookup(players->placesModel());
    }
}

void FeldoParts::setContextProperties(QQmlContext *context) const
{
    // The context doesn't own these objects; they stay with this class, which deletes them.
    context->setContextProperty(QStringLiteral("decaNetworkStatsModel"), m_networkStats);
    context->setContextProperty(QStringLiteral("decaLiveFeed"), m_liveFeed);
}
