#include "icontable.h"

QMap<QString, QString> iconNameTable()
{
    // Every glyph of the icon font under its name in lower camel case,
    // generated from the font when the project is built.
    return {
#include "icontable_data.inc"
    };
}
