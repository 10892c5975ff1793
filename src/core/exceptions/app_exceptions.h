#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one base of every exception this application throws on purpose. Each carries a
// text form (toString()); what() is the same text in UTF-8.
class TessaroException : public std::exception {
public:
    explicit TessaroException(QString text);
    ~TessaroException() override;
    TessaroException(const TessaroException &) = default;
    TessaroException &operator=(const TessaroException &) = default;

    // The text form of the error.
    virtual QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// An error with a ready Persian message for the user; the HTTP client's error translation
// attaches one to every failure it passes on.
class AppException : public TessaroException {
public:
    explicit AppException(QString message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A write that needs the server was refused because the device reports no connection.
class OnlineRequiredException : public TessaroException {
public:
    OnlineRequiredException();
};

// A paid server operation was refused for lack of wallet balance (HTTP 402).
class InsufficientBalanceException : public TessaroException {
public:
    InsufficientBalanceException();
    const QString &message() const { return m_message; }
    // The one instance every caller throws.
    static const InsufficientBalanceException &instance();

private:
    QString m_message;
};

// A service failed in a known state, named by a snake_case code ("transaction_not_found").
class StateError : public TessaroException {
public:
    explicit StateError(QString code);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// A function was called with an argument it cannot accept ("invalid date range").
class ArgumentError : public TessaroException {
public:
    explicit ArgumentError(QString message);
};

// A value read from JSON or storage has another kind than the one expected.
class TypeError : public TessaroException {
public:
    explicit TypeError(QString message);
};

// A text that should hold a certain format does not (malformed UTF-8, not JSON, JSON of
// another shape than expected).
class FormatError : public TessaroException {
public:
    explicit FormatError(QString message);
};
