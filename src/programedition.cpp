// The edition code name of one program. This is the only source that differs
// between the editions' programs: each compiles it with its own name, so
// another edition costs this compile and a link, not a rebuild.
#include "settingsdefaults.h"

#ifndef KORVAN_EDITION_CODE_NAME
#error "KORVAN_EDITION_CODE_NAME names the edition (src/CMakeLists.txt)"
#endif

QString buildEditionCodeName()
{
    return QStringLiteral(KORVAN_EDITION_CODE_NAME);
}
