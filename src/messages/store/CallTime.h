#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <utility>

// Message times are days since 30 December 1899 00:00 with the time of day as the fraction
// (for days before that date the fraction still counts forward from midnight).
namespace CallTime {

// The date and the wall-clock time; nothing for a value that is no date (NaN, infinite, far
// outside the calendar).
std::optional<std::pair<QDate, QTime>> toWallClock(double days);
// The same as a local date-time: invalid also in an hour a daylight-saving change skips.
QDateTime toDateTime(double days);
double fromDateTime(const QDateTime& when);

// Formats message times the way the list shows them: the user's short date, then the long
// time without a time zone, the time left out at exactly midnight.
class Formatter {
public:
    explicit Formatter(const QLocale& locale = QLocale());
    QString format(double days) const;

private:
    QLocale Locale;
    QString DateFormat;
    QString TimeFormat;
};

} // namespace CallTime
