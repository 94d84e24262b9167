/*
 * Keeps the latest sighting of one belt as a stored record identified by its address. The address
 * becomes 12 hexadecimal digits, and that text is both the label and the base of the file name; a
 * file named without the leading zeros can still be read, and erasing removes it too. Reading
 * collects the fields in local variables and fills the record only when the fields are complete
 * and the file name agrees. A later sighting changes memory only, so saving it is up to the
 * caller.
 */
#include "heartratebelt.h"

#include "korvanhelper.h"
#include "utils.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>

HrBeltDevice::HrBeltDevice() : Storable(nullptr) {}

HrBeltDevice::HrBeltDevice(const QDateTime &lastUpdate, quint64 address, qint8 rssi, const QString &type,
                           const QString &name)
    : Storable(nullptr), m_lastUpdate(lastUpdate), m_address(address), m_rssi(rssi), m_type(type),
      m_name(name)
{
    setId(address);
}

namespace {

constexpr int AddressDigits = 12;

// The file name the belt's address had before its leading zeros were kept.
QString legacyFileName(quint64 address)
{
    // Address 0xA1B2C3D4E5 gives "A1B2C3D4E5" here, but "00A1B2C3D4E5" from addressText.
    return sanitizeFileName(QString::number(address, 16).toUpper());
}

} // namespace

QString HrBeltDevice::addressText(quint64 address)
{
    return QStringLiteral("%1").arg(address, AddressDigits, 16, QLatin1Char('0')).toUpper();
}

QString HrBeltDevice::widenAddressText(const QString &text)
{
    // Twelve digits do not match and come back as they are, case included; "a1b2c3d4e5" becomes
    // "00A1B2C3D4E5".
    static const QRegularExpression shortHex(QStringLiteral("^[0-9A-Fa-f]{1,11}$"));
    if (!shortHex.match(text).hasMatch())
        return text;
    return text.toUpper().rightJustified(AddressDigits, QLatin1Char('0'));
}

QString HrBeltDevice::label()
{
    return addressText(m_address);
}

QString HrBeltDevice::generateFileName()
{
    return sanitizeFileName(label());
}

QString HrBeltDevice::storagePath()
{
    return KorvanHelper::instance()->getHeartRateBeltsPath();
}

QString HrBeltDevice::typeName()
{
    return QStringLiteral("Heart Rate Belt");
}

QString HrBeltDevice::extension()
{
    return QStringLiteral("hrb");
}

bool HrBeltDevice::eraseFromDisk()
{
    // A belt read from a file of the old name would come back at the next reload.
    const QString legacy =
        storagePath() + QLatin1Char('/') + legacyFileName(m_address) + QLatin1Char('.') + extension();
    // Without a leading zero both names are the same, and that file is left for the base class to
    // erase.
    const bool legacyErased =
        legacyFileName(m_address) != generateFileName() && QFile::exists(legacy) && QFile::remove(legacy);
    // The base class comes first in the condition so that it runs even when the old file was
    // already removed.
    return Storable::eraseFromDisk() || legacyErased;
}

int HrBeltDevice::getSecondsSinceLastUpdate() const
{
    // Negative when the clock was set back since the sighting.
    return int(m_lastUpdate.secsTo(QDateTime::currentDateTime()));
}

void HrBeltDevice::setSeen(const QDateTime &time, qint8 rssi)
{
    m_lastUpdate = time;
    m_rssi = rssi;
}

bool HrBeltDevice::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    HrBeltDevice *target = inPlace ? this : new HrBeltDevice();
    target->setLoadMode(loadMode());

    // The version is read but no field depends on it.
    qint64 version = 0;
    qint64 address = 0;
    qint8 rssi = 0;
    QString type;
    QString name;
    QDateTime lastUpdate;
    const bool ok =
        readFormatVersion(stream, version) && readFields(stream, address, rssi, type, name, lastUpdate);
    // A record found under another belt's file name is not used: its address would decide what is
    // saved or erased later.
    bool nameMatches = ok;
    if (ok) {
        // Only a stream over a file has a name to compare; a record read from memory is taken
        // without this check.
        if (auto *file = qobject_cast<QFileDevice *>(stream.device())) {
            const QString name = QFileInfo(file->fileName()).completeBaseName();
            nameMatches = name == sanitizeFileName(addressText(quint64(address))) ||
                          name == legacyFileName(quint64(address));
        }
    }
    if (!ok || !nameMatches) {
        if (!inPlace)
            delete target;
        return false;
    }
    target->m_address = quint64(address);
    target->m_rssi = rssi;
    target->m_type = type;
    target->m_name = name;
    target->m_lastUpdate = lastUpdate;
    target->setId(quint64(address));

    moveToHomeThread(target);
    out = target;
    return true;
}

void HrBeltDevice::announceLoaded(Storable *loaded)
{
    emit loadedHrBeltDeviceFromDisk(static_cast<HrBeltDevice *>(loaded));
}

void HrBeltDevice::writeToStream(QDataStream &stream)
{
    writeFormatVersion(stream);
    // Order and types must match the readFields call in readFromStream, which takes the address as
    // qint64 too.
    stream << qint64(m_address) << m_rssi << m_type << m_name << m_lastUpdate;
}
