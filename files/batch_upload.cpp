/*
 * Runs a profile's job without windows: uploads it, checks it, lists its records or makes its
 * shared tables, and turns each outcome into an exit code and a message. An upload passes through
 * fixed stages: check the job, reserve a serial if it has one, wait for the program folder, stage
 * the images, mark the serial as loading, run the loader and settle the record. Once a serial is
 * reserved, later failures must still settle it. An unreachable records server is kept apart from
 * other store errors throughout, because it has its own exit code.
 */
#include "batch_upload.h"

#include "arguments.h"
#include "job/job_summary.h"
#include "job/open_record_store.h"
#include "job/pg_record_store.h"
#include "job/records_database.h"
#include "job/sqlite_record_store.h"
#include "job/upload_record.h"
#include "platform/ini.h"
#include "profile.h"

#include "core/option_word.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace
{

// Gives the outcome as the record keeps it. The exit code is looked at last, after the cases where
// the loader did not run to its own end. The exact word "done" matters: RunBatchUpload compares
// with it to tell the store whether the serial was used successfully.
std::string ResultText(const ExecuteResult &result)
{
    if (!result.Started)
        return "loader not started: " + result.Error;
    if (result.TimedOut)
        return "time limit";
    if (result.Stopped)
        return "stopped";
    return result.ExitCode == 0 ? "done" : "loader exit " + std::to_string(result.ExitCode);
}

void PrintChecksums(std::ostream &out, const TStagedChecksums &sums)
{
    if (sums.Flash)
        out << "Flash: " << ChecksumsText(*sums.Flash) << "\n";
    if (sums.EEPROM)
        out << "EEPROM: " << ChecksumsText(*sums.EEPROM) << "\n";
}

// Records are kept where they can be; a job without a serial still uploads without them.
class TRecorder
{
  public:
    // Failing to open the store doesn't escape as an exception here: it leaves store_ null and the
    // reason in error_. The caller decides whether that matters, which it does only for a job with
    // a serial.
    TRecorder(const std::string &profile, const std::optional<TSerialRule> &rule)
        : job_(RecordsJobName(profile, rule ? &*rule : nullptr))
    {
        try {
            // The unreachable server is caught before the general error, so that it alone sets
            // away_.
            store_ = OpenRecordStore(profile, rule ? &*rule : nullptr);
        } catch (const TRecordsUnreachable &error) {
            error_ = error.what();
            away_ = true;
        } catch (const std::runtime_error &error) {
            error_ = error.what();
        }
    }

    TRecordStore *Store() const { return store_.get(); }
    const std::string &Error() const { return error_; }
    // The shared database's server could not be reached.
    bool Away() const { return away_; }
    // The name the store knows the job by.
    const std::string &Job() const { return job_; }

    // Writes the record of an attempt that reserved nothing; says so when it can't.
    void Add(const std::string &job, const TUploadRecord &record, std::ostream &err)
    {
        try {
            // A store that never opened is thrown as an error here so that it ends in the same
            // message as a failed write. Neither changes the upload's exit code.
            if (!store_)
                throw std::runtime_error(error_);
            store_->AddRecord(job, record);
        } catch (const std::runtime_error &error) {
            err << "zelvane: No record was kept of this upload. " << error.what() << "\n";
        }
    }

  private:
    std::string job_;
    std::unique_ptr<TRecordStore> store_;
    std::string error_;
    bool away_ = false;
};

const char *const NothingStaged = " Nothing was staged or uploaded; upload again once it is back.";

// Loads the profile and makes every check of an upload. Returns the exit code of a refusal,
// with its text for the record when the job was loaded.
std::optional<int> LoadCheckedJob(const std::string &profile, const TUploadPlaces &places,
                                  TParams &params, std::string &refusal, std::ostream &err)
{
    std::int32_t optionWord;
    std::error_code missing;
    // Only a definite "not there" is reported as not found. When the lookup itself fails, missing
    // is set and the profile is tried anyway, so that loading it can give the real reason.
    if (!std::filesystem::exists(profile, missing) && !missing) {
        err << "zelvane: \"" << profile << "\" was not found.\n";
        return ExitJobRefused;
    }
    try {
        if (!LoadProfile(profile, params, optionWord)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
        // The windows show the choices a bad word decodes to; here nobody would see them.
        if (!IsSavableOptionWord(optionWord)) {
            err << "zelvane: " << OptionWordKey << " in \"" << profile
                << "\" is missing or not an option word the wizard saves.\n";
            // Setting refusal is what makes the caller keep a record. The paths that leave it
            // empty, such as a missing file or an unreadable profile, end without one.
            refusal =
                OptionWordKey + std::string(" is missing or not an option word the wizard saves");
            return ExitJobRefused;
        }
        // Comes after the option word check, so a job with both faults is refused for its option
        // word.
        if (const auto refused = CheckUploadJob(params, places)) {
            err << "zelvane: " << refused->Text << " (" << refused->Reason << ")\n";
            refusal = refused->Text;
            return ExitJobRefused;
        }
    } catch (const std::runtime_error &error) {
        // A profile or catalogue that is there but can't be read, or a [Serial] that can't be
        // used: a folder, a pipe, no right, a key at fault.
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }
    return std::nullopt;
}

// Gives one key for different spellings of the same path: from /jobs, both "b.ini" and
// "a/../b.ini" become "/jobs/b.ini". The work is on the text alone, so symbolic links are not
// followed and the file need not exist.
std::string JobKey(const std::string &profile)
{
    return std::filesystem::absolute(profile).lexically_normal().string();
}

} // namespace

int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs, bool json)
{
    TParams params;
    const std::string job = JobKey(profile);
    // Taken before the checks, so the recorded duration includes them and the wait for the folder,
    // not just the loader's run.
    const std::int64_t started = SteadyMs();
    std::string refusal;
    const std::optional<int> refused = LoadCheckedJob(profile, places, params, refusal, err);
    if (refused && refusal.empty())
        return *refused;
    // Needs the loaded params, as does the recorder below: the job's serial rule helps decide
    // which store is opened and under what name.
    TUploadRecord record = BeginRecord(params, port, job);
    TRecorder recorder(job, params.Serial);
    if (refused) {
        record.Result = "refused: " + refusal;
        record.DurationMs = ElapsedMs(started);
        recorder.Add(recorder.Job(), record, err);
        return *refused;
    }

    // A serial is reserved before anything is staged, so that a job that can't number its
    // board changes nothing.
    std::optional<TReservation> reservation;
    std::optional<TSerialBytes> serial;
    if (params.Serial) {
        // A job with a serial can't go on without a store, since nothing could keep its number
        // from being given out twice. A job without one skips this block and uploads even when the
        // store is null.
        if (!recorder.Store()) {
            err << "zelvane: No serial number could be reserved. " << recorder.Error()
                << (recorder.Away() ? NothingStaged : "") << "\n";
            return recorder.Away() ? ExitRecordsServerAway : ExitNoSerial;
        }
        try {
            reservation =
                recorder.Store()->Reserve(recorder.Job(), *params.Serial, CurrentOwner(), record);
        } catch (const TSerialsExhausted &error) {
            err << "zelvane: " << error.what() << "\n";
            // Running out of numbers is a refusal of the job, and the store still answers, so the
            // attempt is recorded. The two failures below return without trying to write a record.
            record.Result = std::string("refused: ") + error.what();
            record.DurationMs = ElapsedMs(started);
            recorder.Add(recorder.Job(), record, err);
            return ExitJobRefused;
        } catch (const TRecordsUnreachable &error) {
            err << "zelvane: No serial number could be reserved. " << error.what() << NothingStaged
                << "\n";
            return ExitRecordsServerAway;
        } catch (const std::runtime_error &error) {
            err << "zelvane: No serial number could be reserved. " << error.what() << "\n";
            return ExitNoSerial;
        }
        // The bytes for the image and the text for the record both come from the one reserved
        // value, so the record shows what the board was given.
        serial = SerialBytes(*params.Serial, reservation->Value);
        record.Serial = std::to_string(reservation->Value);
        record.SerialBytes = SerialBytesText(*params.Serial, reservation->Value);
    }

    // The record of this attempt, written once it has a result; the reservation is settled in
    // the same transaction.
    // False when a board may hold a number whose result the shared database never got.
    const auto finish = [&](const std::string &result) {
        record.Result = result;
        record.DurationMs = ElapsedMs(started);
        // Without a reservation no number is at stake, so a record that can't be written is only
        // reported and the result still counts as finished.
        if (!reservation) {
            recorder.Add(recorder.Job(), record, err);
            return true;
        }
        try {
            // The reservation proves that the store is open and the rule present, so both are used
            // unchecked. Each return after this point calls finish exactly once.
            recorder.Store()->Settle(recorder.Job(), *params.Serial, *reservation, result == "done",
                                     record);
        } catch (const TRecordsUnreachable &error) {
            err << "zelvane: The result of this upload (" << result << ", serial " << record.Serial
                << ") could not be written: " << error.what()
                << " The number stays reserved; the next upload that reaches the database "
                   "burns it, so no other board gets it.\n";
            return false;
        } catch (const std::runtime_error &error) {
            // Left reserved: the next upload settles it once this process is gone.
            err << "zelvane: The record of this upload could not be written. " << error.what()
                << "\n";
        }
        return true;
    };

    // With --json, standard output holds the one object; the loader's report goes aside.
    std::ostream &report = json ? err : out;
    ExecuteHooks hooks;
    hooks.Output = [&report](const std::string &chunk) {
        // Flushed chunk by chunk, so the loader's progress is seen while it runs and keeps its
        // place among the other messages.
        report.write(chunk.data(), std::streamsize(chunk.size())).flush();
    };

    // Staging and the loader's run are one turn of the program folder, so that every loader
    // reads its own job's images.
    std::optional<ExecuteResult> waited;
    // Declared outside the try block so that the lock object lives until the function returns. If
    // it ended with the block, another upload could replace the staged images before this loader
    // had read them.
    std::unique_ptr<TFolderLock> turn;
    try {
        turn = std::make_unique<TFolderLock>(places.ProgramDir + UploadLockName);
        // An empty waited means the turn was obtained. A value is the result of a wait that ended
        // without it, and then staging and the loader are both skipped.
        waited = WaitForUploadTurn(
            *turn, places, hooks,
            [&err](const std::string &text) { err << "zelvane: " << text << "\n"
                                                  << std::flush; },
            timeoutMs);
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        // The number is already reserved here, so this failure is settled as well. If the shared
        // database can't take the result, that exit code replaces the one for staging.
        return finish(std::string("not staged: ") + error.what()) ? ExitNotStaged
                                                                  : ExitRecordsServerAway;
    }
    if (waited && waited->TimedOut) {
        err << "zelvane: " << waited->Error << ".\n";
        return finish("time limit") ? ExitLoaderTimedOut : ExitRecordsServerAway;
    }

    std::string commandLine;
    TJobSummary summary;
    // A wait that ended for a reason other than the time limit passes by this block and is
    // reported below as if it were the loader's own result.
    if (!waited) {
        try {
            commandLine = PrepareUpload(params, port, places, serial ? &*serial : nullptr);
            const TStagedChecksums sums = StagedChecksums(
                places.StartDir, places.ProgramDir, params.DeviceName,
                !params.EEPROMFile.empty() || (serial && serial->Memory == TSerialRule::EEPROM));
            SetChecksums(record, sums);
            if (json) {
                // No next serial is passed, because this upload already holds its number; that
                // number, the result and the exit code are filled in after the run.
                summary = SummariseJob(params, port, places, job, std::nullopt);
                summary.Checksums = sums;
            } else {
                if (serial)
                    out << "Serial: " << record.Serial << ", written as " << record.SerialBytes
                        << " at " << SerialPlaceText(*serial) << "\n";
                PrintChecksums(out, sums);
                // Flushed before the loader starts, so that these lines come ahead of its report.
                out.flush();
            }
        } catch (const std::runtime_error &error) {
            err << "zelvane: " << error.what() << "\n";
            return finish(std::string("not staged: ") + error.what()) ? ExitNotStaged
                                                                      : ExitRecordsServerAway;
        }

        if (reservation) {
            try {
                // Done after staging and just before the loader starts, the last point at which
                // the number can be given up without a board having received it.
                recorder.Store()->StartLoading(recorder.Job(), *reservation);
            } catch (const TRecordsUnreachable &error) {
                // The number may be handed on by now: this board must not get it.
                err << "zelvane: The serial number could not be held. " << error.what()
                    << NothingStaged << "\n";
                // The answer of finish is not needed: the exit code is the same whether or not
                // this result reaches the server.
                finish("not started: the records server can't be reached");
                return ExitRecordsServerAway;
            } catch (const std::runtime_error &error) {
                err << "zelvane: No serial number could be reserved. " << error.what() << "\n";
                finish("not started: the store could not be written");
                return ExitNoSerial;
            }
        }
    }

    const ExecuteResult result = waited ? *waited : ExecuteAndWait(commandLine, hooks, timeoutMs);
    // Must come before the JSON below, which takes its result text from the record that finish
    // fills in.
    const bool recorded = finish(ResultText(result));
    // A loader that did not start or ran out of time keeps its own code even when the record was
    // lost. Otherwise a lost result replaces the loader's code: exit 0 with the database
    // unreachable returns ExitRecordsServerAway, so it can't pass for a complete success.
    int code = result.ExitCode;
    if (!result.Started) {
        err << "zelvane: " << result.Error << "\n";
        code = ExitLoaderNotStarted;
    } else if (result.TimedOut) {
        err << "zelvane: ZVSEND was stopped after " << DurationText(timeoutMs) << ".\n";
        code = ExitLoaderTimedOut;
    } else if (!recorded) {
        code = ExitRecordsServerAway;
    }
    // Earlier returns print no object, so with --json their standard output stays empty and the
    // exit code and error text tell the outcome.
    if (json) {
        summary.CommandLine = commandLine;
        if (reservation) {
            summary.Serial = reservation->Value;
            summary.SerialBytes = record.SerialBytes;
            summary.SerialPlace = SerialPlaceText(*serial);
        }
        summary.Result = record.Result;
        summary.ExitCode = code;
        out << SummaryJson(summary);
    }
    return code;
}

// Puts a job through the same checks as an upload and then describes it. It asks the store which
// number would be next but reserves none, so an upload by another process may take that number
// first.
int RunJobCheck(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                std::ostream &out, std::ostream &err, bool json)
{
    TParams params;
    std::string refusal;
    // The refusal text is dropped here, since a check keeps no record; the message has already
    // gone to err.
    if (const std::optional<int> refused = LoadCheckedJob(profile, places, params, refusal, err))
        return *refused;
    const std::string job = JobKey(profile);
    try {
        std::optional<std::uint64_t> next;
        if (params.Serial && !params.Serial->Database.empty()) {
            next = TPgRecordStore(params.Serial->Database)
                       .NextSerial(RecordsJobName(job, &*params.Serial), *params.Serial);
        } else if (params.Serial) {
            // Looking must not make a store where there was none.
            const std::string store = RecordStorePath(job);
            // With no store file yet, no number has been handed out, so the rule alone gives the
            // next one. Opening the store is left to the case where the file exists.
            next = std::filesystem::exists(store)
                       ? TSqliteRecordStore(store).NextSerial(job, *params.Serial)
                       : FollowingSerial(*params.Serial, std::nullopt);
        }
        // An empty next means exhausted only for a job with a serial. Without one it is normal and
        // goes into the summary as it is.
        if (params.Serial && !next) {
            err << "zelvane: No serial number is left: the job's last one, "
                << LastSerial(*params.Serial) << ", has been handed out.\n";
            return ExitJobRefused;
        }
        const TJobSummary summary = SummariseJob(params, port, places, job, next);
        out << (json ? SummaryJson(summary) : SummaryText(summary));
    } catch (const TRecordsUnreachable &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitRecordsServerAway;
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }
    return 0;
}

int PrintRecords(const std::string &profile, const std::string &sinceUtc, std::ostream &out,
                 std::ostream &err)
{
    const std::string job = JobKey(profile);
    const std::string store = RecordStorePath(job);
    try {
        // Only the serial rule is read, not the whole job, so records can still be listed when the
        // job itself would be refused, for instance because an image is gone.
        const std::optional<TSerialRule> rule = ReadSerialRule(TIniFile(profile));
        std::vector<TUploadRecord> records;
        if (rule && !rule->Database.empty())
            records =
                TPgRecordStore(rule->Database).ListRecords(RecordsJobName(job, &*rule), sinceUtc);
        else if (std::filesystem::exists(store))
            records = TSqliteRecordStore(store).ListRecords(job, sinceUtc);
        // When there is no shared database and no store file, the list is empty; that is not an
        // error and the function returns 0.
        out << RecordsCsv(records);
    } catch (const TRecordsUnreachable &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitRecordsServerAway;
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitNoRecords;
    }
    return 0;
}

int CreateRecordTables(const std::string &profile, bool printSql, std::ostream &out,
                       std::ostream &err)
{
    // Comes before the profile is read, so the SQL can be printed without a usable profile or a
    // server in reach.
    if (printSql) {
        out << PgRecordTablesSql();
        return 0;
    }
    try {
        const std::optional<TSerialRule> rule = ReadSerialRule(TIniFile(profile));
        if (!rule || rule->Database.empty()) {
            err << "zelvane: \"" << profile
                << "\" names no shared database (Database= in [Serial]); its records are kept "
                   "beside it, made by its first upload.\n";
            return ExitJobRefused;
        }
        // The success line follows only when this has not thrown, so it is never printed for
        // tables that could not be made.
        TPgRecordStore(rule->Database).CreateTables();
        out << "The record tables are ready in " << DatabaseDescription(rule->Database) << ".\n";
    } catch (const TRecordsUnreachable &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitRecordsServerAway;
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }
    return 0;
}
