#pragma once

#include "kit.h"

#include <QJsonObject>
#include <QMap>

// The kit of the soldier-monitoring edition: a hip sensor, optionally a
// backpack sensor and a heart-rate belt worn by one person, with the
// person's values and the kit's lifecycle state. Stored as "kqk".
//
// It lives in the data layer although it belongs to the edition: measurements
// keep copies of their kits and must be able to read and clone them, and the
// class needs nothing above the data layer.
class VelorKit : public Kit
{
    Q_OBJECT
public:
    enum VelorKitAttribute
    {
        ATTR_KIT_STATE = 0,
        ATTR_KIT_NAME = 1,
        ATTR_HIP_SERIAL = 2,
        ATTR_BACKPACK_SERIAL = 3,
        ATTR_HR_ADDRESS = 4,
        ATTR_HR_NAME = 5,
        ATTR_HR_TYPE = 6,
        ATTR_RESTING_HR_SYSTEM = 7,
        ATTR_RESTING_HR_USER = 8,
        ATTR_AGE = 9,
        ATTR_GENDER = 10,
        ATTR_WEIGHT = 11,
        ATTR_HEIGHT = 12,
        ATTR_REE = 13,
        ATTR_MAX_HEART_RATE_SYSTEM = 14,
        ATTR_MAX_HEART_RATE_USER = 15
    };
    Q_ENUM(VelorKitAttribute)

    enum KitState
    {
        STATE_CONFIGURED = 0,
        STATE_INITIALIZED = 1,
        STATE_RUNNING = 2,
        STATE_STOPPED = 3,
        STATE_UPLOADED = 4,
        STATE_PROCESSED = 5,
        STATE_UPLOADING = 6,
        STATE_PROCESSING = 7
    };
    Q_ENUM(KitState)

    enum SoldierValueSource
    {
        VALUE_USER = 0,
        VALUE_SYSTEM = 1,
        VALUE_DEFAULT = 2
    };
    Q_ENUM(SoldierValueSource)

    enum VELORUserTags
    {
        TAG_SPORTS_START = 0,
        TAG_SPORTS_END = 1
    };
    Q_ENUM(VELORUserTags)

    Q_INVOKABLE explicit VelorKit(quint64 id = 0);

    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    QList<quint64> deviceSerials() override;
    bool isStateAtLeast(int state, int reference) override;
    VelorKit *clone() override;
    // Hip, then backpack.
    QList<QPair<quint64, QString>> uploadSensors() override;
    bool isUploadingOrProcessing() override;
    bool holdsDerivedResults() override;
    // Back to UPLOADING: announced as uploaded once the round's uploads ended, it is processed again.
    void withdrawDerivedResults() override;

    quint64 getHipSerial();
    quint64 getBackpackSerial();

    // Person values: {"source": SoldierValueSource, "value": int}.
    Q_INVOKABLE QJsonObject getAgeValue();
    Q_INVOKABLE QJsonObject getHeightValue();
    Q_INVOKABLE QJsonObject getWeightValue();
    Q_INVOKABLE QJsonObject getRestingHrValue();
    Q_INVOKABLE QJsonObject getMaxHrValue();
    double getRee();

private:
    int rank(int state) const { return m_ranks.value(state, 0); }
    // The attribute as an integer when it converts to one.
    bool intAttribute(int attribute, int &value);

    QMap<int, int> m_ranks;
};
