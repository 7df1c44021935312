#include "batch_upload.h"

#include "arguments.h"
#include "profile.h"

#include "core/option_word.h"

#include <filesystem>
#include <stdexcept>

int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs)
{
    TParams params;
    std::int32_t optionWord;
    std::error_code missing;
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
            return ExitJobRefused;
        }
        if (const auto refusal = CheckUploadJob(params, places)) {
            err << "zelvane: " << refusal->Text << " (" << refusal->Reason << ")\n";
            return ExitJobRefused;
        }
    } catch (const std::runtime_error &error) {
        // A profile or catalogue that is there but can't be read: a folder, a pipe, no right.
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }

    ExecuteHooks hooks;
    hooks.Output = [&out](const std::string &chunk) {
        out.write(chunk.data(), std::streamsize(chunk.size())).flush();
    };
    ExecuteResult result;
    try {
        result = RunUpload(
            params, port, places, hooks,
            [&err](const std::string &text) { err << "zelvane: " << text << "\n"
                                                  << std::flush; },
            timeoutMs);
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitNotStaged;
    }
    if (!result.Started && result.TimedOut) {
        err << "zelvane: " << result.Error << ".\n";
        return ExitLoaderTimedOut;
    }
    if (!result.Started) {
        err << "zelvane: " << result.Error << "\n";
        return ExitLoaderNotStarted;
    }
    if (result.TimedOut) {
        err << "zelvane: ZVSEND was stopped after " << DurationText(timeoutMs) << ".\n";
        return ExitLoaderTimedOut;
    }
    return result.ExitCode;
}
