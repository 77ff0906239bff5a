/*
 * Turns passwords and tokens into forms that can be stored, using libsodium. A password gets a
 * slow, salted hash whose string carries its own parameters; a token, already random, gets a plain
 * SHA-256, as bytes or as hex. InitCrypto has to run before the other functions that call
 * libsodium.
 */
#include "server/auth/Crypto.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

#include "server/util/Text.h"

namespace rv::server {

// Matches the exact lowercase words; on false, out keeps its old value.
bool ParsePasswordCost(std::string_view text, PasswordCost& out) {
    if (text == "interactive") {
        out = PasswordCost::Interactive;
        return true;
    }
    if (text == "minimum") {
        out = PasswordCost::Minimum;
        return true;
    }
    return false;
}

void InitCrypto() {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

std::string HashPassword(std::string_view password, PasswordCost cost) {
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops =
        cost == PasswordCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    size_t mem =
        cost == PasswordCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // The buffer holds a NUL-terminated string with algorithm, limits and salt, so VerifyPassword
    // needs no cost argument.
    return out;
}

namespace {
std::atomic<uint64_t> gPasswordChecks{0};
}

bool VerifyPassword(std::string_view password, const std::string& hash) {
    ++gPasswordChecks;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

uint64_t PasswordChecks() {
    return gPasswordChecks.load();
}

std::string NewToken() {
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return ToHex(std::string_view(reinterpret_cast<const char*>(buf), sizeof buf));
}

TokenDigest TokenDigestOf(std::string_view token) {
    // crypto_hash_sha256 writes its 32 bytes without a bounds check, so a size mismatch has to
    // stop the build.
    static_assert(crypto_hash_sha256_BYTES == std::tuple_size_v<TokenDigest>);
    TokenDigest out;
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return out;
}

std::string TokenHash(std::string_view token) {
    TokenDigest d = TokenDigestOf(token);
    return ToHex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::string ContentTag(std::string_view bytes) {
    // 12 bytes become a tag of 24 hex digits.
    unsigned char out[12];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return ToHex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

}  // namespace rv::server
