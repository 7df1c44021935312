/*
 * Takes the folder lock for one upload, and turns a wait that ended without it into a result that
 * reads like a loader run that never started.
 */
#include "upload_turn.h"

std::optional<TEndedBeforeLoader>
WaitForUploadTurn(TFolderLock &lock, const TUploadPlaces &places, const ExecuteHooks &hooks,
                  const std::function<void(const std::string &)> &waiting, int timeoutMs)
{
    const std::string other = "another upload from " + places.ProgramDir;
    const auto outcome = lock.Take(
        hooks, [&] { waiting("Waiting for " + other + " to end..."); }, timeoutMs);
    if (outcome == TFolderLock::Held)
        return std::nullopt;
    ExecuteResult result;
    if (outcome == TFolderLock::Stopped) {
        result.Stopped = true;
        result.Error = "Stopped while waiting for " + other + " to end";
    } else {
        // Any outcome other than Held or Stopped lands here and is told as the time limit.
        result.TimedOut = true;
        result.Error = "Gave up waiting for " + other + " to end after " + DurationText(timeoutMs);
    }
    return TEndedBeforeLoader{result};
}
