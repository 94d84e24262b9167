#pragma once

#include <QDataStream>
#include <QString>
#include <QStringList>

// Where a stored track, chunk or track-list file was found. The ids inside such
// a file must agree with its name and folders, or a copied or damaged file
// could make the reader save over or erase another recording's data.
namespace StoredPlace {

// The path of the file a stream reads, or empty when it does not read a file.
QString sourcePath(const QDataStream &stream);

// True when path is fileName inside the folders named (innermost first), or
// when path is empty (a stream that does not come from a file).
bool matches(const QString &path, const QString &fileName, const QStringList &folders);

} // namespace StoredPlace
