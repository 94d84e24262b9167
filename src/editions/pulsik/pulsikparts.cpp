#include "pulsikparts.h"

#include "cardioshirt.h"
#include "livecontroller.h"
#include "livestreampublisher.h"
#include "setupcontrollercardio.h"
#include "velorparts.h"

#include <QQmlContext>

PulsikParts::~PulsikParts()
{
    // The publisher reads the tracks until its thread ends; the shirt watches the registry.
    delete m_publisher;
    m_publisher = nullptr;
    delete m_shirt;
    m_shirt = nullptr;
}

void PulsikParts::build(const EditionContext &context)
{
    // The cardio edition shows the soldier's kits and their belts.
    VelorParts::connectKits(context);
    m_shirt = new CardioShirt(context.deviceManager, context.measurementController);
    m_publisher = new LiveStreamPublisher;
    if (auto *cardio = qobject_cast<SetupControllerCardio *>(context.setupController)) {
        cardio->setLiveController(context.liveController);
        cardio->setCardioShirt(m_shirt);
    }
}

void PulsikParts::setContextProperties(QQmlContext *context) const
{
    context->setContextProperty(QStringLiteral("cardioShirt"), m_shirt);
    context->setContextProperty(QStringLiteral("liveStreamPublisher"), m_publisher);
}
