#pragma once

#include "core/params.h"
#include "files/upload.h"
#include "platform/execute.h"

#include <ostream>
#include <string>

// Uploads a saved profile's job without any window: loads it as the welcome window does,
// checks it as the windows do, then stages, writes zvparam.txt and runs the loader as
// "Upload" does. The loader's output goes to out as it comes; refusals and failures go to err.
// Returns the loader's exit code when it ran to its end, else one of TExitCode.
int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs = LoaderTimeoutMs);
