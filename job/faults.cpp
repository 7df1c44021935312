/*
 * Turns the exception being handled into an exit code and a message by rethrowing it and seeing
 * which handler takes it.
 */
#include "faults.h"

#include "job/records/record_store.h"
#include "job/records/records_database.h"

#include <exception>
#include <stdexcept>

TFault CurrentFault(int otherwise)
{
    try {
        // With no exception being handled, this ends the program through std::terminate.
        throw;
    } catch (const TRecordsUnreachable &error) {
        // Handlers are tried in order, so these three must stay ahead of the general ones to keep
        // their codes.
        return {ExitRecordsServerAway, error.what()};
    } catch (const TSequenceRefused &error) {
        return {ExitJobRefused, error.what()};
    } catch (const TSerialsExhausted &error) {
        return {ExitJobRefused, error.what()};
    } catch (const std::runtime_error &error) {
        return {otherwise, error.what()};
    } catch (const std::exception &error) {
        // std::bad_alloc and std::logic_error land here, as they aren't runtime errors.
        return {ExitInternalError, error.what()};
    } catch (...) {
        return {ExitInternalError, "unexpected failure"};
    }
}

int ReportFault(std::ostream &err, int otherwise)
{
    const TFault fault = CurrentFault(otherwise);
    err << "zelvane: " << fault.Message << "\n";
    return fault.Code;
}
