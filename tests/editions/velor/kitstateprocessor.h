#pragma once

// A stand-in for the kit processing: it ends a one-kit run the way the kit processing does, with the
// kit processed (and its version recorded) or, when told to fail, back to uploaded. It runs on a
// thread of the pool, as the real one does.

#include "kit.h"
#include "measurement.h"
#include "processor.h"
#include "processorcontroller.h"
#include "utils.h"
#include "velorkit.h"
#include "velorprocessor.h"

#include <atomic>

class KitStateProcessor : public Processor
{
public:
    explicit KitStateProcessor(bool succeed) : Processor(4, nullptr), m_succeed(succeed) {}

    void startProcessKit(bool force, QString kitIdHex) override
    {
        Q_UNUSED(force)
        Measurement *m = measurement();
        Kit *kit = m ? m->getKit(idFromHexString(kitIdHex)) : nullptr;
        if (kit) {
            if (m_succeed) {
                kit->setProcessorVersion(VelorProcessors::KVelorProcessor);
                kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_PROCESSED);
            } else {
                kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADED);
            }
        }
        runs().fetch_add(1);
        finishProcessing();
    }

    static std::atomic<int> &runs()
    {
        static std::atomic<int> count{0};
        return count;
    }

    // Makes this stand-in the processor of the kit processing id.
    static void install(bool succeed)
    {
        // The stage's own registration (its version, kit by kit), then this stand-in as its maker.
        VelorProcessor::registerWithController();
        ProcessorController::registerProcessorMaker(
            VelorProcessors::KVelorProcessor, [succeed](int) { return new KitStateProcessor(succeed); });
    }

private:
    bool m_succeed;
};
