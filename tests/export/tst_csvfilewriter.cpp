// The export files' writer thread and its background syncs: every byte reaches the file across the
// syncs, and a sync that fails fails the file even though the system reports it only once. Run
// under ThreadSanitizer, a hand-over between the caller, the writer and the sync thread without its
// barrier is reported as a race.
#include "csvfilewriter.h"
#include "testenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

class TestCsvFileWriter : public QObject
{
    Q_OBJECT
private slots:
    // Pieces of odd sizes past three background syncs, waited for in turn as an export does: the
    // file holds them all, in order.
    void keepsEveryByteAcrossSyncs()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("pieces.csv"));
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QByteArray expected(int(3 * CsvFileWriter::kSyncBytes + 54321), Qt::Uninitialized);
        quint32 state = 2026;
        for (char &c : expected) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        int error = 0;
        {
            CsvFileWriter writer(fd);
            const int piece = 1000003;
            for (int at = 0; at < expected.size() && !error; at += piece) {
                writer.start(expected.constData() + at, size_t(qMin(piece, expected.size() - at)));
                error = writer.wait();
            }
            if (!error)
                error = writer.finish();
        }
        ::close(fd);
        QCOMPARE(error, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
    }

    // The system reports a failed sync once: a sync made in the background must fail the file
    // itself, as the file's own final sync would no longer see it. A pipe takes the bytes and
    // refuses every sync.
    void backgroundSyncErrorFailsTheFile()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        long long drained = 0;
        std::thread reader([&] {
            char buffer[65536];
            ssize_t got;
            while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
                drained += got;
        });
        const QByteArray piece(1 << 20, 'p');
        int firstError = 0;
        int finished = 0;
        {
            CsvFileWriter writer(fds[1]);
            // The last piece asks for a sync; finish() is called at once, most likely before the
            // sync has begun, and must wait for it.
            const int pieces = int(CsvFileWriter::kSyncBytes / piece.size());
            for (int i = 0; i < pieces && !firstError; ++i) {
                writer.start(piece.constData(), size_t(piece.size()));
                firstError = writer.wait();
            }
            finished = writer.finish();
        }
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);
        QCOMPARE(finished, EINVAL);
        // The last piece's wait may already have learned of the failed sync.
        QVERIFY2(firstError == 0 || firstError == EINVAL, qPrintable(QString::number(firstError)));
        QCOMPARE(drained, CsvFileWriter::kSyncBytes);
    }
};

KORVAN_TEST_MAIN(TestCsvFileWriter)
#include "tst_csvfilewriter.moc"
