#pragma once

#include "kit.h"

// The kit of the running edition: one athlete with a sensor on each foot.
// Stored as "tmk" with the common kit record.
class TempaKit : public Kit
{
    Q_OBJECT
public:
    enum TempaKitAttribute
    {
        ATTR_KIT_STATE = 0,
        ATTR_KIT_NAME = 1,
        ATTR_LEFT_SERIAL = 2,
        ATTR_RIGHT_SERIAL = 3,
        // Declared for the screens only: run number and description live in the measurement.
        ATTR_RUN_NUMBER = 4,
        ATTR_RUN_DESCRIPTION = 5
    };
    Q_ENUM(TempaKitAttribute)

    // The running edition never enters STATE_PROCESSED: the processor records its version instead.
    enum KitState
    {
        STATE_CONFIGURED = 0,
        STATE_RUNNING = 1,
        STATE_STOPPED = 2,
        STATE_UPLOADED = 3,
        STATE_PROCESSED = 4
    };
    Q_ENUM(KitState)

    Q_INVOKABLE explicit TempaKit(quint64 id = 0);

    // The athlete's name.
    QString label() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    // Left, then right, each only when set.
    QList<quint64> deviceSerials() override;
    TempaKit *clone() override;

    // Attribute 2 or 3 as a hexadecimal serial; 0 when absent or not hexadecimal.
    quint64 getLeftSerial();
    quint64 getRightSerial();
};
