#pragma once

#include "processor.h"

// The running edition's processing id (stored with its results, "TempaProcessorEnum" for the screens).
namespace TempaProcessors {
Q_NAMESPACE
enum Ids
{
    KTempaProcessor = 257
};
Q_ENUM_NS(Ids)
} // namespace TempaProcessors

class Kit;

// The running edition's stage: per kit (a left and a right foot sensor) the feet's ground-contact
// times are gathered into kit tracks cut to the run time, orientation is computed for all devices,
// step rate and flight time follow from the alternation of the feet, and the run is summed up per
// split between the user's tags.
class TempaProcessor : public Processor
{
    Q_OBJECT
public:
    // Kit attributes holding the foot sensors' serials as hexadecimal text.
    enum
    {
        ATTR_LEFT_SERIAL = 2,
        ATTR_RIGHT_SERIAL = 3
    };

    explicit TempaProcessor(QObject *parent = nullptr);

    void startProcessing() override;
    QString getName() override { return QStringLiteral("Kit Processor"); }
    QString getGroup() override { return QStringLiteral("TEMPA"); }

    void trimToRunTime(quint64 serial, int trackId);
    // Removes the contacts of no length (0 or below, as a faulty sensor may report) from a kit track.
    void dropImpossibleContacts(quint64 serial, int trackId);
    // False when a foot's kit track is missing (nothing was computed).
    bool calcGroundContactTimes(Kit *kit);
    void calcSplitBasedAverages(Kit *kit);
};
