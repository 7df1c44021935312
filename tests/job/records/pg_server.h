#pragma once

#include "job/records/libpq_loader.h"
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// A private PostgreSQL server on a Unix socket in a fresh folder, started by pg_server.sh and
// stopped with the folder removed at the end. Its service, zvtest, is defined in the folder's
// pg_service.conf, which PGSERVICEFILE names from the start on.
class TPgServer
{
  public:
    explicit TPgServer(const std::string &script)
        : script_(script), scratch_("zv-pg"), folder_(scratch_.Path())
    {
        Start();
    }
    ~TPgServer()
    {
        if (running_)
            std::system((script_ + " stop " + folder_).c_str());
    }
    TPgServer(const TPgServer &) = delete;
    TPgServer &operator=(const TPgServer &) = delete;

    void Start()
    {
        FILE *out = popen((script_ + " start " + folder_).c_str(), "r");
        char line[512] = {};
        const bool read = out && std::fgets(line, sizeof line, out);
        if (!out || pclose(out) != 0 || !read)
            throw std::runtime_error("the test server did not start");
        conninfo_ = line;
        conninfo_.erase(conninfo_.find_last_not_of("\n") + 1);
        setenv("PGSERVICEFILE", ServiceFile().c_str(), 1);
        running_ = true;
    }
    void Stop()
    {
        if (std::system((script_ + " stop " + folder_).c_str()) != 0)
            throw std::runtime_error("the test server did not stop");
        running_ = false;
    }

    const std::string &Conninfo() const { return conninfo_; }
    // What a profile's Database= names.
    std::string Service() const { return "zvtest"; }
    std::string ServiceFile() const { return folder_ + "/pg_service.conf"; }
    const std::string &Folder() const { return folder_; }

    // The first column of the first row of sql's result, or "" for none.
    std::string Query(const std::string &sql) const
    {
        const TLibpq &pq = Libpq();
        const char *keywords[] = {"dbname", nullptr};
        const char *values[] = {conninfo_.c_str(), nullptr};
        PGconn *connection = pq.PQconnectdbParams(keywords, values, 1);
        PGresult *result = pq.PQexec(connection, sql.c_str());
        const ExecStatusType status = pq.PQresultStatus(result);
        const std::string error = pq.PQerrorMessage(connection);
        const std::string value = status == PGRES_TUPLES_OK && pq.PQntuples(result) > 0
                                      ? pq.PQgetvalue(result, 0, 0)
                                      : "";
        pq.PQclear(result);
        pq.PQfinish(connection);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw std::runtime_error(sql + ": " + error);
        return value;
    }

  private:
    std::string script_;
    TTempDir scratch_;
    std::string folder_;
    std::string conninfo_;
    bool running_ = false;
};
