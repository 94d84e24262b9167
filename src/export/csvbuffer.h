#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

// The bytes of an export file on their way to the disk. Besides the usual appends it hands out
// room to write into directly, so a row of cells is formatted without a bounds check per character
// and without filling the room first.
class CsvBuffer
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char *data() const { return m_data.get(); }
    void clear() { m_size = 0; }
    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }

    void push_back(char c) { *room(1) = c, ++m_size; }
    void append(const char *text, size_t length)
    {
        std::memcpy(room(length), text, length);
        m_size += length;
    }
    void append(const char *text) { append(text, std::strlen(text)); }
    void append(const std::string &text) { append(text.data(), text.size()); }
    void append(size_t count, char c)
    {
        std::memset(room(count), c, count);
        m_size += count;
    }

    // The end of the bytes, with room for at least `bytes` more behind it; setEnd takes the end
    // after writing there.
    char *room(size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            grow(m_size + bytes);
        return m_data.get() + m_size;
    }
    char *limit() const { return m_data.get() + m_capacity; }
    void setEnd(const char *end) { m_size = size_t(end - m_data.get()); }

private:
    void grow(size_t needed)
    {
        size_t capacity = m_capacity < 4096 ? 4096 : m_capacity;
        while (capacity < needed)
            capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
