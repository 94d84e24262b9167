#pragma once

#include "storable.h"

#include <QDateTime>
#include <QString>

// Stored record of one chest heart-rate belt. Belts are not linked to the
// host: a sensor device hears them over Bluetooth Low Energy and reports each
// one it hears; the record keeps when and how strongly it was heard last.
class HrBeltDevice : public Storable
{
    Q_OBJECT
public:
    HrBeltDevice();
    HrBeltDevice(const QDateTime &lastUpdate, quint64 address, qint8 rssi, const QString &type,
                 const QString &name);

    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    bool eraseFromDisk() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    QDateTime getLastUpdate() const { return m_lastUpdate; }
    quint64 getAddress() const { return m_address; }
    qint8 getRssi() const { return m_rssi; }
    QString getType() const { return m_type; }
    QString getName() const { return m_name; }
    int getSecondsSinceLastUpdate() const;
    // Stores when the belt was heard and how strongly, without any signal.
    void setSeen(const QDateTime &time, qint8 rssi);

    // The 48-bit address as 12 upper-case hexadecimal digits, no separators. The sensor's set-up
    // takes exactly 12: a leading zero dropped makes a belt the kit can never record.
    static QString addressText(quint64 address);
    // An address text as addressText writes it. Files written before the leading zeros were kept
    // hold fewer digits; any other text is returned unchanged, so that it is still refused.
    static QString widenAddressText(const QString &text);

public slots:
    // The seconds are computed whenever they are read; nothing to refresh.
    void updateSecondsSinceLastUpdate() {}

signals:
    void loadedHrBeltDeviceFromDisk(HrBeltDevice *loadedHrBeltDevice);

private:
    void announceLoaded(Storable *loaded) override;
    QDateTime m_lastUpdate;
    quint64 m_address = 0;
    qint8 m_rssi = 0;
    QString m_type;
    QString m_name;
};
