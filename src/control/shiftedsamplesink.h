#pragma once

#include "samplerecordparser.h"

#include <vector>

// Hands a slot's samples on to another sink under numbers moved on by a fixed offset: a stream
// whose device counts from 0 again continues after what the measurement already holds.
class ShiftedSampleSink : public SampleSink
{
public:
    ShiftedSampleSink(SampleSink *target, quint32 offset) : m_target(target), m_offset(offset) {}

    void storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers, const int *offsets,
                      int count) override
    {
        m_numbers.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            m_numbers[size_t(i)] = sampleNumbers[i] + m_offset;
        m_target->storeSamples(data, width, m_numbers.data(), offsets, count);
    }

private:
    SampleSink *m_target;
    quint32 m_offset;
    std::vector<quint32> m_numbers;
};
