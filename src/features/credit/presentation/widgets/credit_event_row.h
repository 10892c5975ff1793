#pragma once

#include "features/credit/data/credit_records.h"

#include <QWidget>

class IconView;
class StyledText;

// One score change: a rising icon in green for a delta of 0 or more, a falling one in red
// below 0, the description and the signed delta in bold, in Persian digits. The events
// page's card (`detailed`) adds the local date and time under the description.
class CreditEventRow : public QWidget {
    Q_OBJECT
public:
    CreditEventRow(const CreditEvent &event, bool detailed, QWidget *parent = nullptr);

    // "+۵", "+۰", "-۱۵".
    static QString deltaText(int delta);
    // The Jalali date, " — " and HH:mm of the local time, in Persian digits.
    static QString dateLine(const QDateTime &date);
    static QColor deltaColor(int delta);

    IconView *icon() const { return m_icon; }
    StyledText *delta() const { return m_delta; }

private:
    IconView *m_icon;
    StyledText *m_delta;
};
