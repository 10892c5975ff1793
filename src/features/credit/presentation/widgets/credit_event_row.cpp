/*
 * Builds one row of a credit score history: a trend icon, the event's description and the signed
 * change. The three static helpers turn a delta or a date into text or colour, and the constructor
 * uses them to assemble the row. The sign of the delta picks icon and colour together, with 0
 * counted as rising. The `detailed` flag adds the date line, widens the margins and wraps the row
 * in a glass card.
 */
#include "features/credit/presentation/widgets/credit_event_row.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/credit/presentation/credit_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

QString CreditEventRow::deltaText(int delta) {
    const QString number = formatPersianInt(delta);
    // Only the plus is added here, because a negative number already carries its minus: 5 gives
    // "+۵", -15 gives "-۱۵".
    return delta >= 0 ? QStringLiteral("+") + number : number;
}

QString CreditEventRow::dateLine(const QDateTime &date) {
    const QDateTime local = date.toLocalTime();
    return formatJalali(dateTimeToJalali(local)) + QStringLiteral(" — ") +
           toPersianNumeral(local.toString(QStringLiteral("HH:mm")));
}

QColor CreditEventRow::deltaColor(int delta) {
    return QColor::fromRgba(delta >= 0 ? CreditTexts::kGreen : CreditTexts::kRed);
}

CreditEventRow::CreditEventRow(const CreditEvent &event, bool detailed, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("creditEvent"));
    const QColor color = deltaColor(event.delta);
    const bool rising = event.delta >= 0;
    m_icon = new IconView(AppIcon::named(rising ? QStringLiteral("trending_up") : QStringLiteral("trending_down")), 22,
                          color);
    m_icon->setObjectName(QStringLiteral("eventIcon"));
    m_icon->setProperty("rising", rising);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *description = new StyledText(event.description, kitTextStyle(14, 400, kitMainTextColor()));
    description->setObjectName(QStringLiteral("eventDescription"));
    description->setMaxLines(0);
    column->addWidget(description);
    if (detailed) {
        auto *date = new StyledText(dateLine(event.date), kitTextStyle(12, 400, kitSecondaryTextColor()));
        date->setObjectName(QStringLiteral("eventDate"));
        column->addWidget(date);
    }
    // Ignoring the width hint stops a long description from widening the row; the stretch of 1
    // below then hands this column whatever the icon and delta leave.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_delta = new StyledText(deltaText(event.delta), kitTextStyle(14, 700, color));
    m_delta->setObjectName(QStringLiteral("eventDelta"));
    // Keeps the sign to the left of the digits inside a right-to-left layout.
    m_delta->setTextDirection(Qt::LeftToRight);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(detailed ? QMargins(14, 12, 14, 12) : QMargins(0, 6, 0, 6));
    h->setSpacing(12);
    h->addWidget(m_icon);
    h->addWidget(texts, 1);
    h->addWidget(m_delta);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The card gets empty margins because the row already carries its own 14 by 12 padding.
    if (detailed)
        l->addWidget(new GlassCard(row, QMargins(), 16));
    else
        l->addWidget(row);
}
