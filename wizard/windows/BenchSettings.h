#pragma once

#include "core/params.h"

// Keeps the bench's settings for ReadBenchSettings; throws std::runtime_error naming the file
// when it can't be written.
void WriteBenchSettings(const TPortTiming &port);
