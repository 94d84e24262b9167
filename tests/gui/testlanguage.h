#pragma once

// The screens in the test's language, set up as the program's start does it.
#include "korvanhelper.h"
#include "languagecheck.h"
#include "uitext.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include <memory>

// For a test language other than English: names it in the setting the program's start reads,
// installs its catalogue in `translator` and returns the check of the screens against the
// language's source catalogue (korvan_<language>.ts in `catalogueDir`); `ownTexts` are the texts
// on the screens in no language (names the user or the devices gave). Null when the catalogue
// could not be installed or read.
inline std::unique_ptr<LanguageCheck> useTestLanguage(QTranslator &translator, const QString &catalogueDir,
                                                      const QStringList &ownTexts)
{
    const QString language = uitext::testLanguage();
    KorvanHelper::instance()->setSetting(QStringLiteral("Gui/GuiLanguage"), language);
    if (!translator.load(KorvanHelper::translationFilePath(language)))
        return nullptr;
    QCoreApplication::installTranslator(&translator);
    auto check = std::make_unique<LanguageCheck>(catalogueDir + QStringLiteral("/korvan_%1.ts").arg(language),
                                                 ownTexts);
    if (check->messages() <= 0)
        return nullptr;
    return check;
}
