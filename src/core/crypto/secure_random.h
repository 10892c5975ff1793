#pragma once

#include <QByteArray>

// `count` bytes from the operating system's secure random generator (through OpenSSL).
// Throws CryptoError when the generator fails.
QByteArray secureRandomBytes(int count);
