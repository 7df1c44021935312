/*
 * Fills a table of SQLite function pointers from the shared library at run time, so that callers
 * reach SQLite through the table and need no link to it. The table is built whole before anyone
 * sees it, then shared for the rest of the run.
 */
#include "sqlite_loader.h"

#include "platform/shared_library.h"

namespace
{

TSqlite Load()
{
    // The pointers returned outlive this local object, so the library must stay mapped after it is
    // destroyed.
    const TSharedLibrary library("libsqlite3.so.0");
    // The braces null every pointer: a field added to TSqlite without a Resolve line here stays
    // null, and calling it would crash.
    TSqlite sqlite{};
    library.Resolve("sqlite3_open_v2", sqlite.sqlite3_open_v2);
    library.Resolve("sqlite3_close", sqlite.sqlite3_close);
    library.Resolve("sqlite3_errmsg", sqlite.sqlite3_errmsg);
    library.Resolve("sqlite3_errstr", sqlite.sqlite3_errstr);
    library.Resolve("sqlite3_busy_handler", sqlite.sqlite3_busy_handler);
    library.Resolve("sqlite3_db_config", sqlite.sqlite3_db_config);
    library.Resolve("sqlite3_exec", sqlite.sqlite3_exec);
    library.Resolve("sqlite3_prepare_v2", sqlite.sqlite3_prepare_v2);
    library.Resolve("sqlite3_bind_text", sqlite.sqlite3_bind_text);
    library.Resolve("sqlite3_step", sqlite.sqlite3_step);
    library.Resolve("sqlite3_column_type", sqlite.sqlite3_column_type);
    library.Resolve("sqlite3_column_text", sqlite.sqlite3_column_text);
    library.Resolve("sqlite3_column_bytes", sqlite.sqlite3_column_bytes);
    library.Resolve("sqlite3_finalize", sqlite.sqlite3_finalize);
    library.Resolve("sqlite3_changes", sqlite.sqlite3_changes);
    library.Resolve("sqlite3_bind_null", sqlite.sqlite3_bind_null);
    library.Resolve("sqlite3_bind_parameter_index", sqlite.sqlite3_bind_parameter_index);
    library.Resolve("sqlite3_column_count", sqlite.sqlite3_column_count);
    return sqlite;
}

} // namespace

// Threads that arrive during the first load wait for the static's initialiser to finish, then
// share its one table.
const TSqlite &Sqlite()
{
    // A failed load throws out of the initialiser, so the next call tries again.
    static const TSqlite sqlite = Load();
    return sqlite;
}
