/*
 * Checks, steps and serialises flash page addresses. Page, block and LUN behave like the digits of
 * a counter, page being the fastest, and stepping past the last address wraps to the start with a
 * log line. Stepping does not change the valid flag.
 */
#include "flashaddress.h"

#include <QDebug>

FlashAddress::FlashAddress(quint8 lun, quint16 block, quint8 page)
{
    if (lun < LunCount && block < BlocksPerLun && page < PagesPerBlock) {
        m_lun = lun;
        m_block = block;
        m_page = page;
        m_valid = 1;
        return;
    }
    m_valid = 0;
    qDebug().nospace() << "Tried to initalize FlashAddress from invalid address (lun,block,page): " << lun << ","
                       << block << "," << page;
}

FlashAddress FlashAddress::fromPacked(quint32 packed)
{
    // 0x01000203 splits into LUN 1, block 2, page 3.
    const quint32 lun = packed >> 24;
    const quint32 block = (packed >> 8) & 0xFFFF;
    const quint32 page = packed & 0xFF;
    // lun always fits 8 bits; the constructor rejects everything outside the geometry.
    return FlashAddress(quint8(lun), quint16(block), quint8(page));
}

void FlashAddress::nextPage()
{
    if (++m_page < PagesPerBlock)
        return;
    m_page = 0;
    if (++m_block < BlocksPerLun)
        return;
    m_block = 0;
    if (++m_lun < LunCount)
        return;
    m_lun = 0;
    qDebug() << "Flash address overflow.";
}

void FlashAddress::nextBlock()
{
    // The page is kept: block 5, page 7 steps to block 6, page 7.
    if (m_block < BlocksPerLun - 1) {
        ++m_block;
        return;
    }
    m_block = 0;
    if (m_lun == 0) {
        m_lun = 1;
    } else {
        m_lun = 0;
        qDebug() << "Flash address overflow.";
    }
}

void FlashAddress::advancePages(int n)
{
    for (int i = 0; i < n; ++i)
        nextPage();
}

int FlashAddress::pagesBetween(const FlashAddress &other) const
{
    const quint32 a = linearPage();
    const quint32 b = other.linearPage();
    // Subtracting the smaller number avoids unsigned wrap, so the order of the two addresses does
    // not matter.
    return int(a > b ? a - b : b - a);
}

QByteArray FlashAddress::toWire() const
{
    QByteArray out;
    out.reserve(4);
    appendWire(out);
    return out;
}

void FlashAddress::appendWire(QByteArray &out) const
{
    out.append(char(m_lun));
    // Block 0x0123 goes out as 0x01, then 0x23.
    out.append(char(m_block >> 8));
    out.append(char(m_block & 0xFF));
    out.append(char(m_page));
}
