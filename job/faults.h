#pragma once

#include "job/exit_codes.h"

#include <ostream>
#include <string>

// A fault as a command ends with it: the exit code and the message that says why.
struct TFault {
    int Code = ExitInternalError;
    std::string Message;
};

// The one mapping from an exception to its exit code, for every command: the shared records
// database away is 76, a sequence refused or its numbers used up a refused job (65), any other
// failure of the files or the records the command's own code (otherwise), anything else an
// unexpected failure (70). Call it only while an exception is being handled.
TFault CurrentFault(int otherwise);

// CurrentFault said on err as "zelvane: message"; returns its code.
int ReportFault(std::ostream &err, int otherwise);
