/*
 * Carries one upload from reserving a serial number to writing its result, keeping the number and
 * the record in step when something fails. The constructor opens the store but only remembers a
 * failure; Reserve turns it into a refusal when the job has a serial, while Add merely notes it.
 * Reserve comes before Run, which takes the program folder's turn, marks the number as loading,
 * stages, runs the loader and hands the outcome to Finish. Finish settles a reserved number
 * according to TBoard, or just adds the record when there is none.
 */
#include "recorded_upload.h"

#include "job/exit_codes.h"
#include "job/job_summary.h"
#include "job/open_record_store.h"
#include "job/records/records_database.h"
#include "platform/folder_lock.h"

#include <stdexcept>

namespace
{

std::string ResultText(const ExecuteResult &result)
{
    // The order matters: a run stopped before the loader started has Stopped set and Started
    // false, and it must read "stopped", not "loader not started". The exit code counts only when
    // none of these applies, so 3 gives "loader exit 3".
    if (result.TimedOut)
        return "time limit";
    if (result.Stopped)
        return "stopped";
    if (!result.Started)
        return "loader not started: " + result.Error;
    return result.ExitCode == 0 ? "done" : "loader exit " + std::to_string(result.ExitCode);
}

// Only a board the loader never wrote to may give its number back: the loader never ran, or it
// refused the job before programming (ZVSEND's own 1 and 2).
TBoard BoardAfter(const ExecuteResult &result)
{
    // Asked first, unlike in ResultText: a loader that never started touched no board, even if
    // Stopped is set too.
    if (!result.Started)
        return TBoard::Untouched;
    if (result.TimedOut || result.Stopped)
        return TBoard::MayHoldIt;
    if (result.ExitCode == 0)
        return TBoard::Numbered;
    return result.ExitCode == 1 || result.ExitCode == 2 ? TBoard::Untouched : TBoard::MayHoldIt;
}

const char *const NothingStaged = " Nothing was staged or uploaded.";
const char *const UntilBack = " Nothing was staged or uploaded; upload again once it is back.";

ExecuteResult NotRun(const std::string &why)
{
    ExecuteResult result;
    result.Error = why;
    return result;
}

ExecuteResult StoppedBeforeLoader()
{
    ExecuteResult result = NotRun("Stopped before ZVSEND started");
    // Lets ResultText say "stopped"; without it the record would read as a loader that failed to
    // start.
    result.Stopped = true;
    return result;
}

} // namespace

std::string SerialLine(const TUploadRecord &record, const TSerialBytes &serial)
{
    return "Serial: " + record.Serial + ", written as " + record.SerialBytes + " at " +
           SerialPlaceText(serial);
}

std::vector<std::string> ChecksumLines(const TStagedChecksums &sums)
{
    std::vector<std::string> lines;
    if (sums.Flash)
        lines.push_back("Flash: " + ChecksumsText(*sums.Flash));
    if (sums.EEPROM)
        lines.push_back("EEPROM: " + ChecksumsText(*sums.EEPROM));
    return lines;
}

std::string NextSerialText(const std::string &profile, const std::optional<TSerialRule> &rule)
{
    if (!rule)
        return "No serial numbers";
    try {
        const std::optional<std::uint64_t> next = PeekNextSerial(profile, *rule);
        if (!next)
            return "No serial number left after " + std::to_string(LastSerial(*rule));
        return "Next serial: " + std::to_string(*next) + " (" + SerialBytesText(*rule, *next) + ")";
    } catch (const std::runtime_error &error) {
        return std::string("Next serial unknown: ") + error.what();
    }
}

// params is kept by reference and must outlive this object, while port and profile are copied.
TRecordedUpload::TRecordedUpload(const TParams &params, const TPortTiming &port,
                                 const std::string &profile, TSay notes)
    : params_(params), port_(port), notes_(std::move(notes)), started_(SteadyMs()),
      record_(BeginRecord(params, port, profile)), profile_(profile), rule_(params.Serial)
{
    // Records are kept where they can be; a job without a serial still uploads without them.
    try {
        // The hooks read waiting_ and stop_ at the moment of the wait, so what SetWaitHooks or Run
        // sets later takes effect without telling the store again.
        store_ = OpenRecordStore(profile, params.Serial ? &*params.Serial : nullptr);
        // A wait of more than a second is said where the user's notes go.
        store_->SetWaitHooks(
            {[this](const std::string &text) { (waiting_ ? waiting_ : notes_)(text); },
             [this] { return stop_ && stop_(); }});
    } catch (const TRecordsUnreachable &error) {
        storeError_ = error.what();
        // Kept apart from other failures, since away_ makes Reserve answer with
        // ExitRecordsServerAway and advise another try, where it would else return ExitNoSerial.
        away_ = true;
    } catch (const std::runtime_error &error) {
        storeError_ = error.what();
    }
}

TRecordedUpload::~TRecordedUpload() = default;

// Reports a step's begin and end by scope, so the end is told also when the store throws.
// Unwinding destroys it before the catch block runs, so the busy state is over before notes_
// speaks.
class TRecordedUpload::TStep
{
  public:
    explicit TStep(const TRecordedUpload &upload) : steps_(upload.steps_)
    {
        if (steps_)
            steps_(true);
    }
    ~TStep()
    {
        if (steps_)
            steps_(false);
    }
    TStep(const TStep &) = delete;
    TStep &operator=(const TStep &) = delete;

  private:
    const std::function<void(bool)> &steps_;
};

void TRecordedUpload::Add()
{
    try {
        if (!store_)
            throw std::runtime_error(storeError_);
        const TStep step(*this);
        store_->AddRecord(rule_ ? rule_->Sequence : std::string(), record_);
    } catch (const std::runtime_error &error) {
        notes_(std::string("No record was kept of this upload. ") + error.what());
    }
}

int TRecordedUpload::Refuse(const std::string &reason, int code)
{
    record_.Result = "refused: " + reason;
    record_.DurationMs = ElapsedMs(started_);
    Add();
    return code;
}

// Nothing returned means go on, for a job without a serial as for a number reserved. A refused
// sequence or an exhausted range is also recorded as a refusal; trouble with the store is only
// said.
std::optional<int> TRecordedUpload::Reserve()
{
    if (!params_.Serial)
        return std::nullopt;
    if (!store_) {
        notes_("No serial number could be reserved. " + Sentence(storeError_) +
               (away_ ? UntilBack : NothingStaged));
        return away_ ? ExitRecordsServerAway : ExitNoSerial;
    }
    try {
        const TStep step(*this);
        rule_ = SequencedRule(*store_, profile_, *params_.Serial, notes_);
        reservation_ = store_->Reserve(*rule_, record_);
    } catch (const TSequenceRefused &error) {
        notes_(error.what());
        return Refuse(error.what(), ExitJobRefused);
    } catch (const TSerialsExhausted &error) {
        notes_(error.what());
        return Refuse(error.what(), ExitJobRefused);
    } catch (const TRecordsUnreachable &error) {
        notes_("No serial number could be reserved. " + Sentence(error.what()) + UntilBack);
        return ExitRecordsServerAway;
    } catch (const std::runtime_error &error) {
        notes_("No serial number could be reserved. " + Sentence(error.what()) + NothingStaged);
        return ExitNoSerial;
    }
    serial_ = SerialBytes(*params_.Serial, reservation_->Value);
    record_.Serial = std::to_string(reservation_->Value);
    record_.SerialBytes = SerialBytesText(*params_.Serial, reservation_->Value);
    return std::nullopt;
}

// False when the board's number was left unsettled: the store could not take its result.
bool TRecordedUpload::Finish(const std::string &result, TBoard board)
{
    record_.Result = result;
    record_.DurationMs = ElapsedMs(started_);
    // Without a number a lost record is only noted; true keeps it from changing the exit code.
    if (!reservation_) {
        Add();
        return true;
    }
    try {
        const TStep step(*this);
        store_->Settle(*rule_, *reservation_, board, record_);
    } catch (const std::runtime_error &error) {
        // Tells the user what the board holds, since the store could not take it. After loader
        // exit 0 with serial 1234 it says "The board holds serial 1234 (00 04 D2)."; loading_ then
        // decides what is said of the number's future.
        const std::string serial = "serial " + record_.Serial + " (" + record_.SerialBytes + ")";
        const std::string holds = board == TBoard::Untouched ? "No board got " + serial + "."
                                  : board == TBoard::Numbered
                                      ? "The board holds " + serial + "."
                                      : "The board may hold " + serial + ".";
        notes_("The result of this upload (" + result + ", serial " + record_.Serial +
               ") could not be written. " + Sentence(error.what()) + " " + holds +
               (loading_ ? " The number stays reserved; the next upload that reaches the "
                           "records burns it, so no other board gets it."
                         : " The number stays reserved until the next upload that reaches the "
                           "records settles it by the job's rule."));
        return false;
    }
    return true;
}

TRecordedUpload::TEnd TRecordedUpload::Run(const TUploadPlaces &places, const ExecuteHooks &hooks,
                                           const std::function<void(const std::string &)> &waiting,
                                           int timeoutMs, const TSay &report)
{
    TEnd end;
    if (waiting)
        waiting_ = waiting;
    if (hooks.StopRequested)
        stop_ = hooks.StopRequested;
    const auto stopAsked = [&hooks] { return hooks.StopRequested && hooks.StopRequested(); };
    const auto notStaged = [&](const std::string &why) {
        // The board is untouched, so the number is settled as such; if even that fails, the
        // unsettled number outweighs the staging error in the exit code.
        notes_(why);
        end.Loader = NotRun(why);
        end.Code =
            Finish("not staged: " + why, TBoard::Untouched) ? ExitNotStaged : ExitRecordsServerAway;
        return end;
    };

    // Staging and the loader's run are one turn of the program folder, so that every loader
    // reads its own job's images.
    std::optional<ExecuteResult> waited;
    // Declared outside the try so that the lock object lives until Run returns, past the loader's
    // end and the settling.
    std::unique_ptr<TFolderLock> turn;
    try {
        turn = std::make_unique<TFolderLock>(places.ProgramDir + UploadLockName);
        waited = WaitForUploadTurn(*turn, places, hooks, waiting, timeoutMs);
    } catch (const std::runtime_error &error) {
        return notStaged(error.what());
    }
    // A wait past its limit settles and returns here. Any other early end stays in waited, skips
    // staging and the loader, and goes through the common ending below.
    if (waited && waited->TimedOut) {
        notes_(waited->Error + ".");
        end.Loader = *waited;
        end.Code =
            Finish("time limit", TBoard::Untouched) ? ExitLoaderTimedOut : ExitRecordsServerAway;
        return end;
    }
    // The turn may have come only after a long wait, so a stop is heard before the number is
    // marked as loading.
    if (!waited && stopAsked())
        waited = StoppedBeforeLoader();

    if (!waited) {
        // Held before anything is staged: a store that can't take it leaves nothing behind, and
        // from here on a number whose owner dies is burned, as its board may hold it.
        if (reservation_) {
            try {
                const TStep step(*this);
                store_->StartLoading(*rule_, *reservation_);
                // Set only once the store has it: Finish tells by this flag whether an unsettled
                // number will be burned or settled by the job's rule.
                loading_ = true;
            } catch (const std::runtime_error &error) {
                const bool away = dynamic_cast<const TRecordsUnreachable *>(&error) != nullptr;
                const std::string why =
                    std::string("The serial number could not be held for this board. ") +
                    error.what();
                notes_(Sentence(why) + (away ? UntilBack : NothingStaged));
                Finish(away ? "not started: the records server can't be reached"
                            : "not started: the store could not be written",
                       TBoard::Untouched);
                end.Loader = NotRun(why);
                end.Code = away ? ExitRecordsServerAway : ExitNoSerial;
                return end;
            }
        }
        try {
            end.CommandLine = PrepareUpload(params_, port_, places, serial_ ? &*serial_ : nullptr);
            // A serial bound for EEPROM calls for checksums there even when the job has no
            // EEPROMFile; with no file and a serial in flash the last argument is false.
            end.Checksums = StagedChecksums(
                places.StartDir, places.ProgramDir, params_.DeviceName,
                !params_.EEPROMFile.empty() || (serial_ && serial_->Memory == TSerialRule::EEPROM));
            SetChecksums(record_, *end.Checksums);
        } catch (const std::runtime_error &error) {
            return notStaged(error.what());
        }
        if (serial_)
            report(SerialLine(record_, *serial_));
        for (const std::string &line : ChecksumLines(*end.Checksums))
            report(line);
        if (stopAsked())
            waited = StoppedBeforeLoader();
    }

    end.ReachedLoader = true;
    end.Loader = waited ? *waited : ExecuteAndWait(end.CommandLine, hooks, timeoutMs);
    // Stopped while waiting for its turn, or before its loader, no board saw the number.
    const bool recorded =
        Finish(ResultText(end.Loader), waited ? TBoard::Untouched : BoardAfter(end.Loader));
    // The loader's own code is the default. Not started and timed out come before an unsettled
    // number, which replaces even a failing loader's code: exit 3 with a failed Settle ends as
    // ExitRecordsServerAway.
    end.Code = end.Loader.ExitCode;
    if (!end.Loader.Started)
        end.Code = ExitLoaderNotStarted;
    else if (end.Loader.TimedOut)
        end.Code = ExitLoaderTimedOut;
    else if (!recorded)
        end.Code = ExitRecordsServerAway;
    return end;
}
