/*
 * Builds the bytes of a device record file for a chosen format version, and the fields a reader
 * should get back from it. write() appends the fields in file order, later additions each behind a
 * version check, using small helpers for big-endian numbers and strings. asReadFrom() applies the
 * same version limits the other way round, so a limit changed in one has to change in the other.
 */
#include "recordfixture.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

// The length counts bytes, not characters: "COM7" gives 8, followed by 00 43 00 4f 00 4d 00 37.
// Empty text gives length 0 and nothing more.
void putString(QByteArray &out, const QString &text)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(text.size() * 2), reinterpret_cast<uchar *>(length.data()));
    out += length;
    for (QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
}

// The argument's type sets the width: a qint64 takes eight bytes, a qint8 one. Changing a type or
// cast at a call shifts the fields after it.
template <typename T> void putNumber(QByteArray &out, T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes.data()));
    out += bytes;
}

void putDouble(QByteArray &out, double value)
{
    // Copies the bit pattern into an integer of the same size, so that the byte order can be set:
    // 0.5 becomes 3f e0 and six zero bytes.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putNumber(out, bits);
}

} // namespace

RecordFixture RecordFixture::sample()
{
    // Each field differs from its default, so one that gets lost shows up. The coordinates are
    // exact in binary and survive the way from float to double and back.
    RecordFixture f;
    f.serial = 0x5a5aa5a5;
    f.btAddress = QStringLiteral("c0ffee010203");
    f.usbPort = QStringLiteral("COM7");
    f.firmware = QStringLiteral("190611120000V8RU");
    f.retired = QStringLiteral("whatever was here");
    f.label = QStringLiteral("Right shin");
    f.reserved1 = QStringLiteral("r1");
    f.reserved2 = QStringLiteral("r2");
    f.decaNID = 0x0102030405060708ULL;
    f.decaEUI = 0xf1f2f3f4f5f6f7f8ULL;
    f.devicePosition = 5;
    f.location = QVector3D(0.5f, 1.0f, -4.0f);
    f.reservedByte = 0x7f;
    f.decaRole = 1;
    f.changeTime = QDateTime(QDate(2019, 3, 4), QTime(10, 11, 12), Qt::UTC);
    return f;
}

QList<qint64> RecordFixture::versions()
{
    // Holds each limit used in write() and a version above it, so every added field is met both
    // just absent and present.
    return {20160101, 20161025, 20161027, 20161100, 20161101, 20161114, 20170500, 20190106, 20190107};
}

QString RecordFixture::fileName() const
{
    return QString::number(serial, 16) + QLatin1Char('_') + btAddress + QStringLiteral(".kqd");
}

bool RecordFixture::write(const QString &path, qint64 version) const
{
    QByteArray out;
    putNumber(out, version);
    putNumber(out, serial);
    putString(out, btAddress);
    putString(out, usbPort);
    // File order is not the order of introduction. Version 20161027 has the label but no firmware,
    // so there the label directly follows the USB port.
    if (version > 20161100) {
        putString(out, firmware);
        putString(out, retired);
    }
    if (version > 20161025)
        putString(out, label);
    if (version > 20161027)
        putString(out, reserved1);
    if (version > 20161101)
        putString(out, reserved2);
    if (version > 20161114) {
        putNumber(out, qint64(decaNID));
        putNumber(out, qint64(decaEUI));
    }
    if (version > 20170500) {
        putNumber(out, qint8(devicePosition));
        putDouble(out, location.x());
        putDouble(out, location.y());
        putDouble(out, location.z());
        putNumber(out, reservedByte);
        putNumber(out, qint8(decaRole));
    }
    if (version > 20190106) {
        // The date-time in the library's own stream form.
        QDataStream stream(&out, QIODevice::Append);
        // Fixes the date-time's encoding, whichever Qt version builds the tests.
        stream.setVersion(QDataStream::Qt_5_13);
        stream << changeTime;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A failed or partial write differs from the full size and so returns false.
    return file.write(out) == out.size();
}

RecordFixture RecordFixture::asReadFrom(qint64 version) const
{
    // Starts from a full copy and resets what the version lacks. For 20161100, the firmware
    // becomes "0" and reserved2 "-", while the label and reserved1 stay.
    RecordFixture f = *this;
    if (version <= 20161100)
        f.firmware = QStringLiteral("0");
    if (version <= 20161025)
        f.label = QStringLiteral("-");
    if (version <= 20161027)
        f.reserved1 = QStringLiteral("-");
    if (version <= 20161101)
        f.reserved2 = QStringLiteral("-");
    if (version <= 20161114) {
        f.decaNID = 0;
        f.decaEUI = 0;
    }
    if (version <= 20170500) {
        f.devicePosition = 0;
        f.location = QVector3D();
        f.decaRole = 0;
    }
    if (version <= 20190106)
        f.changeTime = QDateTime();
    return f;
}
