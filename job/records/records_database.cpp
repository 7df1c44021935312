/*
 * Decides whether a profile's Database= value may be used, and explains a refusal.
 * CheckRecordsDatabase first tests the form of the name, then looks for a section of that name in
 * the files ServiceFiles lists. A value that fails the first test is described by its setting
 * names alone, since it may be a connection string with a password in it. ReadRecordsDatabase puts
 * the same check behind the INI key. No connection is opened here, though libpq is loaded when a
 * refused value has to be parsed.
 */
#include "records_database.h"

#include "job/records/libpq_loader.h"
#include "job/records/serial.h"
#include "platform/ini.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{

// The option array was allocated by libpq, so it must go back through libpq's own free function.
// unique_ptr skips the call for null, which is what a failed parse returns.
struct TFreeOptions {
    void operator()(PQconninfoOption *options) const { Libpq().PQconninfoFree(options); }
};
using TOptions = std::unique_ptr<PQconninfoOption, TFreeOptions>;

// A name as libpq looks it up in a service file; nothing that its parser would take for a
// setting.
bool IsServiceName(const std::string &name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    // The first character must be a letter or digit, so "-line" and ".line" are refused although
    // both characters are allowed further in.
    return std::isalnum(static_cast<unsigned char>(name.front()));
}

// What a value that is not a service name holds, in words that never repeat it: the keys of a
// connection string or URI, as libpq's own parser reads them.
std::string WhatWasFound(const std::string &value)
{
    const bool uri = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
    if (!uri && value.find('=') == std::string::npos)
        return "a name with characters other than letters, digits, '_', '-' and '.'";
    // Parse errors are freed unread, because libpq's message can quote the very text that must not
    // be shown. With no options the result is just "a connection string" or "a connection URI".
    char *error = nullptr;
    const TLibpq &pq = Libpq();
    const TOptions options(pq.PQconninfoParse(value.c_str(), &error));
    pq.PQfreemem(error);
    std::string keys;
    // Only keywords are collected, never val. "host=db port=5432" gives "a connection string
    // setting host, port".
    if (options)
        for (const PQconninfoOption *option = options.get(); option->keyword; ++option)
            if (option->val && *option->val)
                keys += std::string(keys.empty() ? "" : ", ") + option->keyword;
    std::string text = uri ? "a connection URI" : "a connection string";
    if (!keys.empty())
        text += " setting " + keys;
    return text;
}

std::string HomeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    // getpwuid returns static storage that a later call may overwrite, so the path is copied into
    // the returned string at once.
    const passwd *user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// libpq's own reading of a service file: a line "[name]" opens a service, names compare exactly.
// Read here because libpq offers no look-up that doesn't also start a connection.
bool Defines(const std::string &file, const std::string &service)
{
    // A file that is missing or unreadable gives no lines and so counts as not defining the
    // service.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '[')
            continue;
        const std::size_t close = line.find(']', first);
        // Text after the closing bracket is ignored, but spaces inside the brackets count: "[ line
        // ]" does not define "line".
        if (close != std::string::npos && line.substr(first + 1, close - first - 1) == service)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ServiceFiles()
{
    std::vector<std::string> files;
    if (const char *file = std::getenv("PGSERVICEFILE"); file && *file)
        files.emplace_back(file);
    else
        files.push_back(HomeFolder() + "/.pg_service.conf");
    const char *system = std::getenv("PGSYSCONFDIR");
    files.push_back(std::string(system && *system ? system : "/etc/postgresql-common") +
                    "/pg_service.conf");
    return files;
}

void CheckRecordsDatabase(const std::string &service)
{
    // The form is checked first so that the message further down can quote the name: by then it is
    // at most 63 plain characters.
    if (!IsServiceName(service))
        throw TSerialError(
            DatabaseKey,
            "Database= in [Serial] holds " + WhatWasFound(service) +
                ". It names a PostgreSQL connection service, no more (Database=line, say): where "
                "the server is and how to log in are the bench's own, in its service file "
                "(~/.pg_service.conf), never the profile's.");
    std::string read;
    // The first file that defines the service ends the search; the files passed over are gathered
    // for the message.
    for (const std::string &file : ServiceFiles()) {
        if (Defines(file, service))
            return;
        read += (read.empty() ? "" : ", ") + file;
    }
    throw TSerialError(DatabaseKey, "No service file of this bench defines the service \"" +
                                        service + "\" that Database= in [Serial] names (read: " +
                                        read + "). Add a section [" + service +
                                        "] with its host, dbname and user to ~/.pg_service.conf.");
}

std::optional<std::string> ReadRecordsDatabase(const TIniFile &ini)
{
    const std::string service = ini.ReadString(SerialSection, DatabaseKey, "");
    if (service.empty())
        return std::nullopt;
    CheckRecordsDatabase(service);
    return service;
}

std::string DatabaseDescription(const std::string &service)
{
    return "the records database of service " + service;
}
