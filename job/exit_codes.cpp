/*
 * Holds the table of exit codes as text, in the order it is shown. Rows for the program's own
 * codes take their number from TExitCode through Own, while the loader's codes and those a shell
 * reports for a signal are typed out, having no enumerator.
 */
#include "exit_codes.h"

namespace
{

// Makes the shown code from the enumerator, so a renumbered one changes its row too:
// ExitJobRefused gives "65".
TExitCodeRow Own(TExitCode code, const char *meaning)
{
    return {std::to_string(code), meaning};
}

} // namespace

const std::vector<TExitCodeRow> &ExitCodeTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The meanings are fixed text: a limit named in them follows no constant and has to be
    // edited by hand. The signal rows show 128 plus the signal's number, as 128 + 15 = 143 for
    // SIGTERM.
    static const std::vector<TExitCodeRow> table = {
        {"0, 1, 2",
         "ZVSEND's own: job transferred, job refused, bad command line\n(any other code ZVSEND "
         "ends with is passed on; 128+N: it died of signal N)"},
        Own(ExitBadArguments, "bad arguments (for every usage error)"),
        Own(ExitJobRefused,
            "job refused before staging (no profile, or a check failed); nothing staged"),
        Own(ExitLoaderNotStarted, "ZVSEND could not be started"),
        Own(ExitInternalError,
            "an unexpected failure, such as no memory left; the reason is given"),
        Own(ExitNotStaged, "an image could not be staged, or zvparam.txt could not be written"),
        Own(ExitIOFailed,
            "standard output could not be written (a full disk, its reader gone);\nthe upload "
            "still ran to its end and its record. For --records, --check,\n--map and --help "
            "too; or (--records) the records could not be read"),
        Own(ExitNoSerial,
            "the job has a serial number and none could be reserved or held for\nthe board "
            "(records can't be written there); nothing staged"),
        Own(ExitRecordsServerAway,
            "the shared records database can't be reached: nothing staged; or,\nafter the "
            "upload, the board's result could not be written into\neither store (the message "
            "says what the board holds; its number is\nnever handed out again)"),
        Own(ExitLoaderTimedOut,
            "ZVSEND was stopped after the 5-minute limit, or another upload was\nwaited for "
            "longer"),
        {"129, 130, 143",
         "(as the shell reports it) ended by SIGHUP, Ctrl+C or SIGTERM: ZVSEND\nand everything "
         "it started were stopped and the record written first;\na second such signal ends "
         "everything at once"},
        {"137", "(as the shell reports it) zelvane was killed outright (SIGKILL); ZVSEND\nand "
                "everything it started end with it"},
        {"141", "(--records, --check, --map, --help) the reader of standard output\nwent away"},
    };
    return table;
}
