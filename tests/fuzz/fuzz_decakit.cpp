// Player kits of the team-sport edition ("kqfk"), read as its header only and in full. The kit
// list and the positioning set-up go on to ask a read kit for its shin sensors.

#include "fuzzsupport.h"

#include "decakit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<DecaKit>(
            data, size, [] { return new DecaKit(0); }, mode,
            [](DecaKit *kit) {
                kit->label();
                const QList<quint64> serials = kit->deviceSerials();
                if (serials.size() > 2 || serials.contains(0))
                    __builtin_trap();
            });
    return 0;
}
