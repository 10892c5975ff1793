#pragma once

#include <QStringList>

// Web hosts whose http(s) links the application accepts as its own: the service's web
// domain and its www host, the second web domain and its www host, and the loopback host
// by name and by IPv4 address. Compared lower-cased.
QStringList acceptedDeepLinkHosts();

// Whether links of this scheme can belong to the application: its own "tessaro" scheme,
// or http(s) (compared lower-cased).
bool isAcceptedLinkScheme(const QString &scheme);
bool isWebLinkScheme(const QString &scheme);

// Replaces the list (tests); resetAcceptedDeepLinkHosts() restores the built-in one.
void setAcceptedDeepLinkHosts(const QStringList &hosts);
void resetAcceptedDeepLinkHosts();
