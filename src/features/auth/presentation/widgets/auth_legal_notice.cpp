/*
 * Builds a rich-text label whose links lead to the terms and privacy pages. The constructor
 * assembles the HTML and, beside it, the same words as plain text for the accessible name, so a
 * change of wording has to reach both. Activating a link comes back through linkActivated to
 * openLink, which pushes the page on the router found from the label.
 */
#include "features/auth/presentation/widgets/auth_legal_notice.h"

#include "features/auth/presentation/auth_texts.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"

namespace {

QString rgba(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The text is escaped but href goes in as given, so it has to be a plain word. The four values are
// filled by one arg call, so a percent sign in a text is not taken for a placeholder.
QString link(const QString &href, const QString &text, const QColor &color) {
    QColor underline = color;
    underline.setAlphaF(0.55);
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:underline; "
                          "text-decoration-color:%3;\">%4</a>")
        .arg(href, rgba(color), rgba(underline), text.toHtmlEscaped());
}

} // namespace

AuthLegalNotice::AuthLegalNotice(bool isSignup, bool linksOnly, bool onDarkBackground, QWidget *parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("authLegalNotice"));
    QColor body = onDarkBackground ? QColor(255, 255, 255, 184) : QColor(0xFF6B7280);
    const QColor linkColor = onDarkBackground ? QColor(Qt::white) : QColor(AppPalette::primary);
    QString html;
    if (linksOnly) {
        html = link(QStringLiteral("terms"), AuthTexts::terms, linkColor) + AuthTexts::linksSeparator.toHtmlEscaped() +
               link(QStringLiteral("privacy"), AuthTexts::privacy, linkColor);
        m_sentence = AuthTexts::terms + AuthTexts::linksSeparator + AuthTexts::privacy;
    } else {
        const QString opening = isSignup ? AuthTexts::legalOpeningSignup : AuthTexts::legalOpeningLogin;
        html = opening.toHtmlEscaped() + link(QStringLiteral("terms"), AuthTexts::terms, linkColor) +
               AuthTexts::legalAnd.toHtmlEscaped() + link(QStringLiteral("privacy"), AuthTexts::privacy, linkColor) +
               AuthTexts::legalClosing.toHtmlEscaped();
        m_sentence = opening + AuthTexts::terms + AuthTexts::legalAnd + AuthTexts::privacy + AuthTexts::legalClosing;
    }
    setText(QStringLiteral("<div style=\"line-height:155%;\">") + html + QStringLiteral("</div>"));
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    QFont f = font();
    f.setPointSizeF(12);
    setFont(f);
    setStyleSheet(QStringLiteral("color:%1;").arg(rgba(body)));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening on, QLabel would hand the href to the desktop instead of emitting
    // linkActivated, and openLink would not run.
    setOpenExternalLinks(false);
    setAccessibleName(m_sentence);
    connect(this, &QLabel::linkActivated, this, &AuthLegalNotice::openLink);
}

void AuthLegalNotice::openLink(const QString &link) {
    Router *router = Router::of(this);
    if (!router) return;
    // Only "terms" is compared: another href opens the privacy page, so a third link needs its own
    // case here.
    router->push(link == QStringLiteral("terms") ? QStringLiteral("/settings/terms")
                                                 : QStringLiteral("/settings/privacy"));
}
