#pragma once

#include <stdexcept>
#include <string>

// A failure inside the cryptographic library, or sealed data that does not authenticate.
// Its text never carries key material or plain text.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
