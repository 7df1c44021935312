/*
 * Checks how a typed date or time becomes the UTC text with milliseconds that upload records are
 * selected by. One table lists what SinceInstant accepts, the next test what it refuses and with
 * which words. The last test passes its result to ListRecords of a real record store and counts
 * what comes back.
 */
#include "job/since_instant.h"

#include <gtest/gtest.h>

#include "job/records/sqlite_record_store.h"
#include "temp_dir.h"

namespace
{

// What people type, as the moment records are compared with.
TEST(SinceInstant, TakesWhatPeopleType)
{
    // A time without a zone is taken as UTC, and an offset is subtracted: 04:58:07-0530 becomes
    // 10:28:07, and midnight at +02:00 falls on the day before. The last two rows would leave the
    // years 0000 to 9999, so they stop at the first and the last millisecond of that range.
    const struct {
        const char *typed, *utc;
    } cases[] = {
        {"2026-12-16", "2026-12-16T00:00:00.000Z"},
        {"2026-12-16Z", "2026-12-16T00:00:00.000Z"},
        {"2026-12-16+02:00", "2026-12-15T22:00:00.000Z"},
        {"2026-12-16T04:58", "2026-12-16T04:58:00.000Z"},
        {"2026-12-16 04:58:07", "2026-12-16T04:58:07.000Z"},
        {"2026-12-16t04:58:07z", "2026-12-16T04:58:07.000Z"},
        {" 2026-12-16T04:58:07.8Z ", "2026-12-16T04:58:07.800Z"},
        {"2026-12-16T04:58:07,888", "2026-12-16T04:58:07.888Z"},
        // Finer than records keep: up to the next millisecond, across every carry.
        {"2026-12-16T04:58:07.8881Z", "2026-12-16T04:58:07.889Z"},
        {"2026-12-16T04:58:07.888000Z", "2026-12-16T04:58:07.888Z"},
        {"2026-12-31T23:59:59.9991Z", "2027-01-01T00:00:00.000Z"},
        {"2026-12-16T04:58:07+01:00", "2026-12-16T03:58:07.000Z"},
        {"2026-12-16T04:58:07-0530", "2026-12-16T10:28:07.000Z"},
        {"2026-03-01T01:00+03", "2026-02-28T22:00:00.000Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2000-02-29T00:00-01:00", "2000-02-29T01:00:00.000Z"},
        {"1969-12-31T23:59:59.5", "1969-12-31T23:59:59.500Z"},
        {"0000-01-01T00:00+01:00", "0000-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59-01:00", "9999-12-31T23:59:59.999Z"},
    };
    for (const auto &c : cases) {
        std::string utc;
        // An exception here fails just this row. The text stays empty, the comparison below fails
        // too, and the loop goes on to the next row.
        EXPECT_NO_THROW(utc = SinceInstant(c.typed)) << c.typed;
        EXPECT_EQ(utc, c.utc) << c.typed;
    }
}

// Dates and times that don't exist are refused with their own words, not mistaken for
// a typing error.
TEST(SinceInstant, RefusesWhatIsNoMoment)
{
    // 1900 was no leap year, while 2000 in the table above was. A sixtieth second is refused, and
    // so are offsets of 24 hours or 60 minutes.
    for (const char *missing :
         {"2026-13-45", "2026-12-16T24:61:61", "2026-02-29", "1900-02-29", "2026-04-31",
          "2026-00-10", "2026-12-00", "2026-12-16T23:60", "2026-12-16T12:00:60",
          "2026-12-16T12:00+24:00", "2026-12-16T12:00+01:60"}) {
        try {
            SinceInstant(missing);
            ADD_FAILURE() << missing;
        } catch (const std::invalid_argument &error) {
            EXPECT_NE(std::string(error.what()).find("no such date or time"), std::string::npos)
                << error.what();
        }
    }
    // These do not have the form of a date or time at all: one-digit months or hours, no
    // separators, an hour without minutes, a point without digits, two zones or a zone's name.
    for (const char *other : {"", "yesterday", "2026-1-2", "20261216", "2026-12-16T4:58",
                              "2026-12-16T04", "2026-12-16T04:58:07.", "2026-12-16'",
                              "2026-12-16T04:58Z+01:00", "2026-12-16 Europe/Paris"})
        EXPECT_THROW(SinceInstant(other), std::invalid_argument) << other;
}

// The moment passes every record from it on and none before, whatever was typed.
TEST(SinceInstant, SelectsRecordsByInstant)
{
    TTempDir dir;
    TSqliteRecordStore store(dir / "job.records.db");
    for (const char *start :
         {"2026-12-16T03:58:06.999Z", "2026-12-16T04:58:07.888Z", "2026-12-17T00:00:00.000Z"}) {
        TUploadRecord record;
        record.StartUtc = start;
        record.Result = "done";
        store.AddRecord("job", record);
    }
    // A record that starts exactly at the moment is included. 07.8881 is rounded up to 07.889, so
    // the record at 07.888, which lies before what was typed, is left out and one remains.
    // 05:58:07+01:00 is 04:58:07 in UTC and finds two.
    const struct {
        const char *typed;
        std::size_t count;
    } cases[] = {
        {"2026-12-16", 3},
        {"2026-12-16Z", 3},
        {"2026-12-16T04:58:07Z", 2},
        {"2026-12-16T04:58:07.888Z", 2},
        {"2026-12-16T04:58:07.8881", 1},
        {"2026-12-16T05:58:07+01:00", 2},
        {"2026-12-17", 1},
        {"2026-12-17T00:00:00.001Z", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(store.ListRecords("job", "", SinceInstant(c.typed)).size(), c.count) << c.typed;
}

} // namespace
