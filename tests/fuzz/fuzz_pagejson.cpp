// A page's saved choices ("JsObject/<name>"), read back into the screens when the page opens: a
// file of the session folder, which may have been edited or copied in.

#include "fuzzsupport.h"

#include "korvanhelper.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QStringLiteral("plotterChoice");
    if (!fuzz::writeFile(KorvanHelper::instance()->getJsObjectPath() + name, data, size))
        __builtin_trap();
    const QVariantMap saved = KorvanHelper::instance()->loadJsObject(name);
    // Whatever is not a JSON object gives the page nothing.
    if (!saved.isEmpty() && !QJsonDocument::fromJson(fuzz::bytes(data, size)).isObject())
        __builtin_trap();
    return 0;
}
