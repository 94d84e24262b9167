#pragma once

#include <cstddef>

// Mappings of released sample arrays, kept for the next arrays that need one: writing into pages
// that are already resident costs a fraction of faulting in fresh ones, and a long upload releases
// a full chunk for every one it starts. Holds at most kMaxBytes; trim() hands everything back to
// the system (the chunk registry does so on every pass). Thread-safe.
namespace MappingPool {

constexpr size_t kMaxBytes = size_t(32) * 1024 * 1024;

// The smallest spare mapping of at least `bytes` and at most `most` bytes, or nullptr;
// *length receives its length.
void *take(size_t bytes, size_t most, size_t *length);
// Keeps the mapping for later, unmapping the oldest kept ones to make room (and one larger than
// the whole pool at once).
void give(void *block, size_t length);
void trim();
size_t bytesHeld();

} // namespace MappingPool
