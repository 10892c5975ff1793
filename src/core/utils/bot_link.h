#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The link of a messenger bot: the messenger's web link (`baseLink`) with its path replaced
// by the base path (trailing slashes removed), "/" and the bot's user name (one leading "@"
// dropped); the base link's query and fragment stay. Nothing unless the base link is an
// https link with a host and the user name is made of ASCII letters, digits, "_" and "+".
std::optional<QUrl> botLinkUri(const QString &baseLink, const QString &botUserName);
