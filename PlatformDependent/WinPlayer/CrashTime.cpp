/*
 * Turns Unix seconds into a local date and time with integer arithmetic alone.
 * GetLocalUtcOffsetSeconds has to run beforehand, outside the signal handler, and its result is
 * passed to FormatFileTimeLocal, which splits the time into days and seconds and gets the date
 * from CivilFromDays.
 */
#include "PlatformDependent/WinPlayer/CrashTime.h"

#include "PlatformDependent/WinPlayer/CrashFormat.h"

#include <ctime>

namespace
{
constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate
{
    std::int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
CivilDate CivilFromDays(std::int64_t days)
{
    // Counts from 0000-03-01, which puts the leap day at the end of the shifted year. Day 0
    // becomes 719468: era 4, year of era 369, day of year 306, shifted month 10, so 1970-01-01.
    days += 719468;
    // Division truncates toward zero; the correction puts day -1 into era -1, not 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the shifted year, so they belong to the next calendar year.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}
} // namespace

std::int64_t GetLocalUtcOffsetSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

std::int64_t GetCurrentUnixSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

int FormatFileTimeLocal(std::int64_t unixSeconds, std::int64_t utcOffsetSeconds, char* buffer, int capacity)
{
    if (capacity > 0)
        buffer[0] = '\0';
    const std::int64_t local = unixSeconds + utcOffsetSeconds;
    std::int64_t days = local / kSecondsPerDay;
    std::int64_t secondOfDay = local % kSecondsPerDay;
    // Second -1 becomes second 86399 of day -1.
    if (secondOfDay < 0)
    {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    if (date.year < 1980 || date.year > 2107)
        return 0;
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    // Clears the lowest bit: 59 becomes 58.
    const int second = static_cast<int>(secondOfDay % 60) & ~1;
    return CrashFormat(buffer, capacity, "%d-%02d-%02d_%02d%02d%02d", static_cast<int>(date.year), date.month, date.day,
                       hour, minute, second);
}
