#include "korvan.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "timescale.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

Korvan::Korvan(QObject *parent) : QObject(parent)
{
    // Leave one core to the GUI thread.
    int threads = QThread::idealThreadCount();
    if (threads > 1)
        --threads;
    qDebug() << " ideal thread count for system: " << threads;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    KorvanHelper *helper = KorvanHelper::instance();
    if (!helper->assureAllDirectoriesExist())
        qWarning() << "Could not create the storage folders below" << helper->getBasePath();

    qCDebug(lcThreading) << "main Thread is: " << QThread::currentThread();

    const QString logFolder = getLogPath();
    helper->AssureDirectoryExists(logFolder);
    qDebug() << " Created directory: " << logFolder;

    helper->applyLoggingFilter();
}

Korvan::~Korvan()
{
    qDebug() << "In Korvan destructor.";
    qDebug() << "Korvan destructor done.";
}

void Korvan::scheduleTests(const QString &testList, bool exitAfterTest)
{
    if (testList.isEmpty())
        return;
    m_exitAfterTest = exitAfterTest;
    m_testList = testList.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &part : qAsConst(m_testList)) {
        const int number = part.toInt(); // a part that is not a number counts as test 0
        m_scheduled << number;
        qDebug() << " scheduled test case " << number;
    }
    if (!m_testList.isEmpty())
        QTimer::singleShot(TimeScale::scaled(TestStartDelayMs), this, &Korvan::startTesting);
}

void Korvan::startTesting()
{
    QStringList numbers;
    for (int number : qAsConst(m_scheduled))
        numbers << QString::number(number);
    qWarning().noquote() << "No test runner in this build: test cases" << numbers.join(QStringLiteral(", "))
                         << "were not run.";
    if (m_exitAfterTest)
        QCoreApplication::exit(TestsNotRunExitCode);
}
