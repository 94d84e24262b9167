#pragma once

// Shared set-up of the fuzz targets: a test environment (temporary home and
// session folder), a core application, and Qt's log output silenced so a
// run spends its time in the readers.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "storable.h"

namespace fuzz {

// Called once before the first input (by libFuzzer or the replay main).
void initialize(int *argc, char ***argv);

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// Puts the input where a reader of a file finds it (the folder made when missing); false when it
// could not be written whole.
bool writeFile(const QString &path, const uint8_t *data, size_t size);

// Reads one stored object from data the way a file is read: a probe of the
// object's class reads it into a new object, which is then deleted. A stream
// that does not come from a file skips the checks of where a file was found,
// so the fuzzer reaches the body without guessing file names. use() sees the
// object read before it goes, as the product would go on with it.
template <typename T, typename MakeProbe, typename Use>
void readStored(const uint8_t *data, size_t size, MakeProbe makeProbe, int loadMode, Use use)
{
    QByteArray input = bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    Storable::prepareStream(stream);
    std::unique_ptr<T> probe(makeProbe());
    probe->setLoadMode(loadMode);
    Storable *out = nullptr;
    if (probe->readFromStream(stream, false, out)) {
        use(static_cast<T *>(out));
        delete out;
    }
}

template <typename T, typename MakeProbe>
void readStored(const uint8_t *data, size_t size, MakeProbe makeProbe, int loadMode)
{
    readStored<T>(data, size, makeProbe, loadMode, [](T *) {});
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
