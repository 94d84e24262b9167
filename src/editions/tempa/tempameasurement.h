#pragma once

#include <QObject>

// What a run keeps in its measurement's attributes, under the decimal text of these keys
// (QML "TEMPA_MeasurementAttributesEnum", type "TEMPA_MeasurementAttributes").
namespace TempaMeasurement {
Q_NAMESPACE
enum TEMPA_MeasurementAttributes
{
    ATTR_TEMPA_RUN_NUMBER = 0,
    ATTR_TEMPA_RUN_DESCRIPTION = 1,
    ATTR_TEMPA_RUN_START_TIME = 2,
    ATTR_TEMPA_RUN_STOP_TIME = 3
};
Q_ENUM_NS(TEMPA_MeasurementAttributes)
} // namespace TempaMeasurement
