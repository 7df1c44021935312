#pragma once

#include <QStringList>

// The profiles opened or saved last, newest first, kept in the user's configuration
// ($XDG_CONFIG_HOME/zelvane/zelvane.conf, ~/.config when it is not set).
QStringList RecentJobs();

// Puts the profile in front of the recent jobs.
void NoteRecentJob(const QString &file);
