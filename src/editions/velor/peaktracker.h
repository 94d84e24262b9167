#pragma once

#include <QtGlobal>

#include <cstddef>
#include <limits>
#include <vector>

// Finds the peaks of a signal fed window by window: local maxima above a
// minimum height (a plateau counts once, at its first sample; the first and the
// last sample of the whole signal never count), +infinity always counts, and of
// peaks closer than the minimum distance only the highest survive (the earlier
// one of equal peaks), chosen highest first. Peaks interact only through chains
// of candidates at most the minimum distance apart, so such a chain is decided
// as soon as the signal has moved far enough past its last candidate; the result
// equals that of one pass over the whole signal.
class PeakTracker
{
public:
    explicit PeakTracker(double minHeight = 0.25, qint64 minDistance = 16);

    // Positions count from 0 at the first value ever fed. Decided peaks are
    // appended to 'peaks' in rising order.
    void process(const double *y, std::size_t n, std::vector<qint64> &peaks);
    // The signal ended: its last value is no peak; decides all that is left.
    void finish(std::vector<qint64> &peaks);
    // Every position below this is decided (no later input adds or removes a peak there).
    qint64 decidedBefore() const;

private:
    struct Candidate
    {
        qint64 position;
        double value;
    };
    void addCandidate(qint64 position, double value, std::vector<qint64> &peaks);
    void resolve(std::vector<qint64> &peaks);
    // The lowest position a later candidate can have; nextValue: where the next value goes.
    qint64 nextCandidatePosition(qint64 nextValue) const;

    double m_minHeight;
    qint64 m_minDistance;
    qint64 m_position = 0;
    bool m_finished = false;
    // The last two runs of equal values: the one before and the current one.
    double m_previous = std::numeric_limits<double>::quiet_NaN();
    double m_current = std::numeric_limits<double>::quiet_NaN();
    qint64 m_currentStart = 0;
    std::vector<Candidate> m_chain;
    std::vector<std::size_t> m_order;
    std::vector<char> m_deleted;
};
