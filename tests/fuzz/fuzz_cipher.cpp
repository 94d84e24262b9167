// Scrambled settings values (passwords, WiFi configurations) as read from the
// settings file, under a fixed key.

#include "fuzzsupport.h"

#include "settingscipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SettingsCipher cipher(Q_UINT64_C(0x0123456789abcdef));
    const QByteArray plain = cipher.decrypt(fuzz::bytes(data, size));
    if (plain.size() > SettingsCipher::MaxPlainSize)
        __builtin_trap();
    return 0;
}
