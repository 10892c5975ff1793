/*
 * Shortens free texts to their code point limits and applies this to the request bodies that carry
 * them. The clamps trim blanks first and cut through trimRunes second, so surrounding blanks do
 * not use up the limit. The sanitize functions work on a copy of the body and rewrite a text field
 * only when its value is a string. Each exists for OrderedJson and for QJsonObject with the same
 * rules, so a change to one has to be made in its twin as well.
 */
#include "core/validation/app_text_limits.h"

#include <QJsonArray>

QString AppTextLimits::trimRunes(const QString &text, int max) {
    if (max < 1) return {};
    qsizetype units = 0;
    int runes = 0;
    const qsizetype n = text.size();
    while (units < n) {
        // Tested before the next character is taken, so a text of exactly max code points leaves
        // the loop and comes back whole. With max 2, "a😀b" stops at units 3 and gives "a😀".
        if (runes == max) return text.left(units);
        // A surrogate without its partner counts as one code point; the bounds test keeps at(units
        // + 1) inside the text.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < n && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++runes;
    }
    return text;
}

// The cut comes after the trim, so a text cut right behind a blank still ends with that blank.
QString AppTextLimits::clampName(const QString &text) { return trimRunes(text.trimmed(), kNameMax); }
QString AppTextLimits::clampDesc(const QString &text) { return trimRunes(text.trimmed(), kDescMax); }
QString AppTextLimits::clampSms(const QString &text) { return trimRunes(text.trimmed(), kSmsMax); }

// Blank or null text gives an empty string that is not null, whereas clampName hands a null string
// back as null.
QString AppTextLimits::clampNameOptional(const QString &text) {
    return text.trimmed().isEmpty() ? QString(QLatin1String("")) : clampName(text);
}
QString AppTextLimits::clampDescOptional(const QString &text) {
    return text.trimmed().isEmpty() ? QString(QLatin1String("")) : clampDesc(text);
}
QString AppTextLimits::clampSmsOptional(const QString &text) {
    return text.trimmed().isEmpty() ? QString(QLatin1String("")) : clampSms(text);
}

namespace {

OrderedJson cleanLineItem(const OrderedJson &item) {
    // An item that is no object passes through, so the list keeps its length and order.
    if (!item.isObject()) return item;
    OrderedJson out = item;
    for (const QString &key : {QStringLiteral("title"), QStringLiteral("variation")}) {
        const OrderedJson v = out.value(key);
        if (v.isString()) out.insert(key, AppTextLimits::clampName(v.toString()));
    }
    // Notes take the longer description limit, not the name limit used for title and variation.
    const OrderedJson note = out.value(QStringLiteral("note"));
    if (note.isString()) out.insert(QStringLiteral("note"), AppTextLimits::clampDescOptional(note.toString()));
    return out;
}

} // namespace

OrderedJson AppTextLimits::sanitizeLedgerPush(const OrderedJson &body) {
    OrderedJson out = body;
    const OrderedJson description = out.value(QStringLiteral("description"));
    if (description.isString()) out.insert(QStringLiteral("description"), clampDescOptional(description.toString()));
    const OrderedJson items = out.value(QStringLiteral("line_items"));
    if (items.isArray()) {
        OrderedJson cleaned = OrderedJson::array();
        for (qsizetype i = 0; i < items.size(); ++i) cleaned.append(cleanLineItem(items.at(i)));
        out.insert(QStringLiteral("line_items"), cleaned);
    }
    return out;
}

QJsonObject AppTextLimits::sanitizeLedgerPush(const QJsonObject &body) {
    QJsonObject out = body;
    const QJsonValue description = out.value(QStringLiteral("description"));
    if (description.isString()) out.insert(QStringLiteral("description"), clampDescOptional(description.toString()));
    const QJsonValue items = out.value(QStringLiteral("line_items"));
    if (items.isArray()) {
        QJsonArray cleaned;
        const QJsonArray source = items.toArray();
        for (const QJsonValue &item : source) {
            // Same rule as cleanLineItem: foreign elements are copied, not dropped.
            if (!item.isObject()) {
                cleaned.append(item);
                continue;
            }
            QJsonObject line = item.toObject();
            for (const QString &key : {QStringLiteral("title"), QStringLiteral("variation")}) {
                const QJsonValue v = line.value(key);
                if (v.isString()) line.insert(key, clampName(v.toString()));
            }
            const QJsonValue note = line.value(QStringLiteral("note"));
            if (note.isString()) line.insert(QStringLiteral("note"), clampDescOptional(note.toString()));
            cleaned.append(line);
        }
        out.insert(QStringLiteral("line_items"), cleaned);
    }
    return out;
}

OrderedJson AppTextLimits::sanitizeInstallmentPayment(const OrderedJson &body) {
    OrderedJson out = body;
    const OrderedJson tracking = out.value(QStringLiteral("tracking_number"));
    if (tracking.isString()) out.insert(QStringLiteral("tracking_number"), clampNameOptional(tracking.toString()));
    const OrderedJson note = out.value(QStringLiteral("note"));
    if (note.isString()) out.insert(QStringLiteral("note"), clampDescOptional(note.toString()));
    return out;
}

QJsonObject AppTextLimits::sanitizeInstallmentPayment(const QJsonObject &body) {
    QJsonObject out = body;
    const QJsonValue tracking = out.value(QStringLiteral("tracking_number"));
    if (tracking.isString()) out.insert(QStringLiteral("tracking_number"), clampNameOptional(tracking.toString()));
    const QJsonValue note = out.value(QStringLiteral("note"));
    if (note.isString()) out.insert(QStringLiteral("note"), clampDescOptional(note.toString()));
    return out;
}
