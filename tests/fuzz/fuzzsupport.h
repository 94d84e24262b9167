#pragma once

// Shared set-up of the fuzz targets: a test environment (temporary home and
// session folder), a core application, and Qt's log output silenced so a
// run spends its time in the readers.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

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

// Reads one stored object from data the way a file is read: a probe of the
// object's class reads it into a new object, which is then deleted. A stream
// that does not come from a file skips the checks of where a file was found,
// so the fuzzer reaches the body without guessing file names.
template <typename T, typename MakeProbe>
void readStored(const uint8_t *data, size_t size, MakeProbe makeProbe, int loadMode)
{
    QByteArray input = bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    Storable::prepareStream(stream);
    std::unique_ptr<T> probe(makeProbe());
    probe->setLoadMode(loadMode);
    Storable *out = nullptr;
    if (probe->readFromStream(stream, false, out))
        delete out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
