#include "icontable.h"

QMap<QString, QString> iconNameTable()
{
    // Filled together with the icon font.
    return {};
}
