// Profile load and catalogue read, as the wizard does them, on any file. A profile whose
// values read back as written loads the same after being saved again. A [Serial] section is
// taken whole or refused naming a key; one taken encodes its values in Size bytes and saves
// back the same.

#include "formats/catalogue.h"
#include "fuzz_support.h"
#include "job/profile.h"
#include "job/records/serial.h"

namespace
{

bool SameSettings(const TParams &a, const TParams &b)
{
    return a.DeviceName == b.DeviceName && a.FlashFile == b.FlashFile &&
           a.EEPROMFile == b.EEPROMFile && a.PortCInterrupt == b.PortCInterrupt &&
           a.ReadOutProtection == b.ReadOutProtection && a.ClockFilter == b.ClockFilter &&
           a.Oscillator == b.Oscillator && a.LowVoltageDetect == b.LowVoltageDetect &&
           a.ResetOnHalt == b.ResetOnHalt && a.HardwareWatchdog == b.HardwareWatchdog &&
           a.Serial == b.Serial;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);

    WriteScratch("devices.ini", content);
    const std::string startDir = ScratchFolder().Path();
    const std::vector<std::string> devices = ReadDeviceList(startDir);
    for (std::size_t i = 0; i < devices.size() && i < 8; ++i)
        DeviceHasEEPROM(startDir, devices[i]);

    TParams loaded;
    try {
        LoadProfile(WriteScratch("p.zvp", content), loaded);
    } catch (const TSerialError &error) {
        FUZZ_CHECK(!error.Key().empty());
        return 0;
    }
    if (const std::optional<TSerialRule> &rule = loaded.Serial) {
        FUZZ_CHECK(rule->Step >= 1 && rule->Start <= LastSerial(*rule));
        FUZZ_CHECK(LastSerial(*rule) <= SerialCapacity(*rule));
        FUZZ_CHECK(EncodeSerial(*rule, rule->Start).size() == rule->Size);
        FUZZ_CHECK(EncodeSerial(*rule, LastSerial(*rule)).size() == rule->Size);
    }
    FUZZ_CHECK(loaded.PortCInterrupt < 2 && loaded.ReadOutProtection < 2);
    FUZZ_CHECK(loaded.Oscillator < 7 && loaded.LowVoltageDetect < 4);
    FUZZ_CHECK(loaded.ClockFilter < 2 && loaded.ResetOnHalt < 2 && loaded.HardwareWatchdog < 2);
    if (!ReadsBackAsWritten(loaded.DeviceName) || !ReadsBackAsWritten(loaded.FlashFile) ||
        !ReadsBackAsWritten(loaded.EEPROMFile))
        return 0;

    const std::string copy = WriteScratch("q.zvp", "");
    SaveProfile(copy, loaded);
    TParams reloaded;
    FUZZ_CHECK(LoadProfile(copy, reloaded));
    FUZZ_CHECK(SameSettings(loaded, reloaded));
    return 0;
}
