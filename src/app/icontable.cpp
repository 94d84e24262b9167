#include "icontable.h"

namespace {
struct IconGlyph
{
    const char *name;
    char16_t glyph;
};

// Every glyph of the icon font under its name in lower camel case, generated
// from the font when the project is built. Plain data: an initialiser list of
// some 1,600 QStrings made one function that took the compiler most of a
// minute per build.
const IconGlyph iconGlyphs[] = {
#include "icontable_data.inc"
};
} // namespace

QMap<QString, QString> iconNameTable()
{
    QMap<QString, QString> table;
    for (const IconGlyph &icon : iconGlyphs)
        table.insert(QString::fromLatin1(icon.name), QString(QChar(icon.glyph)));
    return table;
}
