#pragma once

// The check every step of a road test makes: a picture of the window kept under the build's
// artifacts, which must show something, and no QML warning since the last step.
#include "screendriver.h"
#include "warningcollector.h"

#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QtTest>

// Saves `<prefix>_<NN>_<name>.png`; the running test fails when the picture was not saved or is
// blank, or when QML warned.
inline void checkRoadStep(QQuickWindow *window, const QString &prefix, int number, const QString &name)
{
    QImage image;
    const QString file = ScreenDriver(window).screenshot(
        QStringLiteral("%1_%2_%3").arg(prefix).arg(number, 2, 10, QLatin1Char('0')).arg(name), &image);
    QVERIFY2(!file.isEmpty(), qPrintable(name));
    QVERIFY2(ScreenDriver::distinctColours(image) > 20, qPrintable(file));
    const QStringList warnings = WarningCollector::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}
