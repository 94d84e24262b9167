#include "helper.h"
#include "korvanhelper.h"
#include "settingscipher.h"
#include "settingswriter.h"
#include "testenvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds the settings file's lock as another program writing it would: the
// library's write of the file waits until it is released.
class ForeignLock
{
public:
    explicit ForeignLock(const QString &settingsPath) : m_lock(settingsPath + QStringLiteral(".lock"))
    {
        m_held = m_lock.tryLock(0);
    }
    bool held() const { return m_held; }
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
    bool m_held = false;
};

// The file's bytes, read without the library: its reads wait while a write holds the file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariant valueInFile(const QString &path, const QString &name)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(name);
}

// Stops each batch on its way to the file until the test lets it through, and keeps
// the names of what came.
class BatchGate
{
public:
    SettingsWriter::Apply apply()
    {
        return [this](const QString &path, const QVector<SettingsWriter::Write> &batch) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                QStringList names;
                for (const SettingsWriter::Write &write : batch)
                    names << write.name;
                m_batches.append(names);
                const int number = m_batches.size();
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_open >= number; });
            }
            SettingsWriter::writeFile(path, batch);
        };
    }
    void waitForArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_batches.size() >= count; });
    }
    void letThrough(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = count;
        m_changed.notify_all();
    }
    QVector<QStringList> batches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }
    // A failed check leaves early: the writer must not wait at the gate for ever.
    struct OpenOnExit
    {
        BatchGate &gate;
        ~OpenOnExit() { gate.letThrough(std::numeric_limits<int>::max()); }
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QVector<QStringList> m_batches;
    int m_open = 0;
};

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    // A write returns before the file is written, and every thread reads it from then on.
    void writesAreReadBeforeTheFileHasThem()
    {
        Helper *helper = KorvanHelper::instance();
        const QString path = helper->settingsFilePath();
        ForeignLock lock(path);
        QVERIFY(lock.held());
        helper->setSetting("Pending/text", "value");
        helper->setSetting("Pending/secret", "s3cret", true);
        helper->setSettings({{"Pending/a", 1}, {"Pending/b", "two"}});
        helper->setDefaultSetting("Pending/text", "not this");

        // Reads never wait for the file while it is written: neither of what waits for it
        // nor of anything else.
        auto check = [&](Helper *reader) {
            QCOMPARE(reader->getSetting("selectedApp").toInt(), 1);
            QVERIFY(!reader->getSetting("Pending/absent").isValid());
            QCOMPARE(reader->getSetting("Pending/text").toString(), QString("value"));
            QCOMPARE(reader->getSetting("Pending/secret", true).toString(), QString("s3cret"));
            QCOMPARE(reader->getSetting("Pending/a").toInt(), 1);
            QCOMPARE(reader->getSetting("Pending/b").toString(), QString("two"));
        };
        check(helper);
        // The other helper object and another thread see the same.
        check(Helper::instance());
        std::thread other([&] { check(helper); });
        other.join();
        // Nothing of it is in the file yet; the secret never is in clear.
        const QByteArray before = fileBytes(path);
        QVERIFY2(!before.isEmpty() && !before.contains("[Pending]"), before.constData());

        lock.release();
        Helper::flushSettings();
        QCOMPARE(valueInFile(path, "Pending/text").toString(), QString("value"));
        QCOMPARE(valueInFile(path, "Pending/a").toInt(), 1);
        QCOMPARE(valueInFile(path, "Pending/b").toString(), QString("two"));
        SettingsCipher cipher(Helper::defaultSettingsKey());
        QCOMPARE(cipher.decrypt(valueInFile(path, "Pending/secret").toByteArray()), QByteArray("s3cret"));
        QVERIFY(!fileBytes(path).contains("s3cret"));
        // Once written, reads come from the file and still give the same.
        check(helper);
    }

    // The later of two writes of a key is what stays, in memory and in the file, also
    // when the first is being written while the second arrives; what arrives meanwhile
    // goes into the next rewrite together.
    void laterWriteOfAKeyWins()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("order.ini");
        BatchGate gate;
        SettingsWriter writer(path, gate.apply());
        const BatchGate::OpenOnExit open{gate};
        writer.enqueue({{"Key/value", "first", false}});
        gate.waitForArrivals(1);
        writer.enqueue({{"Key/value", "second", false}});
        writer.enqueue({{"Key/other", 1, false}});
        QVariant pending;
        QVERIFY(writer.pendingValue("Key/value", &pending));
        QCOMPARE(pending.toString(), QString("second"));

        // The first is in the file; the second is not yet, and is still what is read.
        gate.letThrough(1);
        gate.waitForArrivals(2);
        QCOMPARE(valueInFile(path, "Key/value").toString(), QString("first"));
        QVERIFY(writer.pendingValue("Key/value", &pending));
        QCOMPARE(pending.toString(), QString("second"));

        gate.letThrough(2);
        writer.flush();
        QVERIFY(!writer.pendingValue("Key/value", &pending));
        QVERIFY(!writer.pendingValue("Key/other", &pending));
        QCOMPARE(valueInFile(path, "Key/value").toString(), QString("second"));
        QCOMPARE(valueInFile(path, "Key/other").toInt(), 1);
        QCOMPARE(gate.batches(), (QVector<QStringList>{{"Key/value"}, {"Key/value", "Key/other"}}));
    }

    // A default is written only where the file holds no such key, also one
    // written earlier in the same rewrite.
    void defaultsFillOnlyAbsentKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.ini");
        {
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue("Stored/user", "mine");
        }
        SettingsWriter writer(path);
        writer.enqueue({{"Stored/user", "default", true},
                        {"Forced/value", "forced", false},
                        {"Forced/value", "default", true},
                        {"New/value", 7, true}});
        writer.flush();
        QCOMPARE(valueInFile(path, "Stored/user").toString(), QString("mine"));
        QCOMPARE(valueInFile(path, "Forced/value").toString(), QString("forced"));
        QCOMPARE(valueInFile(path, "New/value").toInt(), 7);
    }

    // Ending the writer (the program ending) first writes every value still waiting.
    void destructionWritesEverything()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("end.ini");
        constexpr int kKeys = 200;
        {
            SettingsWriter writer(path);
            ForeignLock lock(path);
            // The first write waits for the file (the writer makes it, owner-only, as it starts);
            // the rest queue up behind it, and the end comes while it still waits.
            writer.enqueue({{QStringLiteral("End/key0"), 0, false}});
            QDeadlineTimer started(korvanTestTimeout(10000));
            while (!QFileInfo::exists(path) && !started.hasExpired())
                std::this_thread::yield();
            QVERIFY(QFileInfo::exists(path));
            for (int i = 1; i < kKeys; ++i)
                writer.enqueue({{QStringLiteral("End/key%1").arg(i), i, false}});
            lock.release();
        }
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.allKeys().size(), kKeys);
        for (int i = 0; i < kKeys; ++i)
            QCOMPARE(settings.value(QStringLiteral("End/key%1").arg(i)).toInt(), i);
        // Created owner-only, as the file holds scrambled secrets.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    }

    // A file that cannot be written is reported, and the writer goes on.
    void failedWriteIsLogged()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("notAFolder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsWriter writer(dir.filePath("notAFolder/settings.ini"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("settings file .*notAFolder/settings.ini.* was not saved"));
        writer.enqueue({{"Lost/value", 1, false}});
        writer.flush();
        QVariant pending;
        QVERIFY(!writer.pendingValue("Lost/value", &pending));
    }

    // Threads writing their own keys each read back what they wrote at once; readers
    // never see a key go back to an older value; the file ends with the last ones.
    void concurrentWritersAndReaders()
    {
        Helper *helper = KorvanHelper::instance();
        constexpr int kWriters = 4;
        constexpr int kReaders = 4;
        constexpr int kWrites = 200;
        auto key = [](int writer) { return QStringLiteral("Race/writer%1").arg(writer); };
        for (int w = 0; w < kWriters; ++w)
            helper->setSetting(key(w), -1);

        std::atomic<int> notReadBack{0};
        std::atomic<int> wentBack{0};
        std::atomic<int> writersDone{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w) {
            threads.emplace_back([&, w] {
                // Both helper objects write the one file.
                Helper *writer = w % 2 ? Helper::instance() : helper;
                for (int i = 0; i < kWrites; ++i) {
                    writer->setSetting(key(w), i);
                    if (writer->getSetting(key(w)).toInt() != i)
                        ++notReadBack;
                }
                ++writersDone;
            });
        }
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                Helper *reader = r % 2 ? Helper::instance() : helper;
                std::vector<int> last(kWriters, -1);
                while (writersDone.load() < kWriters) {
                    for (int w = 0; w < kWriters; ++w) {
                        const int seen = reader->getSetting(key(w)).toInt();
                        if (seen < last[size_t(w)])
                            ++wentBack;
                        last[size_t(w)] = seen;
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(notReadBack.load(), 0);
        QCOMPARE(wentBack.load(), 0);
        Helper::flushSettings();
        for (int w = 0; w < kWriters; ++w)
            QCOMPARE(valueInFile(helper->settingsFilePath(), key(w)).toInt(), kWrites - 1);
    }
};

KORVAN_TEST_MAIN(TestSettingsWriter)
#include "tst_settingswriter.moc"
