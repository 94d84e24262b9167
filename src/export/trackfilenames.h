#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The part of a per-track export file's name that says which track it holds. A track goes by its
// short name, as it always has; a track without one goes by its long name. Where tracks of one
// device would share a name (two generations of the contact time are both "GCT"), each of them goes
// by its long name instead, and by its long name and its id where even those are alike, so no file
// of the export replaces another. Names are compared as a file system that ignores case would.
namespace TrackFileNames {

// The name part of every track id given, already passed through the file-name sanitiser.
QHash<quint16, QString> forTracks(const QList<quint16> &trackIds);

} // namespace TrackFileNames
