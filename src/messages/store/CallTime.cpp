#include "messages/store/CallTime.h"

#include <cmath>
#include <optional>
#include <utility>

namespace CallTime {

namespace {
const QDate Epoch(1899, 12, 30);
constexpr qint64 MsPerDay = 86400000;
// About ±8000 years around the epoch: beyond that no calendar date is meant.
constexpr double MaxDays = 3.0e6;

// Removes time-zone fields ("t") from a time format, leaving quoted text alone.
QString withoutZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}
} // namespace

std::optional<std::pair<QDate, QTime>> toWallClock(double days) {
    if (!std::isfinite(days) || std::fabs(days) > MaxDays)
        return std::nullopt;
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(MsPerDay));
    qint64 day = qint64(whole);
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        ++day;
    }
    return std::pair{Epoch.addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

QDateTime toDateTime(double days) {
    const auto wall = toWallClock(days);
    return wall ? QDateTime(wall->first, wall->second) : QDateTime();
}

double fromDateTime(const QDateTime& when) {
    const double day = double(Epoch.daysTo(when.date()));
    const double fraction = double(when.time().msecsSinceStartOfDay()) / double(MsPerDay);
    return day >= 0 ? day + fraction : day - fraction;
}

Formatter::Formatter(const QLocale& locale)
    : Locale(locale), DateFormat(locale.dateFormat(QLocale::ShortFormat)),
      TimeFormat(withoutZone(locale.timeFormat(QLocale::LongFormat))) {}

QString Formatter::format(double days) const {
    // The server's wall-clock time as it stands: as a local date-time it would not exist in the
    // hour a daylight-saving change skips.
    const auto wall = toWallClock(days);
    if (!wall)
        return QString();
    const QString date = Locale.toString(wall->first, DateFormat);
    if (wall->second.msecsSinceStartOfDay() == 0)
        return date;
    return date + QLatin1Char(' ') + Locale.toString(wall->second, TimeFormat);
}

} // namespace CallTime
