#include "open_record_store.h"

#include "job/pg_record_store.h"
#include "job/sqlite_record_store.h"

#include <filesystem>

std::unique_ptr<TRecordStore> OpenRecordStore(const std::string &profile, const TSerialRule *rule)
{
    if (rule && !rule->Database.empty())
        return std::make_unique<TPgRecordStore>(rule->Database);
    return std::make_unique<TSqliteRecordStore>(profile.empty() ? UnsavedRecordStorePath()
                                                                : RecordStorePath(profile));
}

std::string RecordsJobName(const std::string &profile, const TSerialRule *rule)
{
    if (rule && !rule->Database.empty())
        return std::filesystem::path(profile).filename().string();
    return profile;
}
