/*
 * Builds the application's exceptions. The text goes to TessaroException, which keeps it as a
 * QString and as UTF-8 bytes so that what() can return a pointer into storage the exception owns.
 */
#include "core/exceptions/app_exceptions.h"

#include "core/errors/error_texts.h"

TessaroException::TessaroException(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

TessaroException::~TessaroException() = default;

// The base is initialised first and takes a copy; moving the text there would leave nothing for
// m_message.
AppException::AppException(QString message) : TessaroException(message), m_message(std::move(message)) {}

OnlineRequiredException::OnlineRequiredException() : TessaroException(QStringLiteral("online_required")) {}

InsufficientBalanceException::InsufficientBalanceException()
    : TessaroException(ErrorTexts::insufficientWalletBalance()), m_message(ErrorTexts::insufficientWalletBalance()) {}

// The instance is built on the first call and then shared, so it is handed out as const.
const InsufficientBalanceException &InsufficientBalanceException::instance() {
    static const InsufficientBalanceException one;
    return one;
}

StateError::StateError(QString code) : TessaroException(code), m_code(std::move(code)) {}

ArgumentError::ArgumentError(QString message) : TessaroException(std::move(message)) {}

TypeError::TypeError(QString message) : TessaroException(std::move(message)) {}

FormatError::FormatError(QString message) : TessaroException(std::move(message)) {}
