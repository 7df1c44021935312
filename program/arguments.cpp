/*
 * Turns the command line into a TArguments and writes the usage and help texts, both from one
 * table of options. ParseArguments first looks for a help request, then sorts the words into a
 * command, its settings and profile names, and checks at the end that they go together, since they
 * may come in any order. A fault comes back as a result with Action UsageError and its text in
 * Error; nothing is printed here. TakeCallerDir works on a finished result and changes the
 * process's environment, so it comes after parsing.
 */
#include "arguments.h"

#include "job/loader_command.h"
#include "job/since_instant.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace
{

using TAction = TArguments::TAction;

// One option of the command line. The parser, the usage and the help all read this table, so
// that an option can't be taken without being described, or described without being taken.
struct TOption {
    // The long spelling with its dashes, compared whole with what NameOf returns, so an
    // abbreviation such as "--up" is an unknown option.
    const char *Name;
    const char *Short; // another spelling, or nullptr
    // For a setting it also makes the parser take the next word when no "=value" is joined; a
    // command leaves that word to be collected as the profile.
    const char *Value; // the value's name in the help, or nullptr when it takes none
    // A command says what the program is to do and takes the profile as its value; a setting
    // (Command is Windows) belongs to the commands in For.
    TAction Command;
    // Empty for a command. ParseArguments refuses the setting with any action not listed, and
    // CommandLine shows it in brackets after those that are.
    std::vector<TAction> For;
    std::string Help; // lines of the help, unindented
    // A setting's: checks its value and keeps it, returning what is wrong with it, or nothing.
    std::string (*Set)(const std::string &value, TArguments &into);
};

// Decimal digits only, so that "+1", "1.5" or "0x10" can't pass for what the window would take.
bool ParseNumber(const std::string &text, int min, int max, int &value)
{
    // Six digits at most keep the number at 999999 or less, so std::stoi can't overflow and throw.
    // Leading zeros pass: "03" is 3. The unsigned char parameter keeps bytes above 0x7F from
    // reaching isdigit as negative values, which would be undefined.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::stoi(text);
    return value >= min && value <= max;
}

const std::vector<TOption> &Options()
{
    using A = TArguments;
    // Built once, on the first call, and not changed afterwards, so the pointers FindOption
    // returns stay valid and ParseArguments can compare options by address. Rows appear in the
    // usage and the help in this order. The Set functions capture nothing, which lets them be
    // plain function pointers; what they read goes into the TArguments passed in.
    static const std::vector<TOption> options = {
        {"--upload",
         nullptr,
         "PROFILE.zvp",
         A::Upload,
         {},
         "upload the profile's job, without any window",
         nullptr},
        {"--check",
         nullptr,
         "PROFILE.zvp",
         A::Check,
         {},
         "make every check of --upload and print the job's summary;\nstages and runs nothing",
         nullptr},
        {"--map",
         nullptr,
         "PROFILE.zvp",
         A::Map,
         {},
         "print the memory map of the profile's images",
         nullptr},
        {"--records",
         nullptr,
         "PROFILE.zvp",
         A::Records,
         {},
         "print the job's upload records as CSV",
         nullptr},
        {"--create-records",
         nullptr,
         "PROFILE.zvp",
         A::CreateRecords,
         {},
         "make the record tables in the shared database the profile names;\nwith --print-sql, "
         "print the SQL that makes them for the database's\nowner instead (no profile needed)",
         nullptr},
        {"--start-sequence",
         nullptr,
         "PROFILE.zvp",
         A::StartSequence,
         {},
         "start the profile's sequence of serial numbers in its store, once;\nnames a new one "
         "in the profile when it has none",
         nullptr},
        {"--release",
         nullptr,
         "PROFILE.zvp",
         A::Release,
         {},
         "make every check of --check, then approve the job for the line as\nit stands now: "
         "a [Release] section in the profile",
         nullptr},
        {"--station",
         nullptr,
         "PROFILE.zvp",
         A::Station,
         {},
         "open the production station: one window that programs board after\nboard of the job",
         nullptr},
        {"--stats",
         nullptr,
         "PROFILE.zvp",
         A::Stats,
         {},
         "print this station's counts for the job, as the station shows them",
         nullptr},
        {"--help", "-h", nullptr, A::Help, {}, "print this help", nullptr},
        {"--version", nullptr, nullptr, A::Version, {}, "print the program's version", nullptr},
        {"--port",
         nullptr,
         "N",
         A::Windows,
         {A::Upload, A::Check},
         "parallel port LPT N, 1 to 3\n(default: the bench's, else 1)",
         [](const std::string &value, TArguments &into) -> std::string {
             int number = 0;
             if (!ParseNumber(value, 1, 3, number))
                 return "--port must be 1, 2 or 3, not '" + value + "'";
             // The user counts ports from 1 and PortIndex from 0: "--port 3" gives 2. PortGiven is
             // kept as well, since a port that was asked for couldn't otherwise be told from a
             // default of the same value.
             into.Port.PortIndex = number - 1;
             into.PortGiven = true;
             return "";
         }},
        {"--on-time",
         nullptr,
         "SECONDS",
         A::Windows,
         {A::Upload, A::Check},
         "how long the programmer stays on after an error, 0 to " + std::to_string(MaxErrorOnTime) +
             "\n(default: the bench's, else 1)",
         [](const std::string &value, TArguments &into) -> std::string {
             int number = 0;
             if (!ParseNumber(value, 0, MaxErrorOnTime, number))
                 return "--on-time must be 0 to " + std::to_string(MaxErrorOnTime) +
                        " seconds, not '" + value + "'";
             into.Port.ErrorOnTime = number;
             into.OnTimeGiven = true;
             return "";
         }},
        {"--reset-delay",
         nullptr,
         "US",
         A::Windows,
         {A::Upload, A::Check},
         "delay after a reset in microseconds, " + std::to_string(MinResetDelay) + " to " +
             std::to_string(MaxResetDelay) + "\n(default: the bench's, else 25)",
         [](const std::string &value, TArguments &into) -> std::string {
             int number = 0;
             if (!ParseNumber(value, MinResetDelay, MaxResetDelay, number))
                 return "--reset-delay must be " + std::to_string(MinResetDelay) + " to " +
                        std::to_string(MaxResetDelay) + " microseconds, not '" + value + "'";
             into.Port.ResetDelay = number;
             into.ResetDelayGiven = true;
             return "";
         }},
        {"--json",
         nullptr,
         nullptr,
         A::Windows,
         {A::Upload, A::Check, A::Stats},
         "print the job's summary (and the upload's result), or the\ncounts, as one JSON "
         "object; the loader's report then goes\nto standard error",
         [](const std::string &, TArguments &into) -> std::string {
             into.Json = true;
             return "";
         }},
        {"--since",
         nullptr,
         "DATE",
         A::Windows,
         {A::Records, A::Stats},
         "records (or counts) from this date or moment on: YYYY-MM-DD, or\nwith a time, "
         "YYYY-MM-DDTHH:MM[:SS[.FFF]] (or a space for T); UTC,\nor followed by Z or an offset "
         "such as +01:00",
         [](const std::string &value, TArguments &into) -> std::string {
             // SinceInstant reports a malformed date by std::invalid_argument; its text becomes
             // the usage error, so that a bad date ends like the other faults instead of escaping
             // from ParseArguments.
             try {
                 into.Since = SinceInstant(value);
             } catch (const std::invalid_argument &error) {
                 return error.what();
             }
             return "";
         }},
        {"--print-sql",
         nullptr,
         nullptr,
         A::Windows,
         {A::CreateRecords},
         "print the statements, create nothing",
         [](const std::string &, TArguments &into) -> std::string {
             into.PrintSql = true;
             return "";
         }},
    };
    return options;
}

const TOption *FindOption(const std::string &name)
{
    for (const TOption &option : Options())
        if (name == option.Name || (option.Short && name == option.Short))
            return &option;
    return nullptr;
}

const TOption &CommandOption(TAction command)
{
    // The iterator is dereferenced unchecked, so command must have a row of its own, as the
    // commands in the For lists do. Windows would find the first setting instead.
    return *std::find_if(Options().begin(), Options().end(),
                         [&](const TOption &option) { return option.Command == command; });
}

// "--upload and --check", "--a, --b and --c"
std::string NamesOf(const std::vector<TAction> &commands)
{
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // For the three commands of --json, i = 1 gives ", " and i = 2 gives " and ": "--upload,
        // --check and --stats".
        if (i > 0)
            names += i + 1 == commands.size() ? " and " : ", ";
        names += CommandOption(commands[i]).Name;
    }
    return names;
}

TArguments Failure(const std::string &error)
{
    // A fresh result, so that values already stored by Set don't travel with the error.
    TArguments result;
    result.Action = TArguments::UsageError;
    result.Error = error;
    return result;
}

// An argument that is an option: "--name", "--name=value" or a short spelling.
bool IsOption(const std::string &arg)
{
    // An empty word and a single "-" count as names. "--" passes this test, so callers deal with
    // it before looking up a name.
    return arg.size() >= 2 && arg[0] == '-';
}

std::string NameOf(const std::string &arg)
{
    // Without an equals sign find gives npos and substr keeps the whole word. Only words starting
    // with "--" are cut: "--port=2" gives "--port", while "-h=1" stays whole and is unknown.
    return arg.compare(0, 2, "--") == 0 ? arg.substr(0, arg.find('=')) : arg;
}

} // namespace

TArguments ParseArguments(const std::vector<std::string> &args)
{
    // Help is given whatever else the line holds, faults included.
    for (const std::string &arg : args) {
        // What follows "--" is a name, so a profile called "--help" can still be opened.
        if (arg == "--")
            break;
        // A word that the second pass would take as a value counts too: "--port --help" gives the
        // help.
        const TOption *option = IsOption(arg) ? FindOption(NameOf(arg)) : nullptr;
        if (option && option->Command == TArguments::Help) {
            TArguments help;
            help.Action = TArguments::Help;
            return help;
        }
    }

    TArguments result;
    const TOption *command = nullptr;
    std::vector<std::string> names;        // the profile, wherever it stands
    std::vector<const TOption *> settings; // given, in their order
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || !IsOption(arg)) {
            names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string name = NameOf(arg);
        const TOption *option = FindOption(name);
        if (!option)
            return Failure("unknown option '" + arg + "'");
        // For "--port=2" the name is 6 characters of 8, so the value starts at position 7.
        // "--port=" is joined as well, with an empty value that Set then refuses.
        const bool joined = name.size() < arg.size();
        const std::string joinedValue = joined ? arg.substr(name.size() + 1) : "";
        // Comes before the check for a second command, so that "--upload --upload" is called a
        // repetition rather than a clash with itself.
        if (std::find(settings.begin(), settings.end(), option) != settings.end() ||
            option == command)
            return Failure(name + " can be given only once");
        if (option->Command != TArguments::Windows) {
            if (command)
                return Failure(name + " can't be combined with " + command->Name);
            command = option;
            // Of the commands only --version can fail here: the others but help take a profile,
            // and a help request has returned already.
            if (joined && !option->Value)
                return Failure(name + " takes no value");
            if (joined && joinedValue.empty())
                return Failure(name + " needs a profile file");
            // The profile may stand anywhere, so "--upload job.zvp" needs nothing more here.
            if (joined)
                names.push_back(joinedValue);
            continue;
        }
        // Kept until the whole line is read, as the command it belongs to may still follow:
        // "--port 2 --upload job.zvp" is valid.
        settings.push_back(option);
        std::string value;
        if (!option->Value) {
            if (joined)
                return Failure(name + " takes no value");
        } else if (joined) {
            value = joinedValue;
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, even "--check" or "--", and i moves
            // past it so that the loop doesn't read it again.
            value = args[++i];
        } else {
            return Failure(name + " needs a value");
        }
        // Set writes into result before it is known whether the setting suits the command; that
        // check comes after the loop, and a failure there discards result.
        const std::string fault = option->Set(value, result);
        if (!fault.empty())
            return Failure(fault);
    }

    // Without a command the action is Windows, which no For list contains, so a setting on its own
    // is refused, naming the commands it belongs to.
    const TAction action = command ? command->Command : TArguments::Windows;
    for (const TOption *setting : settings)
        if (std::find(setting->For.begin(), setting->For.end(), action) == setting->For.end())
            return Failure(std::string(setting->Name) + " is only for " + NamesOf(setting->For));
    // With no name either, the result goes back as it was constructed, since any setting has been
    // refused above; one name opens that profile.
    if (!command) {
        if (names.size() > 1)
            return Failure("only one profile can be opened, not '" + names[1] + "' as well");
        if (names.size() == 1 && names.front().empty())
            return Failure("the profile file name is empty");
        if (names.size() == 1) {
            result.Action = TArguments::OpenProfile;
            result.Profile = names.front();
        }
        return result;
    }
    if (!command->Value && !names.empty())
        return Failure("unexpected argument '" + names.front() + "'");
    if (names.size() > 1)
        return Failure(std::string(command->Name) + " takes one profile, not '" + names[1] +
                       "' as well");
    if (!names.empty() && names.front().empty())
        return Failure(std::string(command->Name) + " needs a profile file");
    if (command->Value && names.empty()) {
        if (action != TArguments::CreateRecords)
            return Failure(std::string(command->Name) + " needs a profile file");
        // PrintSql can be judged only now, after the loop, since --print-sql may stand before or
        // after the command.
        if (!result.PrintSql)
            return Failure("--create-records needs a profile file, or --print-sql");
    }
    result.Action = action;
    result.Profile = names.empty() ? "" : names.front();
    return result;
}

std::string ProfileFromCaller(const std::string &profile, const std::string &callerDir)
{
    // An absolute or empty profile, or an empty caller folder, leaves the name as it is. Otherwise
    // "job.zvp" from "/work" becomes "/work/job.zvp", and from "/" it becomes "/job.zvp", without
    // a double slash.
    if (profile.empty() || profile.front() == '/' || callerDir.empty())
        return profile;
    return callerDir + (callerDir.back() == '/' ? "" : "/") + profile;
}

void TakeCallerDir(TArguments &arguments)
{
    if (const char *callerDir = std::getenv(CallerDirVariable)) {
        arguments.Profile = ProfileFromCaller(arguments.Profile, callerDir);
        // Comes last, because callerDir points into the environment. With the variable gone,
        // programs started later don't inherit it and a second call changes nothing.
        unsetenv(CallerDirVariable);
    }
}

namespace
{

// "zelvane --upload PROFILE.zvp [--port N] ...", broken into lines of at most 80 columns.
std::string CommandLine(const TOption &command, const std::string &indent)
{
    std::vector<std::string> words = {"zelvane", command.Name};
    if (command.Value)
        words.push_back(command.Value);
    // Settings are found by their For list, so a new one shows up after its commands without a
    // change here. A command's own row has an empty list and doesn't match.
    for (const TOption &setting : Options())
        if (std::find(setting.For.begin(), setting.For.end(), command.Command) != setting.For.end())
            words.push_back(std::string("[") + setting.Name +
                            (setting.Value ? std::string(" ") + setting.Value : "") + "]");
    // text collects the whole result; line holds only the line being filled, whose length decides
    // the break.
    std::string text = indent, line = indent;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // For --upload with an indent of 7, the line has 66 columns after "[--on-time SECONDS]"; a
        // space and the 18 of "[--reset-delay US]" would make 85, so that word starts a new line,
        // 11 columns in. Words themselves are not split.
        if (i > 0 && line.size() + 1 + words[i].size() > 80) {
            text += "\n" + indent + "    ";
            line = indent + "    ";
        } else if (i > 0) {
            text += " ";
            line += " ";
        }
        text += words[i];
        line += words[i];
    }
    return text + "\n";
}

std::string Indented(const std::string &lines, const std::string &indent)
{
    std::istringstream in(lines);
    std::string line, text;
    // Each line comes out with a newline, the last one too, whether or not the text ended with
    // one; empty text gives an empty result.
    while (std::getline(in, line))
        text += indent + line + "\n";
    return text;
}

// The exit codes as the help lists them: the codes, then their meaning from column 13.
std::string ExitCodeLines()
{
    std::string lines;
    for (const TExitCodeRow &row : ExitCodeTable()) {
        std::string head = "  " + row.Codes;
        // At least two spaces follow the codes: "  0" is filled up to 13 columns, while a head of
        // 14 becomes 16 and its meaning starts further right.
        head.resize(std::max<std::size_t>(head.size() + 2, 13), ' ');
        // Indented puts 13 spaces before the first line too; head takes their place, so substr
        // removes them. A row needs a meaning, since substr throws when the text is shorter than
        // 13.
        lines += head + Indented(row.Meaning, std::string(13, ' ')).substr(13);
    }
    return lines;
}

} // namespace

std::string UsageText()
{
    std::string usage = "Usage: zelvane [PROFILE.zvp]\n";
    // Seven spaces match the width of "Usage: ", so the commands line up under the first line's
    // program name.
    for (const TOption &option : Options())
        if (option.Command != TArguments::Windows)
            usage += CommandLine(option, "       ");
    return usage + "Options and the profile go in any order; a value as --port 2 or --port=2.\n"
                   "Try 'zelvane --help' for more information.\n";
}

std::string HelpText()
{
    std::string help =
        "Usage: zelvane [PROFILE.zvp]\n" +
        Indented("start the wizard, with the profile restored when one is named", "           ");
    for (const TOption &option : Options())
        if (option.Command != TArguments::Windows)
            help += CommandLine(option, "       ") + Indented(option.Help, "           ");
    help += "\nOptions and the profile go in any order. A value follows its option as a word of\n"
            "its own or after an equals sign (--port 2 or --port=2); \"--\" ends the options,\n"
            "for a profile whose name begins with a dash. The settings of the commands above:\n";
    for (const TOption &option : Options()) {
        if (option.Command != TArguments::Windows)
            continue;
        std::string head =
            std::string("  ") + option.Name + (option.Value ? std::string(" ") + option.Value : "");
        // The longest head in the table, "  --on-time SECONDS", has 19 columns, so descriptions
        // begin at column 23. A head of 23 or more would push its first line right but keep one
        // space.
        head.resize(std::max<std::size_t>(head.size() + 1, 23), ' ');
        const std::string body = Indented(option.Help, std::string(23, ' '));
        help += head + body.substr(23);
    }
    // Apart from the exit codes, the rest is fixed text with its lines broken by hand. It doesn't
    // follow the table or the constants, so a change to the behaviour it describes, such as a time
    // limit or a file name, has to be made here as well.
    return help +
           "\n"
           "The upload loads the profile as the welcome window's \"Browse...\" does and makes the\n"
           "checks of the device and image file windows. Then, as \"Upload\" does, it copies the\n"
           "images beside the program as zv_flash.hex and zv_eeprom.hex, writes the command line\n"
           "to zvparam.txt in the working directory and runs ZVSEND there, waiting at most\n"
           "5 minutes. devices.ini is read from the working directory: start it in the\n"
           "program's folder. ZVSEND's report goes to standard output, errors to standard error.\n"
           "Before it come the checksums of the staged images, each naming what it covers.\n"
           "\n"
           "A profile with a [Serial] section writes a serial number into each board from its\n"
           "sequence, named by Sequence= and kept with its rule in a record store: the user's\n"
           "own ($XDG_DATA_HOME/zelvane/records.db), or the file Store= names. A sequence is\n"
           "started once, with --start-sequence or the serial numbers dialog; a store that\n"
           "never saw it, or keeps it with another rule, refuses the job (65). The number is\n"
           "reserved before anything is staged, used when ZVSEND ends with 0, given back\n"
           "(Reuse) only when the loader never wrote to the board (not started, or ZVSEND's\n"
           "1 or 2), and burned otherwise. Every attempt leaves a record there.\n"
           "\n"
           "Database= in [Serial] names the PostgreSQL connection service of a database that\n"
           "several benches share instead (Database=line): each bench defines it in its\n"
           "~/.pg_service.conf (or PGSERVICEFILE, or the system's pg_service.conf) with host,\n"
           "dbname, user and TLS, and keeps the password in ~/.pgpass. A profile that sets\n"
           "anything else (a host, an address, a password, options), or names a service no\n"
           "file defines, is refused (65) before any connection. No wait on the server lasts\n"
           "more than 30 seconds (then 76); a wait of more than a second is told on standard\n"
           "error. "
           "ZELVANE_STATION names the bench in the records\n"
           "(the host name by default).\n"
           "\n"
           "The bench's settings are the port, on-time and reset delay set in the station's\n"
           "\"Bench settings...\", kept per machine; --upload and --check take them for the\n"
           "options not given.\n"
           "\n"
           "A released job (--release writes its [Release] section: each image's size and\n"
           "CRC-32, the settings, who and when, and a fingerprint such as 7F3A-91C2) uploads\n"
           "only while all of it still matches; otherwise it is refused with 65, naming the\n"
           "file and both checksums or the key that changed. --check, --json and --map show\n"
           "the fingerprint. --release refuses (65) a job that fails a check of --check.\n"
           "\n"
           "Exit status of --upload:\n" +
           ExitCodeLines() +
           "\n"
           "Messages show control characters escaped (\\x1B), so that a name can't drive the\n"
           "terminal.\n"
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

bool OpensWindows(TArguments::TAction action)
{
    // Windows and OpenProfile come from a line without a command; Station is the one command that
    // opens a window. Help, version and usage errors give false.
    return action == TArguments::Windows || action == TArguments::OpenProfile ||
           action == TArguments::Station;
}
