#pragma once

#include <stdexcept>
#include <string>

// A moment as people type it for `--records --since`: a date ("2026-12-16"), or a date and time
// ("2026-12-16T04:58", "2026-12-16 04:58:07.888"), either followed by "Z" or an offset ("+01:00",
// "-0500", "+01"); without one it is UTC. Returns it in the form records keep their start
// ("2026-12-16T03:58:07.888Z"), where text order is time order; finer fractions are rounded up
// to the millisecond, so that no record before the moment passes. Throws std::invalid_argument
// saying why for text of another form, or a date or time that doesn't exist.
std::string SinceInstant(const std::string &text);
