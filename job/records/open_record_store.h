#pragma once

#include "job/records/record_store.h"

#include <memory>
#include <string>

// The store of a job's numbers and records: the shared database its rule names, else the
// embedded one named after the profile. Throws TRecordsUnreachable for a server away and
// std::runtime_error for a store that can't be opened.
std::unique_ptr<TRecordStore> OpenRecordStore(const std::string &profile, const TSerialRule *rule);

// The name a job's numbers and records go under. In a shared database it is the profile's file
// name, the same on every bench ("board.zvp"); in the embedded one the profile's full path.
std::string RecordsJobName(const std::string &profile, const TSerialRule *rule);

// The serial the job's next board would get, reserving nothing and making no store where there
// is none; nothing past the last value. Throws as opening the store does.
std::optional<std::uint64_t> PeekNextSerial(const std::string &profile, const TSerialRule &rule);

// A profile as its records name it: its full path, whatever folder it was named from.
std::string ProfileKey(const std::string &profile);
