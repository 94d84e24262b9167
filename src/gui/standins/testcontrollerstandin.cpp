/*
 * Names the scheduled test numbers in one warning and can then end the event loop with a failing
 * exit code.
 */
#include "testcontrollerstandin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

TestControllerStandIn::TestControllerStandIn(DeviceManager *, MeasurementController *, QObject *, QObject *,
                                             UploadController *, QObject *, KitModel *)
{
}

void TestControllerStandIn::startTesting()
{
    QStringList numbers;
    for (int number : qAsConst(m_scheduled))
        numbers << QString::number(number);
    // With 3 and 7 scheduled the warning names "3, 7". The list is kept, so a second call names
    // them again.
    qWarning().noquote() << "No test runner in this build: test cases" << numbers.join(QStringLiteral(", "))
                         << "were not run.";
    if (m_exitAfterTest)
        QCoreApplication::exit(TestsNotRunExitCode);
}
