#pragma once

#include <QByteArray>
#include <QtGlobal>

// One page of a device's flash: 2 LUNs x 4096 blocks x 64 pages.
// A plain value; every rejected input leaves LUN 0, block 0, page 0, not valid.
class FlashAddress
{
public:
    static constexpr quint8 LunCount = 2;
    static constexpr quint16 BlocksPerLun = 4096;
    static constexpr quint8 PagesPerBlock = 64;
    static constexpr quint32 PageSize = 2048;

    FlashAddress() = default;
    FlashAddress(quint8 lun, quint16 block, quint8 page);

    static FlashAddress fromPacked(quint32 packed);

    quint8 getLun() const { return m_lun; }
    quint16 getBlock() const { return m_block; }
    quint8 getPage() const { return m_page; }
    bool isValid() const { return m_valid != 0; }

    // (lun << 24) | (block << 8) | page; orders like the linear page number.
    quint32 toPacked() const { return (quint32(m_lun) << 24) | (quint32(m_block) << 8) | m_page; }
    // (lun * 4096 + block) * 64 + page.
    quint32 linearPage() const { return (quint32(m_lun) * BlocksPerLun + m_block) * PagesPerBlock + m_page; }

    void nextPage();
    void nextBlock();
    void advancePages(int n);
    int pagesBetween(const FlashAddress &other) const;

    // The 4-byte wire form: LUN, block high byte, block low byte, page.
    QByteArray toWire() const;
    void appendWire(QByteArray &out) const;

    bool operator==(const FlashAddress &o) const { return toPacked() == o.toPacked(); }
    bool operator!=(const FlashAddress &o) const { return toPacked() != o.toPacked(); }
    bool operator<(const FlashAddress &o) const { return toPacked() < o.toPacked(); }
    bool operator<=(const FlashAddress &o) const { return toPacked() <= o.toPacked(); }
    bool operator>(const FlashAddress &o) const { return toPacked() > o.toPacked(); }
    bool operator>=(const FlashAddress &o) const { return toPacked() >= o.toPacked(); }

private:
    quint8 m_lun = 0;
    quint16 m_block = 0;
    quint8 m_page = 0;
    quint8 m_valid = 1;
};
