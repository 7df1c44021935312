#pragma once

#include <sqlite3.h>

// SQLite, opened on first use: only uploads and their records need it, and linked, it was
// loaded at every program start.
struct TSqlite {
    decltype(&::sqlite3_open_v2) sqlite3_open_v2;
    decltype(&::sqlite3_close) sqlite3_close;
    decltype(&::sqlite3_errmsg) sqlite3_errmsg;
    decltype(&::sqlite3_errstr) sqlite3_errstr;
    decltype(&::sqlite3_busy_handler) sqlite3_busy_handler;
    decltype(&::sqlite3_db_config) sqlite3_db_config;
    decltype(&::sqlite3_exec) sqlite3_exec;
    decltype(&::sqlite3_prepare_v2) sqlite3_prepare_v2;
    decltype(&::sqlite3_bind_text) sqlite3_bind_text;
    decltype(&::sqlite3_step) sqlite3_step;
    decltype(&::sqlite3_column_type) sqlite3_column_type;
    decltype(&::sqlite3_column_text) sqlite3_column_text;
    decltype(&::sqlite3_column_bytes) sqlite3_column_bytes;
    decltype(&::sqlite3_finalize) sqlite3_finalize;
    decltype(&::sqlite3_changes) sqlite3_changes;
    decltype(&::sqlite3_bind_null) sqlite3_bind_null;
    decltype(&::sqlite3_bind_parameter_index) sqlite3_bind_parameter_index;
    decltype(&::sqlite3_column_count) sqlite3_column_count;
};

// The library's entry points, loading it the first time; thread-safe. Throws
// std::runtime_error when libsqlite3.so.0 can't be loaded or lacks one of them.
const TSqlite &Sqlite();
