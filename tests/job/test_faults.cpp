/*
 * Checks how an exception being handled becomes an exit code and a message, and how that message
 * is written out. Neither CurrentFault nor ReportFault is handed the exception, so both are called
 * inside a catch block; the caller passes only the code to use when the exception has none of its
 * own.
 */
#include "job/faults.h"
#include "job/records/record_store.h"
#include "job/records/records_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>

namespace
{

TFault FaultOf(const std::function<void()> &fail, int otherwise)
{
    // If nothing is thrown, the failure is recorded without stopping the test, and an empty fault
    // lets the caller's loop go on.
    try {
        fail();
    } catch (...) {
        return CurrentFault(otherwise);
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

// Every command's faults end with the same codes: the records server away and a refused
// sequence have theirs whatever the command, other failures of files and records the command's.
TEST(CurrentFault, GivesEachFaultItsCode)
{
    // Where an exception has its own code, Otherwise differs from it, so a fallback returned by
    // mistake shows. The two runtime_error rows throw the same and get back whichever code they
    // passed.
    const struct {
        const char *Name;
        std::function<void()> Fail;
        int Otherwise;
        int Code;
        const char *Message;
    } cases[] = {
        {"server away", [] { throw TRecordsUnreachable("no answer"); }, ExitIOFailed,
         ExitRecordsServerAway, "no answer"},
        {"sequence refused", [] { throw TSequenceRefused("never started"); }, ExitNoSerial,
         ExitJobRefused, "never started"},
        {"numbers used up", [] { throw TSerialsExhausted("none left"); }, ExitNoSerial,
         ExitJobRefused, "none left"},
        {"file", [] { throw std::runtime_error("cannot read"); }, ExitIOFailed, ExitIOFailed,
         "cannot read"},
        {"file, refused", [] { throw std::runtime_error("cannot read"); }, ExitJobRefused,
         ExitJobRefused, "cannot read"},
        {"no memory", [] { throw std::bad_alloc(); }, ExitJobRefused, ExitInternalError,
         "std::bad_alloc"},
        {"not an exception", [] { throw 1; }, ExitJobRefused, ExitInternalError,
         "unexpected failure"},
    };
    for (const auto &c : cases) {
        const TFault fault = FaultOf(c.Fail, c.Otherwise);
        EXPECT_EQ(fault.Code, c.Code) << c.Name;
        EXPECT_EQ(fault.Message, c.Message) << c.Name;
    }
}

TEST(ReportFault, SaysTheMessageAndReturnsTheCode)
{
    std::ostringstream err;
    int code = 0;
    try {
        throw TRecordsUnreachable("The records server does not answer.");
    } catch (...) {
        code = ReportFault(err, ExitJobRefused);
    }
    // The exception's own code wins over the ExitJobRefused passed in.
    EXPECT_EQ(code, ExitRecordsServerAway);
    EXPECT_EQ(err.str(), "zelvane: The records server does not answer.\n");
}

} // namespace
