#pragma once

#include <optional>
#include <stdexcept>
#include <string>

class TIniFile;

// The database server that keeps a job's serials and records can't be reached, or the
// connection dropped; nothing about the job itself is wrong.
class TRecordsUnreachable : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The [Serial] key naming a shared PostgreSQL database.
constexpr const char *DatabaseKey = "Database";

// Database= of the [Serial] section: a libpq connection string or URI, or nothing for the
// embedded database. Throws TSerialError naming Database when libpq can't read it, or when it
// holds a password (which belongs in ~/.pgpass); the text never repeats the value.
std::optional<std::string> ReadRecordsDatabase(const TIniFile &ini);

// The connection string checked as ReadRecordsDatabase does; throws TSerialError the same way.
void CheckRecordsDatabase(const std::string &conninfo);

// Where a connection string leads, for messages: "database production on bench-server".
std::string DatabaseDescription(const std::string &conninfo);
