#pragma once

#include "mappingpool.h"
#include "pagepopulate.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// A growable array of trivially copyable values with explicit capacity
// control: no value initialisation on resize, growth that does not copy large
// blocks, and memory freed on request. Sample series use it so that a chunk
// holds its samples without per-element overhead.
//
// Small blocks come from malloc. On Linux a block of 256 KiB and more is a
// mapping of its own that grows with mremap: the pages written so far move
// with it, where realloc would copy them (the allocator keeps such blocks on
// its heap once one was freed, so realloc's own remapping rarely applies).
// A freed mapping goes to the MappingPool, and an array that needs a mapping
// takes a spare one of fitting size from there first. Appends fault in the
// pages of a fresh mapping ahead of them, a step at a time, with one call
// instead of one fault per page: on virtual machines a page fault costs ten
// to twenty times what that call costs per page.
template <typename T>
class PodArray
{
    static_assert(std::is_trivially_copyable<T>::value, "PodArray holds plain values only");

public:
    PodArray() = default;
    ~PodArray() { freeBlock(); }
    PodArray(const PodArray &other) { assign(other); }
    PodArray &operator=(const PodArray &other)
    {
        if (this != &other) {
            m_size = 0;
            assign(other);
        }
        return *this;
    }
    PodArray(PodArray &&other) noexcept { swap(other); }
    PodArray &operator=(PodArray &&other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(PodArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
        std::swap(m_mapLength, other.m_mapLength);
        std::swap(m_populated, other.m_populated);
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    const T &back() const { return m_data[m_size - 1]; }
    const T &front() const { return m_data[0]; }

    void reserve(size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        if (capacity > size_t(-1) / sizeof(T))
            qBadAlloc();
#if defined(Q_OS_LINUX)
        const size_t bytes = capacity * sizeof(T);
        if (m_mapped || bytes >= kMapThreshold) {
            reserveMapped(bytes);
            return;
        }
#endif
        void *grown = std::realloc(m_data, capacity * sizeof(T));
        if (!grown)
            qBadAlloc();
        m_data = static_cast<T *>(grown);
        m_capacity = capacity;
    }
    // New elements are left uninitialised.
    void resize(size_t size)
    {
        reserve(size);
        m_size = size;
    }
    // As resize, for a caller that writes every element right after (a chunk being read): the
    // pages of a mapping are faulted in by one call instead of one fault per page, which costs
    // about half as much where page faults are dear (virtual machines).
    void resizeForWrite(size_t size)
    {
        reserve(size);
        m_size = size;
#if defined(Q_OS_LINUX)
        // Pages taken from the pool are resident already: walking them again only costs.
        if (m_mapped && size && mappedBytes(size) > m_populated) {
            populate(m_populated, mappedBytes(size));
            m_populated = mappedBytes(size);
        }
#endif
    }
    // Appends without growing; the caller reserved the room.
    void appendReserved(const T &value)
    {
        prepareWrite(m_size + 1);
        m_data[m_size++] = value;
    }
    void append(const T &value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity ? m_capacity * 2 : 16);
        prepareWrite(m_size + 1);
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        reserve(m_size + count);
        prepareWrite(m_size + count);
        if (count)
            std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    // Inserts count values before position (the room must be reserved).
    // (An empty array has no block: memmove and memcpy must not see its null pointer.)
    void insertReserved(size_t position, const T *values, size_t count)
    {
        if (count == 0)
            return;
        prepareWrite(m_size + count);
        if (position < m_size)
            std::memmove(m_data + position + count, m_data + position, (m_size - position) * sizeof(T));
        std::memcpy(m_data + position, values, count * sizeof(T));
        m_size += count;
    }
    void erase(size_t position, size_t count = 1)
    {
        if (count == 0)
            return;
        if (position + count < m_size)
            std::memmove(m_data + position, m_data + position + count,
                         (m_size - position - count) * sizeof(T));
        m_size -= count;
    }
    void truncate(size_t size)
    {
        if (size < m_size)
            m_size = size;
    }
    void clear() { m_size = 0; }
    // Empties the array and returns its memory.
    void release()
    {
        freeBlock();
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_mapped = false;
        m_mapLength = 0;
        m_populated = kNothingToPopulate;
    }

private:
    static constexpr size_t kMapThreshold = 256 * 1024;
    // How far ahead of the appends a fresh mapping's pages are faulted in: little resident memory
    // beyond the samples, few calls.
    static constexpr size_t kPopulateStep = 256 * 1024;
    // The populated mark of a block that needs no faulting in (malloc's, or none).
    static constexpr size_t kNothingToPopulate = size_t(-1);
    // A spare mapping is taken when it is at most a quarter larger than asked for.
    static size_t mostSpareBytes(size_t length)
    {
        return length + length / 4;
    }

    void freeBlock()
    {
#if defined(Q_OS_LINUX)
        if (m_mapped) {
            MappingPool::give(m_data, m_mapLength);
            return;
        }
#endif
        std::free(m_data);
    }

    // Before the first `elements` values are written: a mapping faults in the pages up to them,
    // and a step beyond, at once.
    void prepareWrite(size_t elements)
    {
#if defined(Q_OS_LINUX)
        if (Q_LIKELY(elements * sizeof(T) <= m_populated))
            return;
        const size_t end =
            std::min(m_mapLength, std::max(mappedBytes(elements), m_populated + kPopulateStep));
        populate(m_populated, end);
        m_populated = end;
#else
        Q_UNUSED(elements);
#endif
    }

#if defined(Q_OS_LINUX)
    // Only a hint: where the kernel refuses it, faults do the same.
    void populate(size_t from, size_t to)
    {
        if (to > from)
            populatePagesForWrite(reinterpret_cast<char *>(m_data) + from, to - from);
    }

    static size_t mappedBytes(size_t capacity)
    {
        const size_t page = 4096;
        return (capacity * sizeof(T) + page - 1) / page * page;
    }

    void reserveMapped(size_t bytes)
    {
        // The mapping takes whole pages; the capacity stays what was asked for.
        const size_t capacity = bytes / sizeof(T);
        const size_t length = mappedBytes(capacity);
        if (m_mapped && length <= m_mapLength) {
            m_capacity = capacity; // a spare mapping taken earlier has the room
            return;
        }
        size_t spareLength = 0;
        void *block = MappingPool::take(length, mostSpareBytes(length), &spareLength);
        size_t populated = 0;
        if (block) {
            // Its pages are resident already; it is kept whole, so later growth may need none.
            if (m_size)
                std::memcpy(block, m_data, m_size * sizeof(T));
            freeBlock();
            populated = spareLength;
        } else if (m_mapped) {
            // The pages faulted in so far move with the mapping.
            block = ::mremap(m_data, m_mapLength, length, MREMAP_MAYMOVE);
            spareLength = length;
            populated = std::min(m_populated, m_mapLength);
        } else {
            block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED && m_size) {
                // The values copied over are written at once: their pages too.
                populated = std::min(length, mappedBytes(m_size));
                populatePagesForWrite(block, populated);
                std::memcpy(block, m_data, m_size * sizeof(T));
            }
            if (block != MAP_FAILED)
                std::free(m_data);
            spareLength = length;
        }
        if (block == MAP_FAILED)
            qBadAlloc();
        m_data = static_cast<T *>(block);
        m_capacity = capacity;
        m_mapLength = spareLength;
        m_mapped = true;
        m_populated = populated;
    }
#endif

    void assign(const PodArray &other)
    {
        reserve(other.m_size);
        if (other.m_size)
            std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_mapped = false;
    size_t m_mapLength = 0; // bytes of the mapping, at least the capacity's
    // Bytes from the mapping's start whose pages are faulted in (or asked to be), page-aligned;
    // kNothingToPopulate without a mapping.
    size_t m_populated = kNothingToPopulate;
};
