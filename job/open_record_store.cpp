/*
 * Finds the store that holds a job's serial numbers and records, and the sequence in it that the
 * numbers belong to. A rule's Database picks the shared store; otherwise an embedded file is used.
 * Profiles without Sequence= take a second path: their numbers are looked up under an old key, and
 * SequencedRule, also on behalf of StartJobSequence, carries them into a new sequence, while
 * PeekNextSerial and EachJobRecord read them where they are. An open store is asked for a carried
 * sequence before the old numbers are read.
 */
#include "open_record_store.h"

#include "job/profile.h"
#include "job/records/pg_record_store.h"
#include "job/records/sqlite_record_store.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>

namespace
{

// Where the previous form of the embedded store kept a profile's numbers: beside it, named
// after it ("job.zvp" kept "job.records.db").
std::string OldStorePath(const std::string &profile)
{
    std::filesystem::path path(profile);
    // Another extension stays in the name: "job.ini" gives "job.ini.records.db".
    if (path.extension() == ".zvp" || path.extension() == ".ZVP")
        path.replace_extension();
    return path.string() + ".records.db";
}

// The key the previous form kept a profile's numbers under.
std::string OldKey(const std::string &profile, const TSerialRule &rule)
{
    // In a shared database the key is the bare file name, so "/a/job.zvp" and "/b/job.zvp" have
    // the same one; the embedded form tells them apart by full path.
    return rule.Database.empty() ? ProfileKey(profile)
                                 : std::filesystem::path(profile).filename().string();
}

TOldRecords ReadOld(TRecordStore &store, const std::string &profile, const TSerialRule &rule)
{
    // The cast holds because store must come from OpenRecordStore with this same rule, which makes
    // a TPgRecordStore whenever Database is set. A store opened for another rule would make it
    // undefined behaviour.
    if (!rule.Database.empty())
        return static_cast<TPgRecordStore &>(store).ReadOldRecords(OldKey(profile, rule));
    return ReadOldSqliteRecords(OldStorePath(ProfileKey(profile)), OldKey(profile, rule));
}

TSequenceRefused NoSequence(const std::string &profile)
{
    return TSequenceRefused(
        (profile.empty() ? std::string("The job's")
                         : "The [Serial] section of \"" + profile + "\"") +
        " names no sequence (Sequence=) and no numbers were kept for it before, so none is handed "
        "out. Start its sequence once: zelvane --start-sequence with the profile, or \"Serial...\" "
        "in the upload window; either names it in the profile.");
}

// Adds Sequence= to the profile's [Serial], keeping everything else; false when it can't.
bool WriteSequenceKey(const std::string &profile, const std::string &sequence)
{
    // By the time this runs the numbers are already carried over, so a profile that can't be
    // written gives false instead of an exception, and the caller asks the user to add the key.
    try {
        TIniFile ini(profile, MaxProfileSize);
        if (!ini.Exists() || !ini.SectionExists(SerialSection))
            return false;
        ini.WriteString(SerialSection, SequenceKey, sequence);
        ini.UpdateFile();
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

// The serial the old numbers lead to, as the store would choose it once they are carried.
std::optional<std::uint64_t> NextOfOld(const TSerialRule &rule, const TOldRecords &old)
{
    // highest counts a number in whatever state, given just the lowest free one within the rule's
    // range. With 5 and 7 taken, 6 free and a range that covers them, Reuse gives 6, while
    // otherwise the serial following 7 is chosen. With no numbers at all, highest stays empty.
    std::optional<std::uint64_t> highest, given;
    for (const TOldRecords::TNumber &number : old.Numbers) {
        highest = std::max(highest.value_or(0), number.Value);
        if (number.State == "free" && number.Value >= rule.Start &&
            number.Value <= LastSerial(rule))
            given = std::min(given.value_or(number.Value), number.Value);
    }
    if (given && rule.OnFailure == TSerialRule::Reuse)
        return given;
    return FollowingSerial(rule, highest);
}

std::string NextText(const TSerialRule &rule, const std::optional<std::uint64_t> &next)
{
    if (!next)
        return "no serial number is left after " + std::to_string(LastSerial(rule));
    return "the next board gets " + std::to_string(*next) + " (" + SerialBytesText(rule, *next) +
           ")";
}

} // namespace

std::string EmbeddedStorePath(const std::string &profile, const TSerialRule *rule)
{
    if (rule && !rule->Store.empty()) {
        const std::filesystem::path store(rule->Store);
        if (store.is_absolute() || profile.empty())
            return store.string();
        return (std::filesystem::path(ProfileKey(profile)).parent_path() / store).string();
    }
    const std::filesystem::path folder =
        std::filesystem::path(UserFolder("XDG_DATA_HOME", ".local/share")) / "zelvane";
    // A folder that can't be made isn't reported here: the path is returned all the same, and the
    // trouble is left for the opening of the store.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / "records.db").string();
}

std::unique_ptr<TRecordStore> OpenRecordStore(const std::string &profile, const TSerialRule *rule)
{
    if (rule && !rule->Database.empty())
        return std::make_unique<TPgRecordStore>(rule->Database);
    return std::make_unique<TSqliteRecordStore>(EmbeddedStorePath(profile, rule));
}

TSerialRule SequencedRule(TRecordStore &store, const std::string &profile, const TSerialRule &rule,
                          const TNote &note)
{
    if (!rule.Sequence.empty())
        return rule;
    if (profile.empty())
        throw NoSequence(profile);
    TSerialRule sequenced = rule;
    const std::string oldKey = OldKey(profile, rule);
    // Asked first because a profile can still lack Sequence= after its numbers were carried, as
    // when it couldn't be written. The sequence they went to is then used again instead of a
    // second one being made.
    if (const std::optional<std::string> carried = store.CarriedSequence(oldKey)) {
        sequenced.Sequence = *carried;
        return sequenced;
    }
    const TOldRecords old = ReadOld(store, profile, rule);
    if (old.Empty())
        throw NoSequence(profile);
    sequenced.Sequence = NewSequenceName(profile);
    // A false here is taken to mean that the numbers may have been carried since the check above.
    // The sequence they went to is looked up and used, and the name just made is dropped.
    if (!store.CarryOver(sequenced, oldKey, old)) {
        sequenced.Sequence = store.CarriedSequence(oldKey).value_or("");
        if (sequenced.Sequence.empty())
            throw NoSequence(profile);
        return sequenced;
    }
    // The profile is written while this text is put together, after the carrying has succeeded.
    // Written earlier, it could name a sequence that was never started if the carrying then
    // failed.
    note("The " + std::to_string(old.Numbers.size()) + " serial numbers and " +
         std::to_string(old.Records.size()) + " records kept for \"" + oldKey +
         "\" now belong to sequence " + sequenced.Sequence + " in " + store.Description() + "." +
         (WriteSequenceKey(profile, sequenced.Sequence)
              ? " The profile names it (Sequence=" + sequenced.Sequence +
                    "), so renaming or copying it keeps them."
              : " Add Sequence=" + sequenced.Sequence +
                    " to the profile's [Serial] section, so that renaming or copying it keeps "
                    "them."));
    return sequenced;
}

std::optional<std::uint64_t> PeekNextSerial(const std::string &profile, const TSerialRule &rule)
{
    // Looking must not make a store where there was none.
    if (rule.Database.empty()) {
        // With an error_code the test doesn't throw: a path that can't be examined counts as no
        // store.
        std::error_code missing;
        if (!std::filesystem::exists(EmbeddedStorePath(profile, &rule), missing)) {
            if (rule.Sequence.empty() && !profile.empty()) {
                const TOldRecords old =
                    ReadOldSqliteRecords(OldStorePath(ProfileKey(profile)), OldKey(profile, rule));
                if (!old.Empty())
                    return NextOfOld(rule, old);
            }
            if (rule.Sequence.empty())
                throw NoSequence(profile);
            throw TSequenceRefused(NeverStartedText(
                rule.Sequence, "the records store \"" + EmbeddedStorePath(profile, &rule) + "\""));
        }
    }
    const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile, &rule);
    // Numbers already carried are continued in their sequence; for those that aren't, the answer
    // is worked out from the old ones, which stay where they are.
    if (rule.Sequence.empty() && !profile.empty()) {
        if (const std::optional<std::string> carried =
                store->CarriedSequence(OldKey(profile, rule))) {
            TSerialRule sequenced = rule;
            sequenced.Sequence = *carried;
            return store->NextSerial(sequenced);
        }
        const TOldRecords old = ReadOld(*store, profile, rule);
        if (old.Empty())
            throw NoSequence(profile);
        return NextOfOld(rule, old);
    }
    return store->NextSerial(rule);
}

void EachJobRecord(const std::string &profile, const TSerialRule *rule, const std::string &sinceUtc,
                   const std::function<void(const TUploadRecord &)> &take)
{
    const std::string key = profile.empty() ? profile : ProfileKey(profile);
    // Times are compared as text, so sinceUtc must be written in the same form as StartUtc, one
    // whose text order is its time order.
    const auto takeSince = [&](const TOldRecords &old) {
        for (const TUploadRecord &record : old.Records)
            if (record.StartUtc >= sinceUtc)
                take(record);
    };
    if ((!rule || rule->Database.empty()) &&
        !std::filesystem::exists(EmbeddedStorePath(profile, rule))) {
        // Nothing kept here yet; a profile of the previous form may have records where they were.
        if (rule && rule->Sequence.empty() && !profile.empty())
            takeSince(ReadOldSqliteRecords(OldStorePath(key), OldKey(profile, *rule)));
        return;
    }
    const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile, rule);
    if (!rule) {
        store->EachRecord("", key, sinceUtc, take);
        return;
    }
    std::string sequence = rule->Sequence;
    if (sequence.empty() && !profile.empty()) {
        sequence = store->CarriedSequence(OldKey(profile, *rule)).value_or("");
        if (sequence.empty()) {
            takeSince(ReadOld(*store, profile, *rule));
            return;
        }
    }
    store->EachRecord(sequence, key, sinceUtc, take);
}

std::vector<TUploadRecord> JobRecords(const std::string &profile, const TSerialRule *rule,
                                      const std::string &sinceUtc)
{
    std::vector<TUploadRecord> records;
    EachJobRecord(profile, rule, sinceUtc,
                  [&](const TUploadRecord &record) { records.push_back(record); });
    return records;
}

// Changes the caller's rule as well: on return its Sequence is set, whether it was given, carried
// over or newly made.
std::string StartJobSequence(const std::string &profile, TSerialRule &rule)
{
    const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile, &rule);
    if (rule.Sequence.empty()) {
        std::string carriedNote;
        try {
            rule = SequencedRule(*store, profile, rule,
                                 [&](const std::string &text) { carriedNote = text; });
            return (carriedNote.empty() ? "Sequence " + rule.Sequence +
                                              " holds the numbers kept "
                                              "for this profile before."
                                        : carriedNote) +
                   " " + NextText(rule, store->NextSerial(rule)) + ".";
        } catch (const TSequenceRefused &) {
            rule.Sequence = NewSequenceName(profile);
            // The name goes into the profile before the store starts the sequence. If the write
            // throws, nothing has been started; if the start fails afterwards, a second try finds
            // the name in the profile and starts that same sequence.
            TIniFile ini(profile, MaxProfileSize);
            ini.WriteString(SerialSection, SequenceKey, rule.Sequence);
            ini.UpdateFile();
        }
    }
    if (store->SequenceRule(rule.Sequence)) {
        // Refuses a rule that differs, naming each difference.
        return "Sequence " + rule.Sequence + " is already started in " + store->Description() +
               "; " + NextText(rule, store->NextSerial(rule)) + ". Nothing was changed.";
    }
    store->StartSequence(rule);
    return "Sequence " + rule.Sequence + " started in " + store->Description() + "; " +
           NextText(rule, store->NextSerial(rule)) + ".";
}

TSequenceLook LookUpSequence(const std::string &profile, const TSerialRule &rule,
                             const TRecordStore::TWaitHooks &hooks)
{
    TSequenceLook look;
    const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile, &rule);
    // The hooks are set before the first question to the store, so that they are in place if it
    // has to wait; the opening itself runs without them.
    store->SetWaitHooks(hooks);
    look.Store = store->Description();
    if (const std::optional<TSerialRule> kept = store->SequenceRule(rule.Sequence)) {
        look.Differences = RuleDifferences(*kept, rule);
        look.State = look.Differences.empty() ? TSequenceLook::Running : TSequenceLook::RuleDiffers;
    }
    return look;
}

void SetSequenceRule(const std::string &profile, const TSerialRule &rule,
                     const TRecordStore::TWaitHooks &hooks)
{
    const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile, &rule);
    store->SetWaitHooks(hooks);
    if (store->SequenceRule(rule.Sequence))
        store->ChangeRule(rule);
    else
        store->StartSequence(rule);
}

std::string ProfileKey(const std::string &profile)
{
    // Works on the text of the path, so the file needn't exist and links aren't followed. From
    // /home/u, "jobs/../a.zvp" becomes "/home/u/a.zvp". Records are looked up by this text, so a
    // change to its form would part profiles from the records they have.
    return std::filesystem::absolute(profile).lexically_normal().string();
}
