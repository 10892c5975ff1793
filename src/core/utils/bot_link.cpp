/*
 * Builds a bot's link by appending its checked user name to the path of a messenger's base link.
 */
#include "core/utils/bot_link.h"

#include <QRegularExpression>

std::optional<QUrl> botLinkUri(const QString &baseLink, const QString &botUserName) {
    const QUrl base(baseLink.trimmed(), QUrl::StrictMode);
    if (!base.isValid()) return std::nullopt;
    QString name = botUserName.trimmed();
    if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
    static const QRegularExpression userName(QStringLiteral("^[A-Za-z0-9_+]+$"));
    if (base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || base.host().isEmpty() ||
        !userName.match(name).hasMatch())
        return std::nullopt;
    // The encoded form keeps escapes such as %2F intact; path "/a//" with name "@my_bot" becomes
    // "/a/my_bot".
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    QUrl link = base;
    link.setPath(path + QLatin1Char('/') + name, QUrl::StrictMode);
    return link;
}
