// The errors a screen shows from the notification hub: in the order they came, from any thread, each
// once while it waits, and never more than a bounded number at a time.
#include "huberrors.h"
#include "notificationhub.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

class TestHubErrors : public QObject
{
    Q_OBJECT

private slots:
    void shownOneAfterAnother()
    {
        HubErrors errors;
        QCOMPARE(errors.text(), QString());
        QCOMPARE(errors.waiting(), 0);
        std::thread sender([] {
            emit NotificationHub::instance()->error(QStringLiteral("A"));
            emit NotificationHub::instance()->error(QStringLiteral("B"));
            emit NotificationHub::instance()->error(QStringLiteral("A"));  // still waits: kept once
            emit NotificationHub::instance()->error(QStringLiteral("  ")); // nothing to show
        });
        sender.join();
        QTRY_COMPARE(errors.waiting(), 1);
        QCOMPARE(errors.text(), QStringLiteral("A"));
        errors.dismiss();
        QCOMPARE(errors.text(), QStringLiteral("B"));
        QCOMPARE(errors.waiting(), 0);
        // Shown and dismissed, the same error is shown again when it comes again.
        errors.report(QStringLiteral("A"));
        QCOMPARE(errors.waiting(), 1);
        errors.dismiss();
        errors.dismiss();
        QCOMPARE(errors.text(), QString());
        errors.dismiss();
        QCOMPARE(errors.waiting(), 0);
    }

    void boundedWhileNobodyLooks()
    {
        HubErrors errors;
        QSignalSpy changed(&errors, &HubErrors::changed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error not shown, too many wait already.*"));
        for (int i = 0; i < 21; ++i)
            errors.report(QStringLiteral("error %1").arg(i));
        QCOMPARE(errors.waiting(), 19);
        QCOMPARE(changed.size(), 20);
        QCOMPARE(errors.text(), QStringLiteral("error 0"));
    }
};

KORVAN_TEST_MAIN(TestHubErrors)
#include "tst_huberrors.moc"
