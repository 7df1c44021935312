#include "job/batch_upload.h"
#include "job/bench_settings.h"
#include "job/faults.h"
#include "job/map_command.h"
#include "job/stats.h"
#include "platform/execute.h"
#include "platform/output_buffer.h"
#include "platform/paths.h"
#include "program/arguments.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace
{

// The last handler of the command-line paths: anything unexpected (no memory left, say) ends
// with a message and a documented code rather than an abort.
int Guarded(const std::function<int()> &run)
{
    try {
        return run();
    } catch (...) {
        return ReportFault(std::cerr, ExitInternalError);
    }
}

// A command without windows writes through buffers that notice a lost standard output (a full
// disk, /dev/full, a reader gone): it is said on standard error and ends an otherwise
// successful command with ExitIOFailed. Messages show control characters escaped.
int WithoutWindows(const std::function<int()> &run)
{
    TOutputBuffer output(STDOUT_FILENO, false), messages(STDERR_FILENO, true);
    std::streambuf *const standardOutput = std::cout.rdbuf(&output);
    std::streambuf *const standardError = std::cerr.rdbuf(&messages);
    int code = Guarded(run);
    std::cout.flush();
    if (output.Error() != 0) {
        std::cerr << "zelvane: Cannot write to standard output. " << std::strerror(output.Error())
                  << "\n";
        if (code == 0)
            code = ExitIOFailed;
    }
    std::cerr.flush();
    std::cout.rdbuf(standardOutput);
    std::cerr.rdbuf(standardError);
    return code;
}

// The bench's settings stand in for the options not given.
TPortTiming BenchPort(const TArguments &arguments)
{
    TPortTiming port = ReadBenchSettings();
    if (arguments.PortGiven)
        port.PortIndex = arguments.Port.PortIndex;
    if (arguments.OnTimeGiven)
        port.ErrorOnTime = arguments.Port.ErrorOnTime;
    if (arguments.ResetDelayGiven)
        port.ResetDelay = arguments.Port.ResetDelay;
    return port;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write past the file-size limit then fails with EFBIG, which every path reports,
    // rather than killing the program with a file cut short.
    std::signal(SIGXFSZ, SIG_IGN);
    TArguments arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    // The windows are a program of their own, so that the commands without windows never load
    // the GUI library.
    if (OpensWindows(arguments.Action))
        return WithoutWindows([&]() -> int {
            setenv(HandedOverVariable, "1", 1);
            RunProgramBeside(WindowsProgramName, argv);
        });
    TakeCallerDir(arguments);
    switch (arguments.Action) {
    case TArguments::Help:
        return WithoutWindows([] {
            std::cout << HelpText();
            return 0;
        });
    case TArguments::Version:
        return WithoutWindows([] {
            std::cout << "zelvane " << ProgramVersion << "\n";
            return 0;
        });
    case TArguments::UsageError:
        return WithoutWindows([&] {
            std::cerr << "zelvane: " << arguments.Error << "\n" << UsageText();
            return int(ExitBadArguments);
        });
    case TArguments::Upload: {
        // A reader of the report that goes away must not cut the upload short: it finishes,
        // its record says how, and the lost output shows in the exit code. A signal stops the
        // loader and is kept until the record is written, then ends the program as usual.
        std::signal(SIGPIPE, SIG_IGN);
        EndChildOnSignals();
        const TSignalStop stop;
        const int code = WithoutWindows([&] {
            return RunBatchUpload(arguments.Profile, BenchPort(arguments),
                                  {CurrentDirectory(), ProgramDirectory()}, std::cout, std::cerr,
                                  LoaderTimeoutMs, arguments.Json,
                                  [&stop] { return stop.Asked(); });
        });
        stop.EndIfAsked();
        return code;
    }
    case TArguments::Map:
        return WithoutWindows([&] {
            return RunMapCommand(arguments.Profile, CurrentDirectory(), std::cout, std::cerr);
        });
    case TArguments::Check:
        return WithoutWindows([&] {
            return RunJobCheck(arguments.Profile, BenchPort(arguments),
                               {CurrentDirectory(), ProgramDirectory()}, std::cout, std::cerr,
                               arguments.Json);
        });
    case TArguments::Release:
        return WithoutWindows([&] {
            return RunRelease(arguments.Profile, ReadBenchSettings(),
                              {CurrentDirectory(), ProgramDirectory()}, std::cout, std::cerr);
        });
    case TArguments::Stats:
        return WithoutWindows([&] {
            return RunStats(arguments.Profile, arguments.Since, arguments.Json, std::cout,
                            std::cerr);
        });
    case TArguments::Records:
        return WithoutWindows(
            [&] { return PrintRecords(arguments.Profile, arguments.Since, std::cout, std::cerr); });
    case TArguments::StartSequence:
        return WithoutWindows(
            [&] { return StartSequence(arguments.Profile, std::cout, std::cerr); });
    case TArguments::CreateRecords:
        return WithoutWindows([&] {
            return CreateRecordTables(arguments.Profile, arguments.PrintSql, std::cout, std::cerr);
        });
    case TArguments::Windows:
    case TArguments::OpenProfile:
    case TArguments::Station:
        break; // the windows program's, started above
    }
    return ExitInternalError;
}
