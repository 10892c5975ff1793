#pragma once

#include "features/credit/data/credit_records.h"

#include <QWidget>

class IconView;
class StyledText;

// One score change: a rising icon in green for a delta of 0 or more, a falling one in red
// below 0, the description and the signed delta in bold. The score page's row writes the
// delta in ASCII digits; the events page's card (`detailed`) adds the local date and time
// under the description and writes the delta in Persian digits.
class CreditEventRow : public QWidget {
    Q_OBJECT
public:
    CreditEventRow(const CreditEvent &event, bool detailed, QWidget *parent = nullptr);

    // "+5", "+0", "-15" (Persian digits when `persianDigits`).
    static QString deltaText(int delta, bool persianDigits);
    // The Jalali date, " — " and HH:mm in ASCII digits, of the local time.
    static QString dateLine(const QDateTime &date);
    static QColor deltaColor(int delta);

    IconView *icon() const { return m_icon; }
    StyledText *delta() const { return m_delta; }

private:
    IconView *m_icon;
    StyledText *m_delta;
};
