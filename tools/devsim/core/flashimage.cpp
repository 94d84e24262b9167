#include "flashimage.h"

namespace devsim {

quint16 deviceCrc16(const char *data, int length)
{
    quint16 crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray bigEndianBytes(quint64 value, int width)
{
    QByteArray out;
    appendBigEndian(out, value, width);
    return out;
}

quint64 readBigEndian(const QByteArray &bytes, int offset, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

bool FlashImage::isValid(quint32 packed)
{
    return (packed >> 24) < quint32(kLuns) && ((packed >> 8) & 0xFFFF) < quint32(kBlocksPerLun) &&
           (packed & 0xFF) < quint32(kPagesPerBlock);
}

quint32 FlashImage::linear(quint32 packed)
{
    return ((packed >> 24) * kBlocksPerLun + ((packed >> 8) & 0xFFFF)) * kPagesPerBlock + (packed & 0xFF);
}

quint32 FlashImage::packed(quint32 linearPage)
{
    const quint32 page = linearPage % kPagesPerBlock;
    const quint32 blocks = linearPage / kPagesPerBlock;
    return ((blocks / kBlocksPerLun) << 24) | ((blocks % kBlocksPerLun) << 8) | page;
}

quint32 FlashImage::nextPage(quint32 address)
{
    const quint32 next = linear(address) + 1;
    return next >= quint32(kLuns * kBlocksPerLun * kPagesPerBlock) ? 0 : packed(next);
}

QByteArray FlashImage::readPage(quint32 address) const
{
    if (!isValid(address))
        return QByteArray();
    const auto it = m_pages.constFind(linear(address));
    return it == m_pages.constEnd() ? QByteArray(kPageSize, char(0xFF)) : *it;
}

bool FlashImage::program(quint32 address, int offset, const QByteArray &bytes)
{
    if (!isValid(address) || offset < 0 || offset + bytes.size() > kPageSize)
        return false;
    auto it = m_pages.find(linear(address));
    if (it == m_pages.end())
        it = m_pages.insert(linear(address), QByteArray(kPageSize, char(0xFF)));
    char *page = it->data();
    for (int i = 0; i < bytes.size(); ++i)
        page[offset + i] = char(page[offset + i] & bytes[i]);
    return true;
}

bool FlashImage::eraseBlock(quint32 address)
{
    if (!isValid(address))
        return false;
    const quint32 first = linear(address & 0xFFFFFF00u);
    for (quint32 p = first; p < first + kPagesPerBlock; ++p)
        m_pages.remove(p);
    return true;
}

bool FlashImage::corruptByte(quint32 address, int offset, quint8 value)
{
    if (!isValid(address) || offset < 0 || offset >= kPageSize)
        return false;
    auto it = m_pages.find(linear(address));
    if (it == m_pages.end())
        it = m_pages.insert(linear(address), QByteArray(kPageSize, char(0xFF)));
    (*it)[offset] = char(value);
    return true;
}

} // namespace devsim
