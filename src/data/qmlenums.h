#pragma once

#include <QQmlEngine>
#include <QString>

// Makes a class's enumerations known to the screens under module (version 1.0) as typeName; the
// class itself cannot be made there.
template <typename T> void registerQmlEnums(const char *module, const char *typeName)
{
    qmlRegisterUncreatableType<T>(module, 1, 0, typeName, QStringLiteral("only its enumerations are used"));
}
