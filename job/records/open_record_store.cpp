/*
 * Chooses between a shared PostgreSQL database and an embedded SQLite file by whether the job's
 * rule names a Database; the store, the job's name in it and the look at the next number must
 * follow the same choice, or numbers would be sought where they aren't kept.
 */
#include "open_record_store.h"

#include "job/records/pg_record_store.h"
#include "job/records/sqlite_record_store.h"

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

std::optional<std::uint64_t> PeekNextSerial(const std::string &profile, const TSerialRule &rule)
{
    if (!rule.Database.empty())
        return TPgRecordStore(rule.Database).NextSerial(RecordsJobName(profile, &rule), rule);
    // Looking must not make a store where there was none.
    const std::string store = profile.empty() ? UnsavedRecordStorePath() : RecordStorePath(profile);
    // With no store there is no last number to go on from, so the rule alone gives the answer.
    if (!std::filesystem::exists(store))
        return FollowingSerial(rule, std::nullopt);
    return TSqliteRecordStore(store).NextSerial(profile, rule);
}

std::string ProfileKey(const std::string &profile)
{
    // "/jobs/x/../board.zvp" becomes "/jobs/board.zvp"; symbolic links are not followed.
    return std::filesystem::absolute(profile).lexically_normal().string();
}
