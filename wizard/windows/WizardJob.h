#pragma once

#include "core/params.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class TWizardForm;

// What the wizard windows work on together, handed to each window as it is made: the job
// settings and the start folder, which the welcome window owns, and what one window needs of
// another's controls before its "Next >" stores them.
struct TWizardJob {
    TWizardJob(TParams &params, const std::string &startDir) : Params(params), StartDir(startDir) {}

    TParams &Params;
    const std::string &StartDir;
    // The profile the job was restored from or saved to last, as its records name it; empty
    // for a job never saved.
    std::string ProfileFile;

    // The port window's values as its controls hold them, for the upload window's command line.
    TPortTiming Port;
    // Both option windows' choices as their controls hold them, so that each shows the bytes
    // the two make together. A new job starts from "Internal RC" and "LVD Off".
    TParams OptionChoices = [] {
        TParams initial;
        initial.Oscillator = 1;
        return initial;
    }();

    // Restores a profile into the settings and every window, as the welcome window's
    // "Browse..." does; false when the file is no profile and nothing changed. Set by the
    // welcome window.
    std::function<bool(const QString &file)> OpenProfile;

    // The windows made so far, which show the settings again when a profile is restored.
    std::vector<TWizardForm *> Windows;

    // After the settings were restored from a profile: every window shows them.
    void ShowRestoredSettings();
};
