#pragma once

#include "editionparts.h"

class HrBeltModel;
class KitModel;

// The soldier edition beside the generic graph: the belts its kits name join
// the belt list, and with "VELOR/AutomaticMode" (read once at start) a kit
// that comes back is uploaded, processed and stopped without a click.
class VelorParts : public EditionParts
{
public:
    void build(const EditionContext &context) override;

    // The belts a kit of the soldier's kit model names join the belt list
    // (also for the editions that show the soldier's kits).
    static void connectKitBelts(KitModel *kits, HrBeltModel *belts);

private:
    static void connectAutomaticMode(const EditionContext &context);
};
