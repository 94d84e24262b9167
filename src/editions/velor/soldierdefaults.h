#pragma once

#include <QObject>

// The person values a VELOR kit assumes while its soldier has none of their own
// (QML "SoldierDefaultsEnum", type "SoldierDefaults").
namespace SoldierDefaults {
Q_NAMESPACE
enum Value
{
    DEFAULT_SOLDIER_AGE = 20,
    DEFAULT_SOLDIER_WEIGHT = 75,
    DEFAULT_SOLDIER_HEIGHT = 170,
    DEFAULT_SOLDIER_RESTING_HR = 57,
    DEFAULT_SOLDIER_MAXIMUM_HR = 200
};
Q_ENUM_NS(Value)
} // namespace SoldierDefaults
