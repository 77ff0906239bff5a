/*
 * Reads typed values from text columns, picks a backend by address prefix and lends pooled
 * connections to threads. Acquire wraps a connection in a Lease, whose destructor returns it
 * through Release, so the pool must outlive its leases. Under mutex_, open_ counts idle and leased
 * connections plus those being opened.
 */
#include "server/store/Database.h"

#include "server/util/Text.h"

namespace rv::server {

const std::string& Row::Text(size_t i) const {
    const auto& c = cols.at(i);
    if (!c) throw DbError("unexpected null column");
    return *c;
}

std::string Row::TextOr(size_t i, std::string fallback) const {
    const auto& c = cols.at(i);
    return c ? *c : std::move(fallback);
}

int64_t Row::Int(size_t i) const {
    auto v = ParseInt(Text(i));
    if (!v) throw DbError("column is not an integer");
    return *v;
}

int64_t Row::IntOr(size_t i, int64_t fallback) const {
    if (IsNull(i)) return fallback;
    return Int(i);
}

double Row::Real(size_t i) const {
    return std::stod(Text(i));
}

std::unique_ptr<Database> OpenDatabase(const std::string& url) {
    // Skips the seven characters of the prefix: "sqlite:a.db" opens "a.db".
    if (url.rfind("sqlite:", 0) == 0) return MakeSqliteDatabase(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return MakePostgresDatabase(url);
    throw std::invalid_argument("database address must start with sqlite: or postgresql://");
}

// A size of 0 becomes 1, since Acquire would otherwise wait forever.
ConnectionPool::ConnectionPool(Database& db, std::vector<Statement> statements, size_t size)
    : db_(db), statements_(std::move(statements)), size_(size ? size : 1) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::~Lease() {
    // A moved-from lease holds null and returns nothing.
    if (!pool_ || !conn_) return;
    bool broken = broken_ || !conn_->Healthy();
    pool_->Release(std::move(conn_), broken);
}

ConnectionPool::Lease ConnectionPool::Acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(c));
        }
        if (open_ < size_) {
            // Claims the slot before unlocking, so concurrent opens cannot exceed size_.
            ++open_;
            lock.unlock();
            try {
                return Lease(this, db_.Open(statements_));
            } catch (...) {
                // Gives the slot back and wakes a waiter, which can then try opening.
                lock.lock();
                --open_;
                cv_.notify_one();
                throw;
            }
        }
        cv_.wait(lock);
    }
}

void ConnectionPool::Release(std::unique_ptr<Connection> c, bool broken) {
    std::lock_guard lock(mutex_);
    if (broken) {
        // Frees the slot, so the next Acquire can open a replacement.
        --open_;
    } else {
        idle_.push_back(std::move(c));
    }
    cv_.notify_one();
}

}  // namespace rv::server
