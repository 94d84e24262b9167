// What the screens ask of the helper beyond folders and names: session
// deletion, JSON screen settings, the write probe, time texts, vectors and
// scrambled settings.
#include "korvanhelper.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <cmath>

namespace {

// Builds a folder that looks like a session, or a bare one without "Data" and "Devices". mkpath
// makes missing parents and accepts a folder that already exists, so a caller that wants a clean
// start has to remove the folder after use.
QString makeSession(const QString &root, const QString &name, bool withFolders)
{
    const QString path = root + "/" + name;
    QDir().mkpath(path);
    if (withFolders) {
        QDir().mkpath(path + "/Data");
        QDir().mkpath(path + "/Devices");
    }
    return path;
}

} // namespace

// All tests here share one helper instance with its settings and base path, so a test that changes
// the session list reads it first and writes it back at the end. QtTest runs a slot once for each
// row of its "_data" partner.
class TestKorvanHelperQml : public QObject
{
    Q_OBJECT

    KorvanHelper *helper() const { return KorvanHelper::instance(); }

private slots:
    // A report named after an athlete stays a plain file in the exports
    // folder whatever the name holds.
    void exportFilePath_data()
    {
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("fileName"); // empty: no path
        QTest::newRow("plain") << "Report_TEMPA_Anna_20260101"
                               << "png"
                               << "Report_TEMPA_Anna_20260101.png";
        // Blanks are not dropped but become underscores, so the words of a name stay apart.
        QTest::newRow("blanks") << "Report TEMPA Anna Maria"
                                << "png"
                                << "Report_TEMPA_Anna_Maria.png";
        // Dots and slashes are dropped from the base name: "../../etc/passwd" shrinks to
        // "etcpasswd", which can no longer climb out of the folder.
        QTest::newRow("path parts") << "../../etc/passwd"
                                    << "png"
                                    << "etcpasswd.png";
        QTest::newRow("absolute") << "/tmp/x"
                                  << "png"
                                  << "tmpx.png";
        // The blank turns into an underscore while the umlaut and the colon vanish, so "12:30"
        // ends up as "1230".
        QTest::newRow("umlauts and colons") << "J\u00fcrg 12:30"
                                            << "png"
                                            << "Jrg_1230.png";
        // The extension is filtered like the name: ".p/ng" loses its dot and slash, and a single
        // dot is put back between the two parts.
        QTest::newRow("dotted extension") << "r"
                                          << ".p/ng"
                                          << "r.png";
        // "../.." consists only of dropped characters. With no name left the helper must return an
        // empty path rather than a file called ".png".
        QTest::newRow("nothing left") << "../.."
                                      << "png"
                                      << "";
        QTest::newRow("no extension") << "r"
                                      << ""
                                      << "";
    }
    void exportFilePath()
    {
        QFETCH(QString, baseName);
        QFETCH(QString, extension);
        QFETCH(QString, fileName);
        const QString exports = helper()->getBasePath() + QStringLiteral("Exports/");
        // Removed first, so that the isDir check further down proves that exportFilePath itself
        // creates the folder.
        QDir(exports).removeRecursively();
        const QString path = helper()->exportFilePath(baseName, extension);
        if (fileName.isEmpty()) {
            QVERIFY2(path.isEmpty(), qPrintable(path));
            return;
        }
        QCOMPARE(path, exports + fileName);
        QVERIFY(QFileInfo(exports).isDir());
        // Compares the two as folders, so the slash at the end of the exports path makes no
        // difference.
        QCOMPARE(QFileInfo(path).dir(), QDir(exports));
    }

    // Only a listed folder that holds a session's folders goes.
    void deleteSession_data()
    {
        QTest::addColumn<QString>("target"); // "<listed>" is replaced by a listed session folder
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("sessionFolders");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("listed session") << "<listed>" << true << true << true;
        // The list holds file URLs, while the row above passes a plain local path. Both spellings
        // must find the same entry.
        QTest::newRow("listed session as URL") << "<url>" << true << true << true;
        QTest::newRow("not listed") << "<listed>" << false << true << false;
        // Being listed is not enough: this folder lacks "Data" and "Devices" and has to stay.
        QTest::newRow("listed but no session") << "<listed>" << true << false << false;
        QTest::newRow("empty") << "" << true << true << false;
        // This path, the root and the home folder are put on the list by the test itself, so their
        // refusal cannot come from a missing entry.
        QTest::newRow("relative") << "relative/Session" << true << true << false;
        QTest::newRow("root") << "/" << true << true << false;
        QTest::newRow("home") << "<home>" << true << true << false;
    }
    void deleteSession()
    {
        QFETCH(QString, target);
        QFETCH(bool, listed);
        QFETCH(bool, sessionFolders);
        QFETCH(bool, deleted);
        const QStringList before = helper()->getSessionSetting();
        const QString root = TestEnvironment::current()->root();
        const QString folder = makeSession(root, "Doomed", sessionFolders);
        // A file inside "Data" means the session is not empty, so a deletion that only removes
        // empty folders would fail the "deleted" rows.
        QFile keep(folder + "/Data/keep.bin");
        // Opening the file for writing does not create its parent folder, so this only works in
        // rows where makeSession made "Data".
        if (sessionFolders) {
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.close();
        }
        QStringList sessions = before;
        if (listed)
            sessions << QUrl::fromLocalFile(folder).toString() << "relative/Session"
                     << "/" << QUrl::fromLocalFile(QDir::homePath()).toString();
        helper()->setSessionSetting(sessions);
        // The placeholders are swapped for real paths here, where the folder of this row is known.
        // Other targets, such as "/" or the empty text, go through as they are.
        if (target == "<listed>")
            target = folder;
        else if (target == "<url>")
            target = QUrl::fromLocalFile(folder).toString();
        else if (target == "<home>")
            target = QDir::homePath();

        QCOMPARE(helper()->deleteSession(target), deleted);
        // Holds for rows with another target too: a call for "/" or the home folder must not take
        // the listed session with it.
        QCOMPARE(QFileInfo::exists(folder), !deleted);
        // Checked in every row, since the root and home rows would take these folders away if the
        // refusal failed.
        QVERIFY(QFileInfo::exists(QDir::homePath()));
        QVERIFY(QFileInfo::exists(helper()->getBasePath()));
        helper()->setSessionSetting(before);
        // Clears the folder in the rows where the helper rightly kept it, so the next row starts
        // without it.
        QDir(folder).removeRecursively();
    }

    // Storing a list with entries leaves "selectedSession" as it was, while storing an empty list
    // clears it, as there is nothing left to select.
    void setSessionSetting()
    {
        const QStringList before = helper()->getSessionSetting();
        helper()->setSetting("selectedSession", 0);
        helper()->setSessionSetting({"file:///a", "file:///b"});
        QCOMPARE(helper()->getSessionSetting(), (QStringList{"file:///a", "file:///b"}));
        QCOMPARE(helper()->getSetting("selectedSession").toInt(), 0);
        helper()->setSessionSetting({});
        QVERIFY(helper()->getSessionSetting().isEmpty());
        // Compared as text, because toInt gives 0 for a cleared value just as it does for a stored
        // 0.
        QCOMPARE(helper()->getSetting("selectedSession").toString(), QString());
        helper()->setSessionSetting(before);
        helper()->setSetting("selectedSession", 0);
    }

    void jsObjectsRoundTrip()
    {
        QVERIFY(helper()->assureAllDirectoriesExist());
        // Mixes a list, a text and a nested map, so that each kind of value has to survive the way
        // to JSON and back.
        const QVariantMap layout{
            {"plots", QVariantList{1, 2}}, {"name", "left"}, {"nested", QVariantMap{{"a", true}}}};
        helper()->saveJsObject("measurement1_layout_5233b", layout);
        QCOMPARE(helper()->loadJsObject("measurement1_layout_5233b"), layout);
    }

    // A name nothing was saved under yet loads empty, and quietly: a page asks before its first save.
    void jsObjectNeverSavedLoadsEmpty()
    {
        QVERIFY(helper()->assureAllDirectoriesExist());
        // Static because a lambda that captures something cannot be turned into the plain function
        // pointer qInstallMessageHandler takes. A static list outlives the call, hence the clear
        // before use.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    warnings << message;
            });
        const QVariantMap loaded = helper()->loadJsObject("measurement2_layout_never");
        // Put back before the checks: a failing QVERIFY2 returns at once and would otherwise leave
        // the collecting handler installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(loaded.isEmpty());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // Names that would leave "JsObject/" are refused both ways.
    void jsObjectsStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../escaped";
        QTest::newRow("separator") << "sub/escaped";
        QTest::newRow("backslash") << "..\\escaped";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void jsObjectsStayInTheirFolder()
    {
        QFETCH(QString, name);
        const QString base = helper()->getBasePath();
        // ignoreMessage also demands the message: the test fails if the warning does not come.
        // Each call covers one message, so the load further down needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Couldn't open save file"));
        helper()->saveJsObject(name, {{"x", 1}});
        // "../escaped" seen from "JsObject/" would land here, directly in the base folder.
        // "sub/escaped" would instead show up as a "sub" folder, which the next check covers.
        QVERIFY(!QFileInfo::exists(base + "escaped"));
        QVERIFY(!QFileInfo::exists(helper()->getJsObjectPath() + "sub"));
        // A file outside the folder is not read either.
        QFile outside(base + "outside");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // Valid JSON with a value in it, so an empty result means the name was refused and not
        // that the content could not be parsed.
        outside.write("{\"secret\": 1}");
        outside.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Couldn't open save file"));
        QVERIFY(helper()->loadJsObject("../outside").isEmpty());
        outside.remove();
    }

    void writeProbeLeavesUsersFilesAlone()
    {
        const QString userFile = helper()->getBasePath() + "test.txt";
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's notes");
        file.close();
        // Taken after the user's file is written and with hidden files included, so a probe file
        // left behind under any name makes the later list differ.
        const QStringList before = QDir(helper()->getBasePath()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(helper()->isBasePathWritable());
        // Reads the file again from disk after the probe, since a probe that opened it for writing
        // would have emptied or changed it.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's notes"));
        file.close();
        QCOMPARE(QDir(helper()->getBasePath()).entryList(QDir::Files | QDir::Hidden), before);
        file.remove();
    }

    void msToTimeString_data()
    {
        QTest::addColumn<quint32>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0u << "00:00:00:000";
        // 3723004 ms is 3600000 + 2 * 60000 + 3 * 1000 + 4, so each part gets a different value
        // and swapped parts would show.
        QTest::newRow("all parts") << 3723004u << "01:02:03:004";
        // 360000000 / 3600000 is 100: hours neither wrap into days nor get cut to two digits.
        QTest::newRow("100 hours") << 360000000u << "100:00:00:000";
    }
    void msToTimeString()
    {
        QFETCH(quint32, ms);
        QFETCH(QString, expected);
        QCOMPARE(KorvanHelper::msToTimeString(ms), expected);
    }

    void vectorAngles_data()
    {
        QTest::addColumn<QVector3D>("a");
        QTest::addColumn<QVector3D>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("right angle") << QVector3D(1, 0, 0) << QVector3D(0, 3, 0) << M_PI / 2;
        // Rounding puts the cosine of these parallel vectors just past 1.
        QTest::newRow("parallel") << QVector3D(0.1f, 0.2f, 0.3f) << QVector3D(0.3f, 0.6f, 0.9f) << 0.0;
        // The second vector is the first times -2, which puts the cosine at the other end of its
        // range, near -1.
        QTest::newRow("opposite") << QVector3D(0.1f, 0.7f, 0.3f) << QVector3D(-0.2f, -1.4f, -0.6f) << M_PI;
        // A zero vector has no direction, and dividing by its length would give not a number. The
        // helper answers 0 instead.
        QTest::newRow("zero vector") << QVector3D() << QVector3D(1, 0, 0) << 0.0;
    }
    void vectorAngles()
    {
        QFETCH(QVector3D, a);
        QFETCH(QVector3D, b);
        QFETCH(double, expected);
        const double angle = helper()->angleBetweenVectors(a, b);
        QVERIFY(std::isfinite(angle));
        // The tolerance is wide because the angle reacts strongly near a cosine of 1: being off by
        // 1e-7 there already gives about 4.5e-4.
        QVERIFY2(std::abs(angle - expected) < 1e-3, qPrintable(QString::number(angle)));
    }

    void vectorHelpers()
    {
        // A vector without direction cannot be stretched to length 2 and comes back as zero.
        QCOMPARE(helper()->normVectorLength(QVector3D(), 2.0f), QVector3D());
        // (0, 3, 4) has length 5, so reaching length 10 doubles each part.
        QCOMPARE(helper()->normVectorLength(QVector3D(0, 3, 4), 10.0f), QVector3D(0, 6, 8));
        // The angle is in degrees and the axis has length 2 on purpose: the result must still be a
        // unit quaternion.
        const QQuaternion quarterAboutZ = helper()->normalQuat(90, QVector3D(0, 0, 2));
        QVERIFY(qFuzzyCompare(quarterAboutZ.length(), 1.0f));
        QVERIFY((helper()->getQuaternionAxis(quarterAboutZ, 0) - QVector3D(0, 1, 0)).length() < 1e-5f);
        // Indexes 0 to 2 stand for x, y and z. Index 3 names no axis and yields a zero vector.
        QCOMPARE(helper()->getQuaternionAxis(quarterAboutZ, 3), QVector3D());
        QVERIFY((helper()->rotateVectorByQuaternion(QVector3D(2, 0, 0), quarterAboutZ) - QVector3D(0, 2, 0))
                    .length() < 1e-5f);
        // This angle carries a sign: from y to x it is -pi/2, so adding pi/2 must give about 0.
        QVERIFY(std::abs(helper()->angleBetweenVectorsBeta(QVector3D(0, 1, 0), QVector3D(1, 0, 0)) +
                         M_PI / 2) < 1e-6);
    }

    // QML writes back what it read: a scrambled setting reads as text.
    void scrambledSettingReadsAsText()
    {
        // The umlauts check that text outside ASCII survives scrambling. The last argument has to
        // be true for both writing and reading.
        helper()->setSetting("CloudSync/Password", QStringLiteral("pässwörd"), true);
        const QVariant value = helper()->getSetting("CloudSync/Password", true);
        // Checks the type itself, since toString would also turn a byte array into text and hide
        // the difference.
        QCOMPARE(value.userType(), int(QMetaType::QString));
        QCOMPARE(value.toString(), QStringLiteral("pässwörd"));
        // Writes back the very variant that was read, which must not change the stored text.
        helper()->setSetting("CloudSync/Password", value, true);
        QCOMPARE(helper()->getSetting("CloudSync/Password", true).toString(), QStringLiteral("pässwörd"));
    }
};

KORVAN_TEST_MAIN(TestKorvanHelperQml)
#include "tst_korvanhelperqml.moc"
