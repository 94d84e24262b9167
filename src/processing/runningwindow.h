#pragma once

#include <QtGlobal>

#include <deque>
#include <set>

// The median of a window whose values enter and leave one at a time, in O(log w) per change: the
// lower values and the upper values are kept apart, the median being the smallest upper value (the
// value at sorted index n / 2, the upper of the two middle values for even n).
class SlidingMedian
{
public:
    void insert(double value)
    {
        if (m_high.empty() || value >= *m_high.begin())
            m_high.insert(value);
        else
            m_low.insert(value);
        rebalance();
    }
    void erase(double value)
    {
        auto low = m_low.empty() ? m_low.end() : m_low.find(value);
        if (low != m_low.end())
            m_low.erase(low);
        else if (auto high = m_high.find(value); high != m_high.end())
            m_high.erase(high);
        rebalance();
    }
    bool empty() const { return m_high.empty(); }
    size_t size() const { return m_low.size() + m_high.size(); }
    double median() const { return *m_high.begin(); }

private:
    void rebalance()
    {
        const size_t lowWanted = size() / 2;
        while (m_low.size() > lowWanted) {
            auto last = std::prev(m_low.end());
            m_high.insert(*last);
            m_low.erase(last);
        }
        while (m_low.size() < lowWanted) {
            m_low.insert(*m_high.begin());
            m_high.erase(m_high.begin());
        }
    }
    std::multiset<double> m_low;
    std::multiset<double> m_high;
};

// The running mean of a stream of samples, carried across data windows. type chooses the reference
// sample an output may be placed at: 0 the sample `window` back, 1 half a window back (centred), 2 the
// sample itself, others the first sample. A jump of more than `gap` sample numbers restarts the mean.
class RunningMean
{
public:
    RunningMean(quint32 gap, int window, int type, int step)
        : m_gap(gap), m_window(window > 0 ? window : 1), m_type(type), m_step(step)
    {
    }

    // Feeds one sample; gives the output's number and value.
    void add(quint32 number, double value, quint32 *outNumber, double *outValue)
    {
        m_numbers.push_back(number);
        if (m_type == 0)
            m_g = qMax<qint64>(0, m_k - m_window);
        else if (m_type == 1)
            m_g = qMax<qint64>(0, m_k - m_window / 2);
        else if (m_type == 2)
            m_g = m_k;
        while (m_firstIndex < m_g && m_numbers.size() > 1) {
            m_numbers.pop_front();
            ++m_firstIndex;
        }
        const quint32 t = m_numbers[size_t(m_g - m_firstIndex)];
        if (quint32(number - m_previous) > m_gap) {
            m_values.clear();
            m_sum = 0.0;
        }
        m_values.push_back(value);
        m_sum += value;
        double divisor = double(m_values.size());
        if (m_values.size() > size_t(m_window)) {
            m_sum -= m_values.front();
            m_values.pop_front();
            divisor = m_window;
        }
        *outNumber = qint64(qint32(number - t)) > qint64(m_step) * (m_k - m_g) ? number : t;
        *outValue = m_sum / divisor;
        m_previous = number;
        ++m_k;
        // A reference that never moves (other types) needs only its own number.
        if (m_type < 0 || m_type > 2) {
            while (m_numbers.size() > 1)
                m_numbers.pop_back();
        }
    }

private:
    quint32 m_gap;
    int m_window;
    int m_type;
    int m_step;
    std::deque<double> m_values;
    double m_sum = 0.0;
    quint32 m_previous = 0;
    // Sample numbers from the reference index m_g (at m_firstIndex) to the newest.
    std::deque<quint32> m_numbers;
    qint64 m_firstIndex = 0;
    qint64 m_k = 0;
    qint64 m_g = 0;
};
