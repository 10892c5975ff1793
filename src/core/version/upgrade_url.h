#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The upgrade link as it will be opened: the text trimmed.
QCoro::Task<QString> resolveUpgradeUrl(QString url);
// Opens the resolved upgrade link; an empty one does nothing.
QCoro::Task<void> openUpgradeUrl(QString url);
// Opens a link in the system browser. The links come from the server, so only https
// links are opened: a text that does not parse, or another scheme (a local file, a
// program's own scheme), opens nothing.
QCoro::Task<void> openExternalUrl(QString url);
