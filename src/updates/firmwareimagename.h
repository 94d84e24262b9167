#pragma once

#include <QString>

// Names of firmware images: "PebbloFirmware_" + the revision as twelve
// digits (YYMMDDHHMMSS) + the four-character variant + ".bin".
namespace FirmwareImageName {

inline const QString Prefix = QStringLiteral("PebbloFirmware_");
constexpr int RevisionDigits = 12;

QString make(quint64 revision, const QString &variant);
// The revision a name carries when it is an image name of that variant; 0 otherwise.
quint64 revisionOf(const QString &fileName, const QString &variant);
// The firmware index as the server publishes it: one image name a line, the newest last. *name
// receives the last name it lists ("-" when none); the result is that name's revision when it is
// an image name of the variant, 0 otherwise.
quint64 newestInIndex(const QByteArray &index, const QString &variant, QString *name);
// A device's firmware text: twelve revision digits first, the variant last.
quint64 deviceRevision(const QString &firmwareText);
QString deviceVariant(const QString &firmwareText);

} // namespace FirmwareImageName
