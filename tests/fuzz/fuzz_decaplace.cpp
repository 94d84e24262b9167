// Places of the team-sport edition ("kqpl"): a pitch with its anchors, read as its header only and
// in full; a place read goes into a measurement by its size, name and anchors.

#include "fuzzsupport.h"

#include "decaplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<DecaPlace>(
            data, size, [] { return new DecaPlace(0); }, mode,
            [](DecaPlace *place) {
                place->name();
                place->size();
                for (int position = DecaPlace::FirstPosition; position <= DecaPlace::LastPosition; ++position)
                    place->anchorAt(position);
            });
    return 0;
}
