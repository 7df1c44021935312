#pragma once

#include "job/records/record_store.h"

#include <functional>
#include <memory>
#include <string>

// The embedded store of a job: the file Store= names (from the profile's folder when relative),
// else the user's own, $XDG_DATA_HOME/zelvane/records.db (~/.local/share/zelvane/), its folder
// made when missing.
std::string EmbeddedStorePath(const std::string &profile, const TSerialRule *rule);

// The store of a job's numbers and records: the shared database its rule names, else the
// embedded one. Throws TRecordsUnreachable for a server away and std::runtime_error for a store
// that can't be opened.
std::unique_ptr<TRecordStore> OpenRecordStore(const std::string &profile, const TSerialRule *rule);

// What is said along the way: that numbers were carried over, once.
using TNote = std::function<void(const std::string &)>;

// The rule with the sequence its numbers go under: its own Sequence=. A profile of the previous
// form (no Sequence=) gets the sequence the numbers kept under its old key (the profile's path,
// or its file name in a shared database) were carried over to, and the first use carries them,
// says so through note and writes Sequence= into the profile where it can. Throws
// TSequenceRefused when there is nothing to carry: its sequence was never started.
TSerialRule SequencedRule(TRecordStore &store, const std::string &profile, const TSerialRule &rule,
                          const TNote &note);

// The serial the job's next board would get, reserving nothing, carrying nothing and making no
// store where there is none; nothing past the last value. Throws as opening the store does, and
// TSequenceRefused as reserving would.
std::optional<std::uint64_t> PeekNextSerial(const std::string &profile, const TSerialRule &rule);

// Hands take the job's records from sinceUtc on, oldest first, each as it is read: its
// sequence's, or for a job without serial numbers those of the profile; those of a
// previous-form profile not yet carried over from where they were.
void EachJobRecord(const std::string &profile, const TSerialRule *rule, const std::string &sinceUtc,
                   const std::function<void(const TUploadRecord &)> &take);

// The same records, all at once.
std::vector<TUploadRecord> JobRecords(const std::string &profile, const TSerialRule *rule,
                                      const std::string &sinceUtc);

// Starts the job's sequence in its store, naming a new one in the profile when it has none (and
// carrying over the numbers of a previous-form profile instead, when there are any). Returns
// what was done, for the user. Throws TSequenceRefused when the store keeps the sequence with
// another rule, and as opening the store or writing the profile does.
std::string StartJobSequence(const std::string &profile, TSerialRule &rule);

// Where a job's sequence stands in its store, as the serial numbers dialog asks before setting
// a rule.
struct TSequenceLook {
    enum TState { NotStarted, Running, RuleDiffers } State = NotStarted;
    std::vector<std::string> Differences; // for RuleDiffers, as RuleDifferences gives them
    std::string Store;                    // the store's description
};
TSequenceLook LookUpSequence(const std::string &profile, const TSerialRule &rule,
                             const TRecordStore::TWaitHooks &hooks = {});

// Starts the rule's sequence in the job's store, or gives the running one this rule.
void SetSequenceRule(const std::string &profile, const TSerialRule &rule,
                     const TRecordStore::TWaitHooks &hooks = {});

// A profile as its records name it: its full path, whatever folder it was named from.
std::string ProfileKey(const std::string &profile);
