// Password hashing (Argon2id) and random tokens, through libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rv::server {

enum class PasswordCost {
    Interactive,  // libsodium's interactive limits: the production setting
    Minimum,      // the cheapest Argon2id that libsodium allows: tests and load drivers only
};

bool ParsePasswordCost(std::string_view text, PasswordCost& out);

// Throws when libsodium cannot start.
void InitCrypto();
std::string HashPassword(std::string_view password, PasswordCost cost);
bool VerifyPassword(std::string_view password, const std::string& hash);
// How many password checks this process has run (a known and an unknown user name must cost the same).
uint64_t PasswordChecks();

// 32 random bytes as 64 hex digits: session tokens, deletion grants, reset links.
std::string NewToken();
// The only form in which a token is stored: hex SHA-256.
std::string TokenHash(std::string_view token);
// The same SHA-256, as bytes: the in-memory key of a token.
using TokenDigest = std::array<unsigned char, 32>;
TokenDigest TokenDigestOf(std::string_view token);
// Short hex digest of content (picture versions).
std::string ContentTag(std::string_view bytes);

}  // namespace rv::server
