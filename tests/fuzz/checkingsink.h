#pragma once

// The sink of the sample-record fuzz targets: it stops the run at once when
// the parser hands over a sample that does not lie inside the data it gave.

#include "samplerecordparser.h"

namespace fuzz {

class CheckingSink : public SampleSink
{
public:
    void storeSamples(const QByteArray &data, int width, const quint32 *, const int *offsets,
                      int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (offsets[i] < 0 || offsets[i] + width > data.size())
                __builtin_trap();
        }
    }
};

} // namespace fuzz
