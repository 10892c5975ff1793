/*
 * Shows a screen's name as a bold, enlarged title with its route arguments listed below, one per
 * line.
 */
#include "shared/navigation/placeholder_screen.h"
#include "shared/widgets/kit_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// A missing value becomes a dash, and a value with no text form is shown by its type name, so each
// argument still gets a readable line.
QString describe(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("—");
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.canConvert<QString>()) return v.toString();
    return QString::fromLatin1(v.typeName());
}
} // namespace

PlaceholderScreen::PlaceholderScreen(QString screenName, QVariantMap arguments, QWidget *parent)
    : QWidget(parent), m_screenName(std::move(screenName)), m_arguments(std::move(arguments)) {
    setObjectName(m_screenName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one at the end share the spare height, which keeps the text vertically
    // centred.
    layout->addStretch();
    QLabel *title = plainLabel(m_screenName, this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    // The title is scaled from the label's own font, so it follows the theme: 20 pixels become 28.
    QFont f = title->font();
    // The theme sets fonts in pixels, where pointSizeF() is -1.
    if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * 1.4));
    else
        f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // QVariantMap iterates in key order, so the lines are sorted by argument name.
    QStringList lines;
    for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it)
        lines.append(it.key() + QStringLiteral(": ") + describe(it.value()));
    if (!lines.isEmpty()) {
        QLabel *args = plainLabel(lines.join(QLatin1Char('\n')), this);
        args->setObjectName(QStringLiteral("placeholderArguments"));
        args->setAlignment(Qt::AlignCenter);
        args->setStyleSheet(QStringLiteral("color:#6B7280"));
        layout->addWidget(args);
    }
    layout->addStretch();
}
