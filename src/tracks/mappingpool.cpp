/*
 * Recycles memory mappings through one process-wide, mutex-guarded list. give() appends at the end
 * and take() removes from anywhere without reordering, so the list runs from oldest to newest.
 * Under the lock, bytes equals the sum of the listed lengths.
 */
#include "mappingpool.h"

#include <QtGlobal>

#include <mutex>
#include <utility>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

struct Pool
{
    std::mutex mutex;
    std::vector<std::pair<void *, size_t>> blocks;
    size_t bytes = 0;
};

Pool &pool()
{
    // Never destroyed: threads may still release arrays while the process exits.
    static Pool *instance = new Pool;
    return *instance;
}

void unmap(void *block, size_t length)
{
#if defined(Q_OS_LINUX)
    ::munmap(block, length);
#else
    Q_UNUSED(block)
    Q_UNUSED(length)
#endif
}

} // namespace

namespace MappingPool {

void *take(size_t bytes, size_t most, size_t *length)
{
    Pool &p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    // The list's size stands for no fit found yet.
    size_t best = p.blocks.size();
    for (size_t i = 0; i < p.blocks.size(); ++i) {
        const size_t size = p.blocks[i].second;
        // With bytes 100 and most 125, blocks of 130, 120 and 104 yield the 104; on a tie the
        // older one stays.
        if (size >= bytes && size <= most && (best == p.blocks.size() || size < p.blocks[best].second))
            best = i;
    }
    if (best == p.blocks.size())
        return nullptr;
    const std::pair<void *, size_t> block = p.blocks[best];
    p.blocks.erase(p.blocks.begin() + long(best));
    p.bytes -= block.second;
    *length = block.second;
    return block.first;
}

void give(void *block, size_t length)
{
    if (length > kMaxBytes) {
        unmap(block, length);
        return;
    }
    std::vector<std::pair<void *, size_t>> evicted;
    {
        Pool &p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        // The newest mappings are the likeliest to fit the next arrays: the oldest make room.
        size_t drop = 0;
        // Cannot run past the list: length is at most kMaxBytes here, so an emptied pool has room.
        // With 10, 12 and 8 MiB held and 6 coming in, dropping the 10 is enough.
        while (p.bytes + length > kMaxBytes) {
            p.bytes -= p.blocks[drop].second;
            ++drop;
        }
        evicted.assign(p.blocks.begin(), p.blocks.begin() + long(drop));
        p.blocks.erase(p.blocks.begin(), p.blocks.begin() + long(drop));
        p.blocks.emplace_back(block, length);
        p.bytes += length;
    }
    // Unmapped after the lock is released, so other threads do not wait for the system calls.
    for (const auto &old : evicted)
        unmap(old.first, old.second);
}

void trim()
{
    std::vector<std::pair<void *, size_t>> blocks;
    {
        Pool &p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        // A block given from here on lands in the emptied list and stays pooled.
        blocks.swap(p.blocks);
        p.bytes = 0;
    }
    for (const auto &block : blocks)
        unmap(block.first, block.second);
}

size_t bytesHeld()
{
    Pool &p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.bytes;
}

} // namespace MappingPool
