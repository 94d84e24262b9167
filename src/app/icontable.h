#pragma once

#include <QMap>
#include <QString>

// Icon name ("group/name") -> glyph text of the icon font. Helper::icon
// copies it on first use.
QMap<QString, QString> iconNameTable();
