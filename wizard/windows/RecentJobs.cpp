/*
 * Keeps the recent jobs as one string list in the user's settings: noting a job reads the list,
 * lets WithRecentJob work out the new one and writes it back whole.
 */
#include "wizard/windows/RecentJobs.h"

#include "formats/recent_jobs.h"
#include "wizard/controls/TextBytes.h"

#include <QSettings>

namespace
{

const QString Key = QStringLiteral("RecentJobs");

QSettings UserSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zelvane"),
                     QStringLiteral("zelvane"));
}

} // namespace

QStringList RecentJobs()
{
    // With nothing stored yet this gives an empty list.
    return UserSettings().value(Key).toStringList();
}

void NoteRecentJob(const QString &file)
{
    std::vector<std::string> jobs;
    for (const QString &job : RecentJobs())
        jobs.push_back(TextToBytes(job));
    QStringList updated;
    for (const std::string &job : WithRecentJob(jobs, TextToBytes(file)))
        updated << BytesToText(job);
    UserSettings().setValue(Key, updated);
}
