#pragma once

// The screens' language in a test and the texts the screens show in it, for
// comparing a shown text with what the user reads (not with the English source).
#include <QCoreApplication>
#include <QString>

namespace uitext {

// The language of the screens (the setting "Gui/GuiLanguage"): English unless the test names one
// (KORVAN_TEST_LANGUAGE, e.g. "ge").
inline QString testLanguage()
{
    return qEnvironmentVariableIsEmpty("KORVAN_TEST_LANGUAGE") ? QStringLiteral("en")
                                                               : qEnvironmentVariable("KORVAN_TEST_LANGUAGE");
}

// A text of the screens as the user reads it in the test's language: its English source passed
// through the installed catalogue, as the screen passes it (`context` is the QML file's name or
// the C++ class that says it).
inline QString ui(const char *context, const char *english)
{
    return QCoreApplication::translate(context, english);
}

} // namespace uitext
