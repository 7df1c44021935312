/*
 * Reads a moment typed by a user and gives it as UTC in the records' text form. SinceInstant
 * matches the text against one regular expression and checks the ranges, then turns the parts into
 * milliseconds since 1970 with DaysFromCivil. It applies the offset, clamps the result and turns
 * it back into a date with CivilFromDays.
 */
#include "since_instant.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>

namespace
{

bool IsLeap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back (Howard
// Hinnant's algorithms): std::chrono's calendar needs a newer library than Debian's.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that the leap day falls at the end of one: January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The day within that year, from 0. For 16 December, m - 3 is 9 and (153 * 9 + 2) / 5 is 275,
    // which gives day 290.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    // Division truncates toward zero, so a negative z is shifted first to make it round down; doe
    // then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

int Number(const std::ssub_match &match, int otherwise = 0)
{
    return match.matched ? std::stoi(match.str()) : otherwise;
}

} // namespace

std::string SinceInstant(const std::string &text)
{
    // 1 year, 2 month, 3 day; 4 hour, 5 minute, 6 second, 7 fraction; 8 Z, 9 sign, 10 offset
    // hours, 11 offset minutes.
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2}))"
                                 R"((?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
                                 R"(\s*(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)");
    const std::string trimmed = [&] {
        const std::size_t first = text.find_first_not_of(" \t");
        return first == std::string::npos
                   ? std::string()
                   : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }();
    std::smatch parts;
    // The length is tested first, so that a very long text never reaches the regular expression.
    if (trimmed.size() > 64 || !std::regex_match(trimmed, parts, form))
        throw std::invalid_argument(
            "--since takes a date or a date and time, such as 2026-12-16, "
            "2026-12-16T04:58:07 or 2026-12-16 04:58+01:00 (UTC without Z or an offset), not '" +
            text + "'");

    const std::int64_t year = std::stoll(parts[1].str());
    const int month = Number(parts[2]), day = Number(parts[3]);
    const int hour = Number(parts[4]), minute = Number(parts[5]), second = Number(parts[6]);
    const int offsetHours = Number(parts[10]), offsetMinutes = Number(parts[11]);
    // The month must be tested before the day, since DaysInMonth uses it as an array index. A leap
    // second, written as 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59 || offsetHours > 23 || offsetMinutes > 59)
        throw std::invalid_argument("--since: there is no such date or time as '" + text + "'");

    // Up to the next whole millisecond: records keep no finer time.
    std::int64_t ms = 0;
    if (parts[7].matched) {
        // The zeros give at least three digits: "5" becomes "500". With "1234" the first three
        // give 123, and the 4 after them rounds up to 124. A result of 1000 is fine, as the sum
        // below carries it into the next second.
        const std::string digits = parts[7].str() + "00";
        ms = std::stoll(digits.substr(0, 3));
        if (digits.find_first_not_of('0', 3) != std::string::npos)
            ++ms;
    }
    // A positive offset is ahead of UTC and is subtracted: 04:58+01:00 gives 4 * 60 + 58 - 60 =
    // 238 minutes, which is 03:58.
    const int sign = parts[9].str() == "-" ? -1 : 1;
    std::int64_t instant = ((DaysFromCivil(year, unsigned(month), unsigned(day)) * 24 + hour) * 60 +
                            minute - sign * (offsetHours * 60 + offsetMinutes)) *
                               60000 +
                           second * 1000 + ms;
    // An offset may carry the moment past the four-digit years records are kept in.
    const std::int64_t earliest = DaysFromCivil(0, 1, 1) * 86400000;
    const std::int64_t latest = DaysFromCivil(10000, 1, 1) * 86400000 - 1;
    instant = std::min(std::max(instant, earliest), latest);

    // Rounds down before 1970 too: -1 ms gives day -1 and 86399999 ms within it, so inDay is never
    // negative.
    const std::int64_t days = instant >= 0 ? instant / 86400000 : (instant - 86399999) / 86400000;
    const std::int64_t inDay = instant - days * 86400000;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char utc[64];
    std::snprintf(utc, sizeof utc, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(y), m, d,
                  int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60),
                  int(inDay % 1000));
    return utc;
}
