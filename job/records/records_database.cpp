#include "records_database.h"

#include "job/records/libpq_loader.h"
#include "job/serial.h"
#include "platform/ini.h"

#include <memory>

namespace
{

struct TFreeOptions {
    void operator()(PQconninfoOption *options) const { Libpq().PQconninfoFree(options); }
};
using TOptions = std::unique_ptr<PQconninfoOption, TFreeOptions>;

// libpq's own parser, so that every form it accepts (key=value, URI, service) reads alike.
TOptions ParseConninfo(const std::string &conninfo)
{
    char *error = nullptr;
    const TLibpq &pq = Libpq();
    TOptions options(pq.PQconninfoParse(conninfo.c_str(), &error));
    // Its message may quote part of the value, which may hold a password: not shown.
    pq.PQfreemem(error);
    if (!options)
        throw TSerialError(DatabaseKey, "Database= in [Serial] is not a PostgreSQL connection "
                                        "string or URI that libpq can read.");
    return options;
}

std::string OptionValue(const TOptions &options, const std::string &keyword)
{
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option)
        if (keyword == option->keyword && option->val)
            return option->val;
    return {};
}

} // namespace

void CheckRecordsDatabase(const std::string &conninfo)
{
    if (!OptionValue(ParseConninfo(conninfo), "password").empty())
        throw TSerialError(DatabaseKey,
                           "Database= in [Serial] holds a password. A profile is no place for "
                           "it: put it in ~/.pgpass (a line host:port:database:user:password), "
                           "or in PGPASSWORD or a service file, where libpq reads it.");
}

std::optional<std::string> ReadRecordsDatabase(const TIniFile &ini)
{
    const std::string conninfo = ini.ReadString(SerialSection, DatabaseKey, "");
    if (conninfo.empty())
        return std::nullopt;
    CheckRecordsDatabase(conninfo);
    return conninfo;
}

std::string DatabaseDescription(const std::string &conninfo)
{
    const TOptions options = ParseConninfo(conninfo);
    const std::string name = OptionValue(options, "dbname");
    const std::string host = OptionValue(options, "host");
    const std::string service = OptionValue(options, "service");
    std::string text = name.empty() ? "the records database" : "database " + name;
    if (!host.empty())
        text += " on " + host;
    else if (!service.empty())
        text += " of service " + service;
    return text;
}
