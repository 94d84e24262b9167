#pragma once

#include <QString>
#include <QStringList>

// The copies kept for the user (a conflict's losing side, a copy an
// interrupted install replaced) that no run has reported yet. Each is entered
// before it is made, so a process killed at any point leaves no kept copy
// that the next run does not report. Kept as JSON in the session's cloud-sync
// folder; the paths are relative to that folder.
class KeptCopies
{
public:
    void load(const QString &path);
    // Enters a copy about to be made at path; false when that cannot be recorded (the copy is
    // then not made).
    bool add(const QString &path);
    // The copies entered that exist.
    int made() const;
    // The run has reported them; false when the record cannot be written (they are reported again).
    bool clear();

private:
    bool save(const QStringList &entries);

    QString m_path;
    QStringList m_entries;
};
