#pragma once

#include "kit.h"

// A player of the team-sport edition: name, number, team, age, height and weight, and the two shin
// sensors that also act as the player's positioning tags. Stored as "kqfk" with the common kit
// record; the attribute numbers are those the player screens have always written, so kit files
// made before this class existed read the same.
class DecaKit : public Kit
{
    Q_OBJECT
public:
    enum DecaKitAttribute
    {
        ATTR_KIT_STATE = 0,
        ATTR_TEAM = 1, // "1" team A, "2" team B
        ATTR_AGE = 2,
        ATTR_HEIGHT = 3,
        ATTR_WEIGHT = 4,
        ATTR_NAME = 5,
        ATTR_NUMBER = 6,
        ATTR_SHIN_LEFT = 7, // hexadecimal serials
        ATTR_SHIN_RIGHT = 8
    };
    Q_ENUM(DecaKitAttribute)

    enum KitState
    {
        STATE_CONFIGURED = 0,
        STATE_RUNNING = 1,
        STATE_STOPPED = 2,
        STATE_UPLOADED = 3
    };
    Q_ENUM(KitState)

    Q_INVOKABLE explicit DecaKit(quint64 id = 0);

    // The player's name.
    QString label() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    // Left, then right, each only when set.
    QList<quint64> deviceSerials() override;
    DecaKit *clone() override;

    quint64 getShinLeftSerial() { return serialAttribute(ATTR_SHIN_LEFT); }
    quint64 getShinRightSerial() { return serialAttribute(ATTR_SHIN_RIGHT); }
};
