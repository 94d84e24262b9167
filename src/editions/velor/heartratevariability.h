#pragma once

#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <vector>

// Heart-rate variability from the belt's RR intervals: for every RR value
// that follows a positive one, the successive difference, and over the last
// 10 min (38400 sample numbers) the standard deviation of the RR values and
// the root mean square of the successive differences. The window and the
// previous value carry from one input window to the next.
class HeartRateVariability
{
public:
    struct Sample
    {
        qint64 sampleNumber;
        double difference;
        double deviation; // 0 while the window holds one value
        double rmssd;
    };

    void process(const qint64 *sampleNumbers, const double *values, std::size_t n, std::vector<Sample> &out);

private:
    struct Beat
    {
        qint64 sampleNumber;
        double rr;
        double difference;
    };
    std::deque<Beat> m_window;
    double m_previous = 0.0;
};
