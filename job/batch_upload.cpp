#include "batch_upload.h"

#include "job/exit_codes.h"
#include "job/job_summary.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/records/pg_record_store.h"
#include "job/records/records_database.h"
#include "job/records/sqlite_record_store.h"
#include "job/release_check.h"
#include "job/upload_record.h"
#include "platform/ini.h"
#include "recorded_upload.h"

#include "core/option_word.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

namespace
{

// Runs a command's work; a failure ends it with its message and a code: its own when the shared
// records database can't be reached (or libpq is missing), failure for anything else.
template <typename TWork> auto ReportingFailures(std::ostream &err, int failure, TWork work)
{
    using TCode = decltype(work());
    try {
        return work();
    } catch (const TRecordsUnreachable &error) {
        err << "zelvane: " << error.what() << "\n";
        return TCode(ExitRecordsServerAway);
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return TCode(failure);
    }
}

// Loads the profile and makes every check of an upload, a released job's against its release
// unless it is being released anew. Returns the exit code of a refusal, with its text for the
// record when the job was loaded.
std::optional<int> LoadCheckedJob(const std::string &profile, const TUploadPlaces &places,
                                  TParams &params, std::string &refusal, std::ostream &err,
                                  bool checkRelease = true)
{
    std::int32_t optionWord;
    std::error_code missing;
    if (!std::filesystem::exists(profile, missing) && !missing) {
        err << "zelvane: \"" << profile << "\" was not found.\n";
        return ExitJobRefused;
    }
    // A profile or catalogue that is there but can't be read, or a [Serial] that can't be used
    // (a folder, a pipe, no right, a key at fault), is refused.
    return ReportingFailures(err, ExitJobRefused, [&]() -> std::optional<int> {
        if (!LoadProfile(profile, params, optionWord)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
        // Shown, a bad word would decode to choices the user can correct; here nobody sees them.
        if (!IsSavableOptionWord(optionWord)) {
            err << "zelvane: " << OptionWordKey << " in \"" << profile
                << "\" is missing or not an option word the wizard saves.\n";
            refusal =
                OptionWordKey + std::string(" is missing or not an option word the wizard saves");
            return ExitJobRefused;
        }
        std::optional<TJobRefusal> refused = CheckUploadJob(params, places);
        if (!refused && checkRelease)
            refused = CheckRelease(params, places);
        if (refused) {
            err << "zelvane: " << refused->Message << "\n";
            refusal = refused->Text;
            return ExitJobRefused;
        }
        return std::nullopt;
    });
}

} // namespace

int UploadProfile(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                  const ExecuteHooks &hooks, std::ostream &err, int timeoutMs,
                  const TRecordedUpload::TSay &report, const TUploadFinished &finished,
                  const std::function<void(TRecordedUpload &)> &prepare)
{
    TParams params;
    const std::string job = ProfileKey(profile);
    std::string refusal;
    const std::optional<int> refused = LoadCheckedJob(profile, places, params, refusal, err);
    if (refused && refusal.empty())
        return *refused;
    TRecordedUpload upload(params, port, job, [&err](const std::string &text) {
        err << "zelvane: " << text << "\n" << std::flush;
    });
    // A stop asked (a signal) ends a wait for the records as it ends the loader.
    upload.SetWaitHooks({}, hooks.StopRequested);
    if (prepare)
        prepare(upload);
    const auto done = [&](int code, const TRecordedUpload::TEnd *end) {
        if (finished)
            finished(params, upload, end);
        return code;
    };
    if (refused)
        return done(upload.Refuse(refusal, *refused), nullptr);
    if (const std::optional<int> notReserved = upload.Reserve())
        return done(*notReserved, nullptr);
    const auto waiting = [&err](const std::string &text) {
        err << "zelvane: " << text << "\n" << std::flush;
    };
    const TRecordedUpload::TEnd end = upload.Run(places, hooks, waiting, timeoutMs, report);
    return done(end.Code, end.ReachedLoader ? &end : nullptr);
}

int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs, bool json,
                   const std::function<bool()> &stopAsked)
{
    // With --json, standard output holds the one object; the loader's report goes aside.
    std::ostream &report = json ? err : out;
    ExecuteHooks hooks;
    hooks.StopRequested = stopAsked;
    hooks.Output = [&report](const std::string &chunk) {
        report.write(chunk.data(), std::streamsize(chunk.size())).flush();
    };
    const auto say = [&](const std::string &line) {
        if (!json)
            out << line << "\n" << std::flush;
    };
    return UploadProfile(profile, port, places, hooks, err, timeoutMs, say,
                         [&](const TParams &params, const TRecordedUpload &upload,
                             const TRecordedUpload::TEnd *ended) {
                             if (!ended)
                                 return;
                             const TRecordedUpload::TEnd &end = *ended;
                             // No console watches this run: these lines say how the loader ended.
                             if (!end.Loader.Started)
                                 err << "zelvane: " << end.Loader.Error << "\n";
                             else if (end.Loader.TimedOut)
                                 err << "zelvane: ZVSEND was stopped after "
                                     << DurationText(timeoutMs) << ".\n";
                             if (!json)
                                 return;
                             const std::string job = ProfileKey(profile);
                             TJobSummary summary;
                             try {
                                 summary = SummariseJob(params, port, places, job, std::nullopt);
                             } catch (const std::runtime_error &error) {
                                 err << "zelvane: " << error.what() << "\n";
                             }
                             if (end.Checksums)
                                 summary.Checksums = *end.Checksums;
                             summary.CommandLine = end.CommandLine;
                             if (upload.Reservation()) {
                                 summary.Serial = upload.Reservation()->Value;
                                 summary.SerialBytes = upload.Record().SerialBytes;
                                 summary.SerialPlace = SerialPlaceText(*upload.Serial());
                             }
                             summary.Result = upload.Record().Result;
                             summary.ExitCode = end.Code;
                             out << SummaryJson(summary);
                         });
}

namespace
{

// The serial the next board would get, when there is one left; a job past its last number is
// refused as an upload would be. Throws as reading the store does.
std::optional<int> PeekSerial(const std::string &job, const TParams &params,
                              std::optional<std::uint64_t> &next, std::ostream &err)
{
    if (!params.Serial)
        return std::nullopt;
    next = PeekNextSerial(job, *params.Serial);
    if (next)
        return std::nullopt;
    err << "zelvane: No serial number is left: the job's last one, " << LastSerial(*params.Serial)
        << ", has been handed out.\n";
    return ExitJobRefused;
}

} // namespace

namespace
{

// Every check of an upload with the job (its release too, unless checkRelease is false), then
// work with the job and the serial its next board would get.
int WithCheckedJob(const std::string &profile, const TUploadPlaces &places, std::ostream &err,
                   bool checkRelease,
                   const std::function<int(TParams &params, const std::string &job,
                                           const std::optional<std::uint64_t> &next)> &work)
{
    TParams params;
    std::string refusal;
    if (const std::optional<int> refused =
            LoadCheckedJob(profile, places, params, refusal, err, checkRelease))
        return *refused;
    const std::string job = ProfileKey(profile);
    return ReportingFailures(err, ExitJobRefused, [&]() -> int {
        std::optional<std::uint64_t> next;
        if (const std::optional<int> refused = PeekSerial(job, params, next, err))
            return *refused;
        return work(params, job, next);
    });
}

} // namespace

int RunJobCheck(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                std::ostream &out, std::ostream &err, bool json)
{
    return WithCheckedJob(
        profile, places, err, true,
        [&](TParams &params, const std::string &job, const std::optional<std::uint64_t> &next) {
            const TJobSummary summary = SummariseJob(params, port, places, job, next);
            out << (json ? SummaryJson(summary) : SummaryText(summary));
            return 0;
        });
}

int RunRelease(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
               std::ostream &out, std::ostream &err)
{
    return WithCheckedJob(
        profile, places, err, false,
        [&](TParams &params, const std::string &job, const std::optional<std::uint64_t> &next) {
            params.Release = MakeRelease(params, places);
            // Only [Release] is written: [Details] keeps its keys as they
            // are, in their form.
            TIniFile ini(profile, MaxProfileSize);
            WriteRelease(ini, *params.Release);
            ini.UpdateFile();
            out << SummaryText(SummariseJob(params, port, places, job, next));
            return 0;
        });
}

int PrintRecords(const std::string &profile, const std::string &sinceUtc, std::ostream &out,
                 std::ostream &err)
{
    return ReportingFailures(err, ExitIOFailed, [&]() -> int {
        const std::optional<TSerialRule> rule = ReadSerialRule(TIniFile(profile));
        // Written as read, the header with the first record: a store that can't be read
        // writes nothing.
        bool header = false;
        EachJobRecord(profile, rule ? &*rule : nullptr, sinceUtc, [&](const TUploadRecord &record) {
            if (!std::exchange(header, true))
                WriteRecordsCsvHeader(out);
            WriteRecordCsv(out, record);
        });
        if (!header)
            WriteRecordsCsvHeader(out);
        return 0;
    });
}

int CreateRecordTables(const std::string &profile, bool printSql, std::ostream &out,
                       std::ostream &err)
{
    if (printSql) {
        out << PgRecordTablesSql();
        return 0;
    }
    return ReportingFailures(err, ExitJobRefused, [&]() -> int {
        const std::optional<TSerialRule> rule = ReadSerialRule(TIniFile(profile));
        if (!rule || rule->Database.empty()) {
            err << "zelvane: \"" << profile
                << "\" names no shared database (Database= in [Serial]); its records are kept "
                   "in the embedded store, made when its sequence is started.\n";
            return ExitJobRefused;
        }
        TPgRecordStore(rule->Database).CreateTables();
        out << "The record tables are ready in " << DatabaseDescription(rule->Database) << ".\n";
        return 0;
    });
}

int StartSequence(const std::string &profile, std::ostream &out, std::ostream &err)
{
    std::error_code missing;
    if (!std::filesystem::exists(profile, missing) && !missing) {
        err << "zelvane: \"" << profile << "\" was not found.\n";
        return ExitJobRefused;
    }
    return ReportingFailures(err, ExitJobRefused, [&]() -> int {
        TParams params;
        if (!LoadProfile(profile, params)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
        if (!params.Serial) {
            err << "zelvane: \"" << profile
                << "\" numbers no boards: it has no [Serial] section.\n";
            return ExitJobRefused;
        }
        out << StartJobSequence(profile, *params.Serial) << "\n";
        return 0;
    });
}
