#include "record_store.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace
{

std::string ReadFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks after boot; the name before it
// may hold spaces and parentheses, so fields are counted after the last ')'.
std::string StartTime(long pid)
{
    const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::size_t at = close + 2;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at) + 1;
    if (at == 0 || at >= stat.size())
        return {};
    return stat.substr(at, stat.find(' ', at) - at);
}

std::string Identity(long pid)
{
    const std::string start = StartTime(pid);
    if (start.empty())
        return {};
    return ReadFirstLine("/proc/sys/kernel/random/boot_id") + "/" + start;
}

std::string CsvField(const std::string &value)
{
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

TOwner CurrentOwner()
{
    return {long(getpid()), Identity(long(getpid()))};
}

bool OwnerAlive(const TOwner &owner)
{
    return !owner.Identity.empty() && Identity(owner.Pid) == owner.Identity;
}

std::optional<std::uint64_t> FollowingSerial(const TSerialRule &rule,
                                             const std::optional<std::uint64_t> &highest)
{
    const std::uint64_t last = LastSerial(rule);
    if (!highest || *highest < rule.Start)
        return rule.Start;
    if (*highest > last || last - *highest < rule.Step)
        return std::nullopt;
    return *highest + rule.Step;
}

std::string UtcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc;
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", int(ms));
    return text;
}

bool IsUtcPrefix(const std::string &text)
{
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}(T\d{2}(:\d{2}(:\d{2}(\.\d{1,3})?)?)?)?Z?)");
    return std::regex_match(text, form);
}

std::vector<std::string> RecordFields(const TUploadRecord &r)
{
    return {r.StartUtc,         std::to_string(r.DurationMs),
            r.Station,          r.User,
            r.Profile,          r.Device,
            r.OptionBytes,      r.Port,
            r.Serial,           r.SerialBytes,
            r.FlashCrcCoverage, r.FlashCrc32,
            r.FlashSum,         r.EEPROMCrcCoverage,
            r.EEPROMCrc32,      r.EEPROMSum,
            r.Release,          r.Result};
}

std::string RecordsCsv(const std::vector<TUploadRecord> &records)
{
    std::string text = "start_utc,duration_ms,station,user,profile,device,option_bytes,port,serial,"
                       "serial_bytes,flash_crc32_of,flash_crc32,flash_sum,eeprom_crc32_of,"
                       "eeprom_crc32,eeprom_sum,release,result\r\n";
    for (const TUploadRecord &r : records) {
        const std::vector<std::string> fields = RecordFields(r);
        bool first = true;
        for (const std::string &field : fields) {
            text += (first ? "" : ",") + CsvField(field);
            first = false;
        }
        text += "\r\n";
    }
    return text;
}

std::string RecordStorePath(const std::string &profile)
{
    std::filesystem::path path(profile);
    if (path.extension() == ".zvp" || path.extension() == ".ZVP")
        path.replace_extension();
    return path.string() + ".records.db";
}

std::string UnsavedRecordStorePath()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    std::filesystem::path folder =
        data && *data ? std::filesystem::path(data)
                      : std::filesystem::path(home ? home : ".") / ".local" / "share";
    folder /= "zelvane";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / "unsaved.records.db").string();
}
