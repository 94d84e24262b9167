// The device tests' settings files ("TestSettings/<test>.json"), written by hand: the recording test
// and the soldier kit test read their times, rates and counts from them and compute their time-outs
// and expected sample counts with them.

#include "fuzzsupport.h"

#include "korvanhelper.h"
#include "testsetuprecordupload.h"
#include "testvelor.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir folder(KorvanHelper::instance()->getTestSettingsPath());
    if (!fuzz::writeFile(folder.filePath(QStringLiteral("TestSetupRecordUpload.json")), data, size) ||
        !fuzz::writeFile(folder.filePath(QStringLiteral("TestVELOR.json")), data, size))
        __builtin_trap();

    TestSetupRecordUpload recording(nullptr, nullptr);
    if (recording.timeoutMs() < 0)
        __builtin_trap();
    // Acceleration, magnetometer and pressure tracks, each with its own down-sampling: the
    // sanitizers see what the arithmetic does with the values.
    for (const quint16 type : {quint16(0x101), quint16(0x130), quint16(0x210)})
        (void)recording.expectationFor(type);

    TestVELOR kit(nullptr, nullptr);
    if (kit.timeoutMs() < 0)
        __builtin_trap();
    return 0;
}
