// Without libFuzzer: `korvan_fuzzreplay <target> <input>...` feeds every file
// named on the command line, or found in a folder named there, to the named
// fuzz target once. The fuzz tests replay their corpora with it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

// The targets built into this program (written by CMake), ended by a null entry.
struct KorvanFuzzTarget
{
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
};
extern const KorvanFuzzTarget korvanFuzzTargets[];

namespace {

using FuzzRun = int (*)(const uint8_t *data, size_t size);

bool runFile(FuzzRun run, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray input = file.readAll();
    run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    return true;
}

FuzzRun findTarget(const char *name)
{
    for (const KorvanFuzzTarget *target = korvanFuzzTargets; target->name; ++target) {
        if (std::strcmp(target->name, name) == 0)
            return target->run;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const FuzzRun run = argc > 1 ? findTarget(argv[1]) : nullptr;
    if (!run) {
        std::fprintf(stderr, "usage: %s <target> <input file or folder>...\ntargets:", argv[0]);
        for (const KorvanFuzzTarget *target = korvanFuzzTargets; target->name; ++target)
            std::fprintf(stderr, " %s", target->name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The target's inputs follow its name; the set-up sees the program's name only.
    int setupArgc = 1;
    char **setupArgv = argv;
    LLVMFuzzerInitialize(&setupArgc, &setupArgv);
    int inputs = 0;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (path.startsWith(QLatin1Char('-')))
            continue; // libFuzzer options
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                ok = runFile(run, it.next()) && ok;
                ++inputs;
            }
        } else {
            ok = runFile(run, path) && ok;
            ++inputs;
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    return ok && inputs > 0 ? 0 : 1;
}
