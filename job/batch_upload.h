#pragma once

#include "core/params.h"
#include "job/recorded_upload.h"
#include "job/records/record_store.h"
#include "job/upload_places.h"
#include "platform/execute.h"

#include <functional>
#include <ostream>
#include <string>

// Called at the end of an upload that got as far as its record: end is null when the job was
// refused or the loader's turn never came.
using TUploadFinished = std::function<void(const TParams &params, const TRecordedUpload &upload,
                                           const TRecordedUpload::TEnd *end)>;

// One upload of a saved profile's job, the same from the command line and the station: loads
// it, makes every check (its release too), reserves the board's serial, waits for the program
// folder's turn, stages, runs the loader with hooks and records the attempt. Refusals, waits and
// notes go to err as "zelvane: " lines, the serial and checksums to report. hooks' stop also
// ends a wait on the records. prepare, when given, sees the upload before its first step on the
// records (a window sets its waits there).
// Returns the exit code `--upload` ends with.
int UploadProfile(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                  const ExecuteHooks &hooks, std::ostream &err, int timeoutMs,
                  const TRecordedUpload::TSay &report, const TUploadFinished &finished,
                  const std::function<void(TRecordedUpload &)> &prepare = {});

// Uploads a saved profile's job: loads it, makes every check an upload makes (CheckUploadJob),
// then stages, writes zvparam.txt and runs the loader. The loader's output goes to out as it comes,
// after the staged images' checksums; refusals and failures go to err. Each attempt leaves a record
// in the store beside the profile; a job with a serial reserves its board's number first and is not
// started when it can't. With json, out gets one JSON object of the job and its result, the
// loader's output goes to err. Once stopAsked says so, the loader is stopped (or never started)
// and the record says "stopped". Returns the loader's exit code when it ran to its end, else one
// of TExitCode.
int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs = LoaderTimeoutMs,
                   bool json = false, const std::function<bool()> &stopAsked = {});

// Every check of RunBatchUpload, then the job's summary (as text or one JSON object) with the
// serial the next board would get; stages nothing, writes no record, runs nothing. Returns 0,
// or the refusal's code as RunBatchUpload does.
int RunJobCheck(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                std::ostream &out, std::ostream &err, bool json);

// `--release`: every check of RunJobCheck, then writes the job as it stands now (each image's
// size and CRC-32, the settings, who and when, the fingerprint) into the profile's [Release]
// section, and prints the summary with the fingerprint. Returns 0, or the refusal's code.
int RunRelease(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
               std::ostream &out, std::ostream &err);

// The profile's upload records from sinceUtc on as CSV; none when it has no store yet.
int PrintRecords(const std::string &profile, const std::string &sinceUtc, std::ostream &out,
                 std::ostream &err);

// `--create-records`: makes the record tables in the shared database the profile's [Serial]
// names, or with printSql prints the statements that make them. Returns 0, 65 for a profile
// without one or tables too new, 76 for a server away.
int CreateRecordTables(const std::string &profile, bool printSql, std::ostream &out,
                       std::ostream &err);

// `--start-sequence`: starts the profile's sequence in its store, so that its first number may be
// handed out there, naming a new sequence in the profile when it has none. Returns 0 (also when
// it runs already with the same rule), 65 for a profile without [Serial] or a rule that differs
// from the running sequence's, 76 for a server away.
int StartSequence(const std::string &profile, std::ostream &out, std::ostream &err);
