#pragma once

#include "core/params.h"

#include <string>

// The bench's parallel port, error on-time and reset delay: they belong to the machine the
// programmer hangs on, not to a job, so they are kept per machine in the user's settings
// (~/.config/zelvane/zelvane.conf, the file the windows' settings live in). A value missing or
// out of its range reads as the port window's initial one.
TPortTiming ReadBenchSettings();

// The settings file; its [Bench] section holds Port (1 to 3), OnTime and ResetDelay.
std::string BenchSettingsFile();
