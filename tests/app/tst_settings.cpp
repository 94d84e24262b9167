/*
 * Writes settings through the helper objects and checks the result from two sides: what the helper
 * reads back, and what the INI file holds when a separate QSettings, stat or inotify looks at it.
 * Helper writes may still be on their way to the file, so a test has to call
 * Helper::flushSettings() before it inspects the file; openStore() does this itself. The tests
 * share one store, the KORVAN_SETTINGS_KEY variable and the list of collected warnings, so each
 * test sets up or resets the parts its result depends on.
 */
#include "helper.h"
#include "korvanhelper.h"
#include "settingscipher.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file as another program sees it, once the helper's writes have reached it.
QSettings *openStore()
{
    // Without the flush, the new QSettings could load the file as it was before the latest helper
    // writes.
    Helper::flushSettings();
    // The caller owns the returned object; the tests hold it in a QScopedPointer.
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvan"),
                         QStringLiteral("Korvan"));
}

void clearStore()
{
    QScopedPointer<QSettings> settings(openStore());
    // The emptied store reaches the file when the scoped pointer destroys the QSettings at the end
    // of this function, so callers can rely on it once the call returns.
    settings->clear();
}

// Collects warnings so a test can show that nothing was logged.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
// Takes the place of the current message handler for a short stretch of a test. Warnings are kept
// and not passed on; other message types still go to the handler saved in g_previousHandler, which
// the test sets from the return value of qInstallMessageHandler().
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Sets the key variable for one scope. The destructor removes the variable and does not restore an
// earlier value, so two of these must not overlap: the end of the inner one would also undo the
// outer one.
struct EnvironmentKey
{
    explicit EnvironmentKey(const QByteArray &value)
    {
        // Null and empty differ here: QByteArray() removes the variable, while an empty but
        // non-null array would set it to an empty text.
        if (value.isNull())
            qunsetenv("KORVAN_SETTINGS_KEY");
        else
            qputenv("KORVAN_SETTINGS_KEY", value);
    }
    ~EnvironmentKey() { qunsetenv("KORVAN_SETTINGS_KEY"); }
};

} // namespace

// Qt Test runs the slots in the order of their declaration. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row and gets the columns by name
// through QFETCH.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failed check, so
    // a key set in one test cannot change the scrambling in the next.
    void cleanup() { qunsetenv("KORVAN_SETTINGS_KEY"); }

    void plainValuesRoundTrip()
    {
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Group/text", "value");
        helper->setSetting("Group/number", 42);
        QCOMPARE(helper->getSetting("Group/text").toString(), QString("value"));
        QCOMPARE(helper->getSetting("Group/number").toInt(), 42);
        // An absent key gives an invalid QVariant, which is distinct from a stored empty text.
        QVERIFY(!helper->getSetting("Group/absent").isValid());
        // Both helper objects see one store.
        QCOMPARE(Helper::instance()->getSetting("Group/text").toString(), QString("value"));
    }

    // Reads are served from memory; a change of the file by any writer must still be seen.
    void readsFollowTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("another writer") << "raw" << QVariant(QStringLiteral("new"));
        QTest::newRow("the helper") << "helper" << QVariant(QStringLiteral("new"));
        QTest::newRow("file removed") << "remove" << QVariant();
        QTest::newRow("store cleared") << "clear" << QVariant();
    }
    // Stores "old", reads it so that it can be held in memory, changes the store in the way the
    // row names, and expects the very next read to show the change.
    void readsFollowTheFile()
    {
        QFETCH(QString, change);
        QFETCH(QVariant, expected);
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Cache/value", "old");
        QCOMPARE(helper->getSetting("Cache/value").toString(), QString("old"));
        QCOMPARE(helper->getSetting("Cache/value").toString(), QString("old"));
        // "old" has to be in the file before the change. If it were still waiting, it could be
        // written after the file was removed and bring the key back.
        Helper::flushSettings();
        if (change == "raw") {
            QScopedPointer<QSettings> raw(openStore());
            raw->setValue("Cache/value", "new");
            raw->sync();
        } else if (change == "helper") {
            // Left unflushed on purpose of the check: the read below must give "new" whether or
            // not the file has it yet.
            helper->setSetting("Cache/value", "new");
        } else if (change == "remove") {
            QVERIFY(QFile::remove(helper->settingsFilePath()));
        } else {
            clearStore();
        }
        QCOMPARE(helper->getSetting("Cache/value"), expected);
    }

    // A write of what the file already holds leaves the file as it is; anything else is written.
    void unchangedValueIsNotRewritten_data()
    {
        // Each row gives the second value written over the text "true". The flag true counts as
        // the same because its stored text is also "true"; the number 1 does not, and a list
        // holding just "true" counts as different from the plain text.
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same text") << QVariant(QStringLiteral("true")) << false;
        QTest::newRow("other text") << QVariant(QStringLiteral("false")) << true;
        QTest::newRow("same text as a flag") << QVariant(true) << false;
        QTest::newRow("a number") << QVariant(1) << true;
        QTest::newRow("a list of the same text") << QVariant(QStringList{"true"}) << true;
    }
    void unchangedValueIsNotRewritten()
    {
        QFETCH(QVariant, second);
        QFETCH(bool, rewritten);
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Cache/flag", QStringLiteral("true"));
        // The store is replaced through a new file on each write, so the file's identity tells.
        auto identity = [&] {
            struct stat info;
            return ::stat(QFile::encodeName(helper->settingsFilePath()).constData(), &info) == 0
                       ? qint64(info.st_ino)
                       : qint64(-1);
        };
        // The first write must be finished before the inode number is taken, or its own
        // replacement of the file would be mistaken for one caused by the second write.
        Helper::flushSettings();
        const qint64 before = identity();
        // -1 means that stat failed; going on would compare against no file at all.
        QVERIFY(before != -1);
        helper->setSetting("Cache/flag", second);
        Helper::flushSettings();
        // The new file exists beside the old one until it is moved over it, so a single
        // replacement cannot end up with the same inode number.
        QCOMPARE(identity() != before, rewritten);
        QCOMPARE(helper->getSetting("Cache/flag"), second);
    }

    // Several settings stored together replace the file once, and not at all when none changes.
    void severalSettingsInOneRewrite_data()
    {
        // The rows are set against the starting values a = "true", b = "false" and c = "y" written
        // by the test. In "one changed" only b differs; in "none changed" the flag false matches
        // the stored text "false", so no rewrite is expected.
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<int>("rewrites");
        QTest::newRow("all changed") << QVariantMap{{"Batch/a", "false"},
                                                    {"Batch/b", "true"},
                                                    {"Batch/c", "x"}}
                                     << 1;
        QTest::newRow("one changed") << QVariantMap{{"Batch/a", "true"},
                                                    {"Batch/b", "true"},
                                                    {"Batch/c", "y"}}
                                     << 1;
        QTest::newRow("new key") << QVariantMap{{"Batch/a", "true"}, {"Batch/d", "new"}} << 1;
        QTest::newRow("none changed") << QVariantMap{{"Batch/a", "true"}, {"Batch/b", QVariant(false)}} << 0;
        QTest::newRow("nothing") << QVariantMap() << 0;
    }
    void severalSettingsInOneRewrite()
    {
        QFETCH(QVariantMap, values);
        QFETCH(int, rewrites);
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Batch/a", QStringLiteral("true"));
        helper->setSetting("Batch/b", QStringLiteral("false"));
        helper->setSetting("Batch/c", QStringLiteral("y"));
        Helper::flushSettings();
        // Each rewrite makes a new file beside the store (its own name), then moves it onto the store.
        // Identical events in a row are merged, so the moves themselves cannot be counted.
        const QFileInfo store(helper->settingsFilePath());
        // Non-blocking, so that the read loop below ends once the queued events are used up
        // instead of waiting for more.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The folder is watched, not the file, because the new file appears under another name.
        // The watch starts after the flush above, so the rewrites for the starting values are not
        // counted.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(store.absolutePath()).constData(), IN_CREATE) >=
                0);
        helper->setSettings(values);
        // The rewrite has to be over before the events are read, as the loop does not wait for
        // late ones.
        Helper::flushSettings();
        int made = 0;
        alignas(struct inotify_event) char buffer[4096];
        for (ssize_t size; (size = ::read(watch, buffer, sizeof(buffer))) > 0;) {
            for (char *at = buffer; at < buffer + size;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(at);
                // The name is padded with null bytes up to len, and decodeName stops at the first
                // of them. A len of 0 means the event carries no name.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // (The store's lock file comes and goes beside it too.)
                if (name.startsWith(store.fileName() + ".") && !name.endsWith(".lock"))
                    ++made;
                // Records vary in length: the fixed part takes 16 bytes, so with a len of 32 the
                // next record starts 48 bytes further on.
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        ::close(watch);
        QCOMPARE(made, rewrites);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(helper->getSetting(it.key()).toString(), it.value().toString());
        // Rows that do not mention c must leave it at its starting value "y".
        QCOMPARE(helper->getSetting("Batch/c").toString(), values.value("Batch/c", "y").toString());
    }

    void scrambledValues_data()
    {
        // A key of 0 asks for the default key. The first text has a letter that takes two bytes in
        // UTF-8, so it also shows that the encoding survives the round trip.
        QTest::addColumn<quint64>("key");
        QTest::addColumn<QString>("plain");
        QTest::newRow("default key") << quint64(0) << QString::fromUtf8("p\xc3\xa4ss w0rd");
        QTest::newRow("own key") << quint64(0x1122334455667788ULL) << QString("secret");
        QTest::newRow("empty") << quint64(0) << QString();
    }
    void scrambledValues()
    {
        QFETCH(quint64, key);
        QFETCH(QString, plain);
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("CloudSync/Password", plain, true, key);

        // The file holds the scrambled bytes, never the text.
        QScopedPointer<QSettings> raw(openStore());
        const QByteArray stored = raw->value("CloudSync/Password").toByteArray();
        // This holds for the empty text too: it is stored as a non-empty value with the same
        // leading byte.
        QCOMPARE(stored.at(0), char(3));
        // A search for an empty text succeeds in any content, so this check makes sense only for
        // the other rows.
        if (!plain.isEmpty()) {
            QFile file(helper->settingsFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(plain.toUtf8()));
        }
        // Decrypts without the helper's read path, using the same rule that 0 selects the default
        // key, so a fault shared by the helper's write and read would still show.
        SettingsCipher cipher(key ? key : Helper::defaultSettingsKey());
        QCOMPARE(QString::fromUtf8(cipher.decrypt(stored)), plain);

        QCOMPARE(QString::fromUtf8(helper->getSetting("CloudSync/Password", true, key).toByteArray()), plain);
    }

    void settingsKeyFromEnvironment_data()
    {
        // The decimal row is above the signed 64-bit maximum, so it needs unsigned parsing.
        // 18446744073709551616 is 2^64, one more than a quint64 can hold, and falls back to the
        // built-in key, as do text that is no number and zero.
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<quint64>("expected"); // 0: the built-in key
        QTest::newRow("unset") << QByteArray() << quint64(0);
        QTest::newRow("decimal") << QByteArray("12345678901234567890") << quint64(12345678901234567890ULL);
        QTest::newRow("hex") << QByteArray("0xDEADbeef00000001") << quint64(0xdeadbeef00000001ULL);
        QTest::newRow("hex upper prefix") << QByteArray("0X1f") << quint64(31);
        QTest::newRow("not a number") << QByteArray("secret") << quint64(0);
        QTest::newRow("too large") << QByteArray("18446744073709551616") << quint64(0);
        QTest::newRow("zero") << QByteArray("0") << quint64(0);
    }
    void settingsKeyFromEnvironment()
    {
        QFETCH(QByteArray, environment);
        QFETCH(quint64, expected);
        quint64 builtIn = 0;
        {
            // The inner scope must end before the row's own value is set, because its destructor
            // removes the variable.
            EnvironmentKey unset{QByteArray()};
            builtIn = Helper::defaultSettingsKey();
        }
        EnvironmentKey env(environment);
        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(collectWarnings);
        // The collecting handler is installed around this call alone, so later messages and check
        // results reach Qt Test as usual.
        const quint64 key = Helper::defaultSettingsKey();
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(key, expected ? expected : builtIn);
        // An empty environment value is let through because every text contains the empty text.
        for (const QString &warning : qAsConst(g_warnings))
            QVERIFY2(!warning.contains(QString::fromLatin1(environment)) || environment.isEmpty(),
                     "the key must not appear in the log");

        // A value written under the environment's key is readable only with it.
        KorvanHelper::instance()->setSetting("Network/WiFiConfigs", "ssid=lab", true);
        QScopedPointer<QSettings> raw(openStore());
        SettingsCipher cipher(key);
        QCOMPARE(cipher.decrypt(raw->value("Network/WiFiConfigs").toByteArray()), QByteArray("ssid=lab"));
    }

    // Reading an unscrambled value as a scrambled one gives an empty result and a warning.
    // ignoreMessage also makes the test fail if that warning does not come.
    void scrambledReadOfPlainText()
    {
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Network/WiFiConfigs", "abc");
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        QCOMPARE(helper->getSetting("Network/WiFiConfigs", true).toByteArray(), QByteArray());
    }

    void scrambledReadOfAbsentOrDamagedValueLogsNothing()
    {
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Test/damaged", "secret", true);
        QScopedPointer<QSettings> raw(openStore());
        QByteArray damaged = raw->value("Test/damaged").toByteArray();
        // Flips one bit of the last byte, for example 0x41 to 0x61. The length and the leading
        // byte stay as they were, so only the content is damaged.
        damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x20);
        raw->setValue("Test/damaged", damaged);
        raw->sync();

        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(collectWarnings);
        const QByteArray absent = helper->getSetting("Test/neverWritten", true).toByteArray();
        const QByteArray broken = helper->getSetting("Test/damaged", true).toByteArray();
        // The handler is restored before the checks, since a failing QCOMPARE returns at once and
        // would leave it installed.
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(absent, QByteArray());
        QCOMPARE(broken, QByteArray());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void defaultSettingOnlyFillsAbsentKeys()
    {
        Helper *helper = KorvanHelper::instance();
        // Keys left by earlier tests would count as present and keep the defaults from being
        // written.
        clearStore();
        // An empty text still counts as a present key, so the default "someone" must not replace
        // it.
        helper->setSetting("CloudSync/User", "");
        helper->setSetting("gui/guilanguage", "ge");

        helper->setDefaultSetting("CloudSync/User", "someone");
        helper->setDefaultSetting("Gui/GuiLanguage", "en");
        helper->setDefaultSetting("New/Key", 7);

        QScopedPointer<QSettings> raw(openStore());
        QCOMPARE(raw->value("CloudSync/User").toString(), QString());
        // Presence is tested case-sensitively: the differently spelled key does not count.
        QCOMPARE(raw->value("Gui/GuiLanguage").toString(), QString("en"));
        QCOMPARE(raw->value("gui/guilanguage").toString(), QString("ge"));
        QCOMPARE(raw->value("New/Key").toInt(), 7);
    }

    void settingsFileIsOwnerOnly()
    {
        Helper *helper = KorvanHelper::instance();
        const QString path = helper->settingsFilePath();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        // Clearing flushes waiting writes first, so none of them can bring the file back after it
        // is removed. The next write then has to create it.
        clearStore();
        QFile::remove(path);
        QVERIFY(!QFileInfo::exists(path));
        helper->setSetting("CloudSync/Password", "secret", true);
        Helper::flushSettings();
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);

        // A file that an earlier run left readable for others is tightened at the next write.
        QVERIFY(QFile::setPermissions(path, QFileInfo(path).permissions() | QFileDevice::ReadOther |
                                                QFileDevice::ReadGroup));
        // The key is absent at this point, so this is a real change; writing a value the file
        // already holds would leave the file, and its permissions, untouched.
        helper->setSetting("Gui/GuiLanguage", "en");
        Helper::flushSettings();
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(helper->getSetting("Gui/GuiLanguage").toString(), QString("en"));
    }

    // One call applies forced values and defaults in order: a default never
    // replaces a present key, also one written earlier in the same call.
    void batchAppliesForcedValuesAndDefaultsOfAbsentKeys()
    {
        clearStore();
        Helper *helper = KorvanHelper::instance();
        helper->setSetting("Batch/userValue", "mine");
        helper->setSetting("Batch/emptyByUser", "");
        helper->setSetting("Batch/forcedOverUser", "mine");
        helper->setSetting("batch/case", "lower");

        // The first flag of an entry asks for scrambling, the second marks it as a default.
        // "Batch/forced" comes twice to show that the order counts: true is written first, so the
        // default false finds the key present.
        helper->writeSettings({
            {"Batch/forcedOverUser", 7, false, false},
            {"Batch/forced", true, false, false},
            {"Batch/forced", false, false, true},
            {"Batch/userValue", "default", false, true},
            {"Batch/emptyByUser", "default", false, true},
            {"Batch/case", "default", false, true},
            {"Batch/new", 23456, false, true},
            {"Batch/secret", "s3cret", true, true},
        });

        QScopedPointer<QSettings> raw(openStore());
        QCOMPARE(raw->value("Batch/forcedOverUser").toString(), QString("7"));
        QCOMPARE(raw->value("Batch/forced").toString(), QString("true"));
        QCOMPARE(raw->value("Batch/userValue").toString(), QString("mine"));
        // Presence is checked separately because an absent key would also read as an empty text.
        QVERIFY(raw->contains("Batch/emptyByUser"));
        QCOMPARE(raw->value("Batch/emptyByUser").toString(), QString());
        QCOMPARE(raw->value("batch/case").toString(), QString("lower"));
        QCOMPARE(raw->value("Batch/case").toString(), QString("default"));
        QCOMPARE(raw->value("Batch/new").toInt(), 23456);
        QVERIFY(raw->value("Batch/secret").toByteArray() != QByteArray("s3cret"));
        QCOMPARE(QString::fromUtf8(helper->getSetting("Batch/secret", true).toByteArray()),
                 QString("s3cret"));
        // Four keys were set beforehand, and the call adds forced, case, new and secret: 4 + 4 =
        // 8. "batch/case" and "Batch/case" count as two keys.
        QCOMPARE(raw->allKeys().size(), 8);
    }
};

KORVAN_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
