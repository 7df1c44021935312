#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class TIniFile;

// The database server that keeps a job's serials and records can't be reached, or the
// connection dropped, or a wait on it passed its limit; nothing about the job itself is wrong.
class TRecordsUnreachable : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The [Serial] key naming a shared PostgreSQL database.
constexpr const char *DatabaseKey = "Database";

// Database= of the [Serial] section: the name of a PostgreSQL connection service, or nothing for
// the embedded database. Throws TSerialError naming Database for anything else, and for a
// service no service file defines; the text never repeats the value.
std::optional<std::string> ReadRecordsDatabase(const TIniFile &ini);

// The service name checked as ReadRecordsDatabase does; throws TSerialError the same way.
// Nothing connects: the bench's service files are read, and only them.
void CheckRecordsDatabase(const std::string &service);

// The service files libpq reads, in its order: PGSERVICEFILE or ~/.pg_service.conf, then the
// system's (PGSYSCONFDIR, else Debian's /etc/postgresql-common).
std::vector<std::string> ServiceFiles();

// Where a service leads, for messages: "the records database of service line".
std::string DatabaseDescription(const std::string &service);
