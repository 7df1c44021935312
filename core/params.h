#pragma once

#include "release.h"
#include "serial_rule.h"

#include <cstdint>
#include <optional>
#include <string>

// The one set of job settings.
struct TParams {
    std::string DeviceName;
    std::string FlashFile;
    std::string EEPROMFile;
    std::uint8_t PortCInterrupt = 0;
    std::uint8_t ReadOutProtection = 0;
    std::uint8_t ClockFilter = 0;
    std::uint8_t Oscillator = 0;
    std::uint8_t LowVoltageDetect = 0;
    std::uint8_t ResetOnHalt = 0;
    std::uint8_t HardwareWatchdog = 0;
    std::optional<TSerialRule> Serial; // a serial number per board, when the job has one
    std::optional<TRelease> Release;   // as approved for the line, when it was released
};

// Port and timing values of one upload; not part of the job settings, so a profile never holds
// them.
struct TPortTiming {
    int PortIndex = 0;   // 0..2 for "LPT 1".."LPT 3"
    int ErrorOnTime = 1; // seconds the programmer stays on after an error
    int ResetDelay = 25; // microseconds after a reset
};
