// KorvanHelper: vector and quaternion computations for the 3D views.
#include "korvanhelper.h"

#include "logcategories.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// Componentwise sum, with no scaling of the result.
QVector3D KorvanHelper::addVectors(const QVector3D &vec0, const QVector3D &vec1) const
{
    return vec0 + vec1;
}

// Scales by length / current, so (3, 4, 0) with length 10 has current 5, factor 2 and becomes (6,
// 8, 0). A zero vector has no direction to keep and stays zero, which also avoids a division by
// zero.
QVector3D KorvanHelper::normVectorLength(const QVector3D &vec, float length) const
{
    const float current = vec.length();
    return current == 0.0f ? QVector3D() : vec * (length / current);
}

// Divides the dot product by the product of the lengths and returns radians from 0 to pi: (1, 0,
// 0) and (0, 2, 0) give 0 / 2 and so pi / 2. A zero vector yields 0.
double KorvanHelper::angleBetweenVectors(const QVector3D &vec0, const QVector3D &vec1) const
{
    const double lengths = double(vec0.length()) * double(vec1.length());
    if (lengths == 0.0)
        return 0.0;
    // Rounding can push the cosine of (anti)parallel vectors past 1.
    const double cosine = std::clamp(double(QVector3D::dotProduct(vec0, vec1)) / lengths, -1.0, 1.0);
    return std::acos(cosine);
}

// Only the sign of vec0.y decides the sign of the result; at y = 0 the angle stays positive.
double KorvanHelper::angleBetweenVectorsBeta(const QVector3D &vec0, const QVector3D &vec1) const
{
    qCDebug(lcDsp) << "X/Y:" << vec0.x() << "/" << vec0.y();
    const double angle = angleBetweenVectors(vec0, vec1);
    return vec0.y() > 0 ? -angle : angle;
}

double KorvanHelper::rad2Deg(double radians) const
{
    return radians * 57.29577951308232;
}

QVector3D KorvanHelper::getEulerFromQuaternion(const QQuaternion &quat) const
{
    return quat.toEulerAngles();
}

QVector3D KorvanHelper::rotateVectorByQuaternion(const QVector3D &vec, const QQuaternion &quat) const
{
    return quat.rotatedVector(vec);
}

// The angle is in degrees, as fromAxisAndAngle expects.
QQuaternion KorvanHelper::normalQuat(float angle, const QVector3D &axis) const
{
    return QQuaternion::fromAxisAndAngle(axis, angle).normalized();
}

// The extra turn is the right-hand factor, so it acts on a vector before quat does.
QQuaternion KorvanHelper::quaternionNoRoll(const QQuaternion &quat, double angle) const
{
    return quat * QQuaternion::fromAxisAndAngle(QVector3D(0, 0, 1), float(angle));
}

// An axis of 0, 1 or 2 picks x, y or z; a larger one gives the zero vector.
QVector3D KorvanHelper::getQuaternionAxis(const QQuaternion &quat, uchar axis, float length) const
{
    static const QVector3D units[3] = {QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 0, 1)};
    if (axis > 2)
        return QVector3D();
    return quat.rotatedVector(units[axis]) * length;
}
