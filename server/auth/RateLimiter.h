// Fixed-window counters per key (an account, an address, a client IP), and the throttle of failed
// sign-ins built on them. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/util/Clock.h"

namespace rv::server {

class RateLimiter {
public:
    // `limit` hits per window; a limit of 0 or less turns the limiter off.
    RateLimiter(const Clock& clock, int limit, int64_t windowMs)
        : clock_(clock), limit_(limit), windowMs_(windowMs) {}

    // Milliseconds until the key may be used again (the end of its full window); 0 while it may.
    int64_t WaitMs(const std::string& key);
    // Counts one hit (a failed sign-in, a reminder sent).
    void Hit(const std::string& key);
    // WaitMs() and, when it is 0, Hit() in one step.
    int64_t Take(const std::string& key);
    void Reset(const std::string& key);

private:
    struct Window {
        int64_t start = 0;
        int count = 0;
    };
    Window& Current(const std::string& key, int64_t now);
    int64_t WaitLocked(const Window& w, int64_t now) const;
    void PruneLocked(int64_t now);

    const Clock& clock_;
    int limit_;
    int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    int64_t lastPrune_ = 0;
};

// Failed sign-ins (and transfers, which check the same password). Two refusals that only hit the guesser:
// per client address, and per account and address together. For the account alone there is no refusal,
// which anyone could trigger from elsewhere to keep the owner out, but a growing wait before the next check
// once it has had a few failures: the owner always gets an answer, a guesser gets few per minute.
class SignInThrottle {
public:
    struct Limits {
        int perAddress = 30;          // failures per client address and window, then refused
        int perAccountAddress = 5;    // failures per account from one address and window, then refused
        int freeAccountFailures = 5;  // failures of an account (any address) before its checks wait
        int64_t windowMs = 15 * 60 * 1000;
        int64_t firstWaitMs = 1000;  // doubles with every further failure ...
        int64_t maxWaitMs = 8000;    // ... up to this
    };
    struct Verdict {
        int64_t refuseMs = 0;    // > 0: refused, try again after this long
        bool byAddress = false;  // which limit refused it
        int64_t holdMs = 0;      // > 0: check it only after this long
    };

    SignInThrottle(const Clock& clock, Limits limits);

    Verdict Check(const std::string& accountKey, const std::string& address);
    void Failed(const std::string& accountKey, const std::string& address);
    // A correct password: the address's failures on this account are forgotten.
    void Succeeded(const std::string& accountKey, const std::string& address);
    // A password reset: every failure counted against the account is forgotten.
    void ClearAccount(const std::string& accountKey);

private:
    struct Account {
        int64_t start = 0;
        int failures = 0;
        int64_t lastFailure = 0;
        std::unordered_map<std::string, int> byAddress;  // failures from each address in this window
    };
    Account* Live(const std::string& accountKey, int64_t now);

    const Clock& clock_;
    Limits limits_;
    RateLimiter byAddress_;
    std::mutex mutex_;
    std::unordered_map<std::string, Account> accounts_;
    int64_t lastPrune_ = 0;
};

// "45 seconds", "3 minutes", "2 hours": how long a refused client has to wait, rounded up.
std::string WaitText(int64_t ms);

}  // namespace rv::server
