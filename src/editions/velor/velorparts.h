#pragma once

#include "editionparts.h"

// The soldier edition beside the generic graph: the belts its kits name join
// the belt list, and with "VELOR/AutomaticMode" (read once at start) a kit
// that comes back is uploaded, processed and stopped without a click.
class VelorParts : public EditionParts
{
public:
    void build(const EditionContext &context) override;

    // The soldier's kit model connected to the graph: its belts (also for the
    // editions that show the soldier's kits) and, where the kit model runs the
    // automatic mode (only in an edition that has it), its kits' upload,
    // processing and stop.
    static void connectKits(const EditionContext &context);

private:
    static void connectAutomaticMode(const EditionContext &context);
};
