#pragma once

#include <QString>
#include <QStringList>

// File-system steps of a plan that a kill may interrupt at any call (the sync's installs, the
// processing's commits). They go through FileIo, so the fault seams of the tests reach them.
namespace PathSteps {

// Whether anything stands at path, a dangling link included.
bool exists(const QString &path);
// The names in a folder, hidden ones included, in name order.
QStringList entriesOf(const QString &folder);
// Renames from to to; true on success.
bool move(const QString &from, const QString &to);
// Removes a file, a link or a folder with all it holds, entry by entry in name order; a link is
// removed, not followed. True when nothing is left.
bool removeTree(const QString &path);

} // namespace PathSteps
