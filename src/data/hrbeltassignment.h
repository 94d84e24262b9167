#pragma once

#include <QString>

// Whether a heart-rate belt is used by a kit. The kit model of the edition
// whose kits carry belts implements it; the belt filter asks it.
class HrBeltAssignment
{
public:
    virtual ~HrBeltAssignment() = default;
    // True when some listed kit names the belt address (upper-case hexadecimal) exactly.
    virtual bool isHrBeltAssigned(const QString &address) = 0;
};
