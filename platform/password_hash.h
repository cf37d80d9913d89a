#pragma once

#include <string>
#include <string_view>

namespace platform {

// A password kept only as a salted PBKDF2-HMAC-SHA256 hash, the iteration count stored with it:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
inline constexpr int kPasswordIterations = 100000;

// A fresh random salt every time, so two hashes of one password differ.
std::string HashPassword(std::string_view password, int iterations = kPasswordIterations);

// Whether the password is the one hashed: the exact text, case and blanks included, compared in
// constant time. False for a hash that is not of the form above.
bool PasswordMatches(std::string_view encodedHash, std::string_view password);

// Whether a text has the form of a hash this program makes.
bool IsPasswordHash(std::string_view encodedHash);

}  // namespace platform
