#pragma once

#include "helper.h"

#include <QString>
#include <QVariant>

// A setting as stored, or the fallback while the key is absent (before the
// defaults are written, or in a test's store).
inline QVariant settingOr(const char *key, const QVariant &fallback)
{
    const QVariant value = Helper::instance()->getSetting(QString::fromLatin1(key));
    return value.isValid() ? value : fallback;
}

// A whole-number setting; the fallback also when the stored text is not a number.
inline qint64 intSettingOr(const char *key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = settingOr(key, fallback).toLongLong(&ok);
    return ok ? value : fallback;
}
