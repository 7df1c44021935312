#include "arguments.h"

#include "job/loader_command.h"
#include "job/records/record_store.h"

#include <algorithm>
#include <cctype>

namespace
{

// Decimal digits only, so that "+1", "1.5" or "0x10" can't pass for what the window would take.
bool ParseNumber(const std::string &text, int min, int max, int &value)
{
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::stoi(text);
    return value >= min && value <= max;
}

TArguments Failure(const std::string &error)
{
    TArguments result;
    result.Action = TArguments::UsageError;
    result.Error = error;
    return result;
}

} // namespace

TArguments ParseArguments(const std::vector<std::string> &args)
{
    TArguments result;
    std::vector<std::string> names;
    std::vector<std::string> uploadOptions; // given, for the error when --upload is missing
    std::string job;                        // "--upload", "--check", "--records", ...
    std::vector<std::string> jsonOrSince;   // given, for the error when they don't fit the job
    bool createRecords = false, printSql = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            TArguments only;
            only.Action = arg == "--version" ? TArguments::Version : TArguments::Help;
            return only;
        }
        if (arg == "--json") {
            result.Json = true;
            jsonOrSince.push_back(arg);
            continue;
        }
        // Its profile is a plain name, as it needs none with --print-sql.
        if (arg == "--create-records" || arg == "--print-sql") {
            (arg == "--print-sql" ? printSql : createRecords) = true;
            continue;
        }
        // "--name value" or "--name=value"
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const bool jobOption = name == "--upload" || name == "--map" || name == "--check" ||
                               name == "--records" || name == "--release" || name == "--station" ||
                               name == "--stats";
        if (!jobOption && name != "--since" && name != "--port" && name != "--on-time" &&
            name != "--reset-delay")
            return Failure("unknown option '" + arg + "'");
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return Failure(name + " needs a value");

        if (jobOption) {
            if (job == name && name == "--upload")
                return Failure("only one profile can be uploaded at a time");
            if (job == name && name == "--map")
                return Failure("only one profile can be mapped at a time");
            if (!job.empty())
                return Failure(job == name ? "only one profile at a time for " + name
                                           : name + " can't be combined with " + job);
            if (value.empty())
                return Failure(name + " needs a profile file");
            job = name;
            result.Profile = value;
            continue;
        }
        if (name == "--since") {
            if (!IsUtcPrefix(value))
                return Failure("--since takes a UTC date as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, "
                               "not '" +
                               value + "'");
            result.Since = value;
            jsonOrSince.push_back(name);
            continue;
        }
        if (std::find(uploadOptions.begin(), uploadOptions.end(), name) != uploadOptions.end())
            return Failure(name + " can be given only once");
        uploadOptions.push_back(name);
        int number = 0;
        if (name == "--port") {
            if (!ParseNumber(value, 1, 3, number))
                return Failure("--port must be 1, 2 or 3, not '" + value + "'");
            result.Port.PortIndex = number - 1;
            result.PortGiven = true;
        } else if (name == "--on-time") {
            if (!ParseNumber(value, 0, MaxErrorOnTime, number))
                return Failure("--on-time must be 0 to " + std::to_string(MaxErrorOnTime) +
                               " seconds, not '" + value + "'");
            result.Port.ErrorOnTime = number;
            result.OnTimeGiven = true;
        } else {
            if (!ParseNumber(value, MinResetDelay, MaxResetDelay, number))
                return Failure("--reset-delay must be " + std::to_string(MinResetDelay) + " to " +
                               std::to_string(MaxResetDelay) + " microseconds, not '" + value +
                               "'");
            result.Port.ResetDelay = number;
            result.ResetDelayGiven = true;
        }
    }

    if (printSql && !createRecords)
        return Failure("--print-sql is only for --create-records");
    if (createRecords) {
        if (!job.empty())
            return Failure("--create-records can't be combined with " + job);
        const std::vector<std::string> given = !uploadOptions.empty() ? uploadOptions : jsonOrSince;
        if (!given.empty())
            return Failure(given.front() + " is not for --create-records");
        if (names.size() > 1)
            return Failure("unexpected argument '" + names[1] + "'");
        if (names.empty() && !printSql)
            return Failure("--create-records needs a profile file, or --print-sql");
        result.Action = TArguments::CreateRecords;
        result.Profile = names.empty() ? "" : names.front();
        result.PrintSql = printSql;
        return result;
    }
    for (const std::string &option : jsonOrSince) {
        if (option == "--json" && job != "--upload" && job != "--check" && job != "--stats")
            return Failure("--json is only for --upload, --check and --stats");
        if (option == "--since" && job != "--records" && job != "--stats")
            return Failure("--since is only for --records and --stats");
    }
    if (!job.empty()) {
        if (!names.empty())
            return Failure("unexpected argument '" + names.front() + "'");
        if (job == "--map" && !uploadOptions.empty())
            return Failure(uploadOptions.front() + " is only for --upload");
        if (job != "--upload" && job != "--check" && !uploadOptions.empty())
            return Failure(uploadOptions.front() + " is only for --upload and --check");
        result.Action = job == "--upload"    ? TArguments::Upload
                        : job == "--map"     ? TArguments::Map
                        : job == "--check"   ? TArguments::Check
                        : job == "--release" ? TArguments::Release
                        : job == "--station" ? TArguments::Station
                        : job == "--stats"   ? TArguments::Stats
                                             : TArguments::Records;
    } else if (!uploadOptions.empty()) {
        return Failure(uploadOptions.front() + " is only for --upload and --check");
    } else if (names.size() > 1) {
        return Failure("only one profile can be opened, not '" + names[1] + "' as well");
    } else if (names.size() == 1) {
        if (names.front().empty())
            return Failure("the profile file name is empty");
        result.Action = TArguments::OpenProfile;
        result.Profile = names.front();
    }
    return result;
}

std::string UsageText()
{
    return "Usage: zelvane [PROFILE.zvp | --upload PROFILE.zvp [OPTIONS] | --check PROFILE.zvp "
           "[OPTIONS]\n"
           "               | --map PROFILE.zvp | --records PROFILE.zvp [--since DATE]\n"
           "               | --release PROFILE.zvp | --station PROFILE.zvp\n"
           "               | --stats PROFILE.zvp [--since DATE] [--json]\n"
           "               | --create-records PROFILE.zvp | --create-records --print-sql\n"
           "               | --help | --version]\n"
           "Try 'zelvane --help' for more information.\n";
}

std::string HelpText()
{
    const std::string onTime = std::to_string(MaxErrorOnTime);
    const std::string delay =
        std::to_string(MinResetDelay) + " to " + std::to_string(MaxResetDelay);
    return "Usage: zelvane                       start the wizard\n"
           "       zelvane PROFILE.zvp           start the wizard with the profile restored\n"
           "       zelvane --upload PROFILE.zvp [--port 1|2|3] [--on-time SECONDS]\n"
           "                                     [--reset-delay MICROSECONDS]\n"
           "                                     [--json]\n"
           "                                     upload the profile's job, without any window\n"
           "       zelvane --check PROFILE.zvp [the options of --upload] [--json]\n"
           "                                     make every check of --upload and print the\n"
           "                                     job's summary; stages and runs nothing\n"
           "       zelvane --records PROFILE.zvp [--since DATE]\n"
           "                                     print the job's upload records as CSV\n"
           "       zelvane --create-records PROFILE.zvp\n"
           "                                     make the record tables in the shared database\n"
           "                                     the profile names\n"
           "       zelvane --create-records --print-sql\n"
           "                                     print the SQL that makes them, for the\n"
           "                                     database's owner\n"
           "       zelvane --map PROFILE.zvp     print the memory map of the profile's images\n"
           "       zelvane --release PROFILE.zvp\n"
           "                                     make every check of --check, then approve the\n"
           "                                     job for the line as it stands now\n"
           "       zelvane --station PROFILE.zvp\n"
           "                                     open the production station for the job\n"
           "       zelvane --stats PROFILE.zvp [--since DATE] [--json]\n"
           "                                     print the counts of this station for the job\n"
           "       zelvane --help | --version\n"
           "\n"
           "Upload options (when not given, the bench's settings of the station's \"Bench\n"
           "settings...\", or else the port window's 1, 1 and 25):\n"
           "  --port N             parallel port LPT N, 1 to 3\n"
           "  --on-time SECONDS    how long the programmer stays on after an error, 0 to " +
           onTime +
           "\n"
           "  --reset-delay US     delay after a reset in microseconds, " +
           delay +
           "\n"
           "  --json               print the job's summary (and the upload's result) as one\n"
           "                       JSON object; the loader's report then goes to standard "
           "error\n"
           "  --since DATE         records (or counts) from this UTC date or time on\n"
           "                       (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)\n"
           "\n"
           "The upload loads the profile as the welcome window's \"Browse...\" does and makes the\n"
           "checks of the device and image file windows. Then, as \"Upload\" does, it copies the\n"
           "images beside the program as zv_flash.hex and zv_eeprom.hex, writes the command line\n"
           "to zvparam.txt in the working directory and runs ZVSEND there, waiting at most\n"
           "5 minutes. devices.ini is read from the working directory: start it in the\n"
           "program's folder. ZVSEND's report goes to standard output, errors to standard error.\n"
           "Before it come the checksums of the staged images, each naming what it covers.\n"
           "\n"
           "A profile with a [Serial] section writes a serial number into each board: the\n"
           "number is reserved in the job's record store (PROFILE.records.db beside the\n"
           "profile) before anything is staged, used when ZVSEND ends with 0, and given back\n"
           "or burned, as the job says, otherwise. Every attempt leaves a record there.\n"
           "\n"
           "Database= in [Serial] names a PostgreSQL database that several benches share\n"
           "instead (a libpq connection string or URI, such as\n"
           "postgresql://bench-server/production); the job is known there by the profile's\n"
           "file name. A password never goes in the profile: libpq reads it from ~/.pgpass,\n"
           "PGPASSWORD or a service file. ZELVANE_STATION names the bench in the records\n"
           "(the host name by default).\n"
           "\n"
           "Exit status of --upload:\n"
           "  0, 1, 2    ZVSEND's own: job transferred, job refused, bad command line\n"
           "             (any other code ZVSEND ends with is passed on; 128+N: it died of signal "
           "N)\n"
           "  64         bad arguments (for every usage error)\n"
           "  65         job refused before staging (no profile, or a check failed); nothing "
           "staged\n"
           "  69         ZVSEND could not be started\n"
           "  70         an unexpected failure, such as no memory left; the reason is given\n"
           "  73         an image could not be staged, or zvparam.txt could not be written\n"
           "  74         (--records) the job's records could not be read\n"
           "  75         the job has a serial number and none could be reserved (records\n"
           "             can't be written there); nothing staged\n"
           "  76         the shared records database can't be reached: nothing staged; or,\n"
           "             after the upload, the board's result could not be written (its\n"
           "             number is never handed out again)\n"
           "  124        ZVSEND was stopped after the 5-minute limit\n"
           "  129, 130, 143  (as the shell reports it) ended by SIGHUP, Ctrl+C or SIGTERM: ZVSEND\n"
           "             and everything it started were stopped first\n"
           "\n"
           "A released job (--release writes its [Release] section: each image's size and\n"
           "CRC-32, the settings, who and when, and a fingerprint such as 7F3A-91C2) uploads\n"
           "only while all of it still matches; otherwise it is refused with 65, naming the\n"
           "file and both checksums or the key that changed. --check, --json and --map show\n"
           "the fingerprint. --release refuses (65) a job that fails a check of --check.\n"
           "\n"
           "Uploads from the same program folder take turns: one that finds another running\n"
           "says so on standard error and waits for it (within the same 5-minute limit).\n"
           "\n"
           "--map prints, for the flash image and the EEPROM image the profile names, the\n"
           "device's memory from devices.ini (read from the working directory) and one line per\n"
           "region: range, size, and whether it holds image bytes, is unused or lies outside\n"
           "the memory; then the interrupt vectors at the top of flash, the serial number's\n"
           "field when the job writes one there, and the checksums of --check (those of the\n"
           "file, before any serial number is written). Exit status: 0 when every image fits,\n"
           "64 for bad arguments, 65 when the profile or an image can't be read or an image has\n"
           "bytes outside the device's memory.\n";
}
