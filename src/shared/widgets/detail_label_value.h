#pragma once

#include <QWidget>

class StyledText;

// One label above one value, the row of the detail screens: 14 regular, a gap of 6 and the
// value in 14 semibold over at most `maxLines` lines, padded 16 at the sides and 14 above
// and below.
class DetailLabelValue : public QWidget {
    Q_OBJECT
public:
    DetailLabelValue(const QString &label, const QString &value, int maxLines = 4, QWidget *parent = nullptr);

    StyledText *labelText() const { return m_label; }
    StyledText *valueText() const { return m_value; }

private:
    StyledText *m_label;
    StyledText *m_value;
};
