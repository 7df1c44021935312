#pragma once

#include "core/params.h"

// The bench's parallel port, error on-time and reset delay: they belong to the machine the
// programmer hangs on, not to a job, so they are kept per machine in the user's settings
// (~/.config/zelvane/zelvane.conf). A value missing or out of its range reads as the port
// window's initial one.
TPortTiming ReadBenchSettings();
void WriteBenchSettings(const TPortTiming &port);
