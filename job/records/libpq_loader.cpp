/*
 * Opens libpq at run time and keeps its functions in one table shared by all callers, reporting a
 * library that can't be loaded as TRecordsUnreachable, so that callers treat it like a server that
 * is away.
 */
#include "libpq_loader.h"

#include "job/records/records_database.h"
#include "platform/shared_library.h"

namespace
{

TLibpq Load()
{
    try {
        // Debian's libpq5; its interface has kept this soname since PostgreSQL 8.2.
        const TSharedLibrary library("libpq.so.5");
        TLibpq pq{};
        // Each name must match its member, as the compiler can't tell: PQntuples and PQnfields
        // have the same signature, so a swapped pair would still build.
        library.Resolve("PQconninfoParse", pq.PQconninfoParse);
        library.Resolve("PQconninfoFree", pq.PQconninfoFree);
        library.Resolve("PQfreemem", pq.PQfreemem);
        library.Resolve("PQconnectdbParams", pq.PQconnectdbParams);
        library.Resolve("PQsetNoticeProcessor", pq.PQsetNoticeProcessor);
        library.Resolve("PQstatus", pq.PQstatus);
        library.Resolve("PQerrorMessage", pq.PQerrorMessage);
        library.Resolve("PQreset", pq.PQreset);
        library.Resolve("PQfinish", pq.PQfinish);
        library.Resolve("PQexec", pq.PQexec);
        library.Resolve("PQexecParams", pq.PQexecParams);
        library.Resolve("PQresultStatus", pq.PQresultStatus);
        library.Resolve("PQresultErrorMessage", pq.PQresultErrorMessage);
        library.Resolve("PQntuples", pq.PQntuples);
        library.Resolve("PQgetisnull", pq.PQgetisnull);
        library.Resolve("PQnfields", pq.PQnfields);
        library.Resolve("PQgetvalue", pq.PQgetvalue);
        library.Resolve("PQcmdTuples", pq.PQcmdTuples);
        library.Resolve("PQclear", pq.PQclear);
        return pq;
    } catch (const std::runtime_error &error) {
        // An upload that meets this error when reserving ends with ExitRecordsServerAway, not
        // ExitNoSerial; the underlying reason is kept in the text.
        throw TRecordsUnreachable(std::string("PostgreSQL's client library is missing: ") +
                                  error.what() +
                                  " A job with Database= in [Serial] needs it (Debian's libpq5).");
    }
}

} // namespace

const TLibpq &Libpq()
{
    // A failed load throws out of the initialiser, so the next call tries again.
    static const TLibpq pq = Load();
    return pq;
}
