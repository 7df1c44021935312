#pragma once

#include "job/upload_places.h"
#include "platform/execute.h"
#include "platform/folder_lock.h"

#include <functional>
#include <optional>
#include <string>

// The lock file in the program folder that gives one upload at a time its turn.
constexpr const char *UploadLockName = ".zv_upload.lock";

// An upload that ended before its loader ran: its wait for the folder's turn was stopped or
// outlasted its limit, or it was stopped before the loader. Loader is the loader's end as the
// console and the records take it: Started false, Stopped or TimedOut set, Error saying why.
struct TEndedBeforeLoader {
    ExecuteResult Loader;
};

// Waits until no other upload from the same program folder runs, calling waiting with a text
// that says so; the turn is then held in lock until it is destroyed. Returns how the upload
// ended when the wait was stopped or outlasted timeoutMs, or nothing once the turn is held.
std::optional<TEndedBeforeLoader>
WaitForUploadTurn(TFolderLock &lock, const TUploadPlaces &places, const ExecuteHooks &hooks,
                  const std::function<void(const std::string &)> &waiting, int timeoutMs);
