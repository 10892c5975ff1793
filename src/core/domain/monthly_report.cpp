#include "core/domain/monthly_report.h"

namespace {

QDateTime localMidnight(const QDate &day) { return QDateTime(day, QTime(0, 0)); }

} // namespace

QDateTime DateRange::startOfDay() const { return localMidnight(start.date()); }

QDateTime DateRange::endExclusive() const { return localMidnight(end.date().addDays(1)); }

QDateTime DateRange::endOfDay() const { return endExclusive().addMSecs(-1); }

bool DateRange::contains(const QDateTime &t) const { return t >= startOfDay() && t < endExclusive(); }
