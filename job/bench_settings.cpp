#include "bench_settings.h"

#include "job/loader_command.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace
{

constexpr const char *BenchSection = "Bench";

int ReadValue(const TIniFile &settings, const char *key, int min, int max, int def)
{
    const int value = settings.ReadInteger(BenchSection, key, min - 1);
    return value >= min && value <= max ? value : def;
}

} // namespace

std::string BenchSettingsFile()
{
    return UserFolder("XDG_CONFIG_HOME", ".config") + "/zelvane/zelvane.conf";
}

// Read as INI rather than through the windows' settings library, so that commands without
// windows need no GUI library loaded.
TPortTiming ReadBenchSettings()
{
    const TIniFile settings(BenchSettingsFile());
    const TPortTiming initial;
    TPortTiming port;
    port.PortIndex = ReadValue(settings, "Port", 1, 3, initial.PortIndex + 1) - 1;
    port.ErrorOnTime = ReadValue(settings, "OnTime", 0, MaxErrorOnTime, initial.ErrorOnTime);
    port.ResetDelay =
        ReadValue(settings, "ResetDelay", MinResetDelay, MaxResetDelay, initial.ResetDelay);
    return port;
}
