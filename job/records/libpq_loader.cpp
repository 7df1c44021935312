#include "libpq_loader.h"

#include "job/records/records_database.h"

#include <dlfcn.h>
#include <string>

namespace
{

// The soname of Debian's libpq5; its interface has kept this name since PostgreSQL 8.2.
constexpr const char *LibraryName = "libpq.so.5";

std::string LoadError()
{
    const char *error = dlerror();
    return error ? error : "unknown error";
}

template <typename TFunction> void Resolve(void *library, const char *name, TFunction &function)
{
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    if (!function)
        throw TRecordsUnreachable(std::string("The PostgreSQL client library ") + LibraryName +
                                  " has no " + name + " (" + LoadError() + ").");
}

TLibpq Load()
{
    // Never closed: the connections it makes may live until the program ends.
    void *library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw TRecordsUnreachable(std::string("The PostgreSQL client library ") + LibraryName +
                                  " could not be loaded (" + LoadError() +
                                  "); a job with Database= in [Serial] needs it (Debian's libpq5).");
    TLibpq pq{};
    Resolve(library, "PQconninfoParse", pq.PQconninfoParse);
    Resolve(library, "PQconninfoFree", pq.PQconninfoFree);
    Resolve(library, "PQfreemem", pq.PQfreemem);
    Resolve(library, "PQconnectdbParams", pq.PQconnectdbParams);
    Resolve(library, "PQsetNoticeProcessor", pq.PQsetNoticeProcessor);
    Resolve(library, "PQstatus", pq.PQstatus);
    Resolve(library, "PQerrorMessage", pq.PQerrorMessage);
    Resolve(library, "PQreset", pq.PQreset);
    Resolve(library, "PQfinish", pq.PQfinish);
    Resolve(library, "PQexec", pq.PQexec);
    Resolve(library, "PQexecParams", pq.PQexecParams);
    Resolve(library, "PQresultStatus", pq.PQresultStatus);
    Resolve(library, "PQresultErrorMessage", pq.PQresultErrorMessage);
    Resolve(library, "PQntuples", pq.PQntuples);
    Resolve(library, "PQgetisnull", pq.PQgetisnull);
    Resolve(library, "PQgetvalue", pq.PQgetvalue);
    Resolve(library, "PQcmdTuples", pq.PQcmdTuples);
    Resolve(library, "PQclear", pq.PQclear);
    return pq;
}

} // namespace

const TLibpq &Libpq()
{
    // A failed load throws out of the initialiser, so the next call tries again.
    static const TLibpq pq = Load();
    return pq;
}
