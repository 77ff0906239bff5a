// The storage seam: a pool of connections to SQLite or PostgreSQL that run named prepared statements.
// Every statement is a constant text registered once; values only ever travel as bound parameters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rv::server {

enum class Dialect { Sqlite, Postgres };

struct Blob {
    std::string bytes;
};

// One bound parameter.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;

struct Row {
    std::vector<std::optional<std::string>> cols;
    bool IsNull(size_t i) const { return !cols.at(i).has_value(); }
    const std::string& Text(size_t i) const;
    std::string TextOr(size_t i, std::string fallback) const;
    int64_t Int(size_t i) const;
    int64_t IntOr(size_t i, int64_t fallback) const;
    double Real(size_t i) const;
};

struct Result {
    std::vector<Row> rows;
    int64_t affected = 0;
    bool empty() const { return rows.empty(); }
};

// A statement with $1, $2 ... placeholders (SQLite receives them as ?1, ?2 ...).
struct Statement {
    std::string name;
    std::string sql;
};

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A unique or foreign-key constraint refused the write.
class ConstraintError : public DbError {
public:
    using DbError::DbError;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Runs a registered statement; inside an open transaction when one is open.
    virtual Result Run(std::string_view name, const std::vector<Value>& params) = 0;
    // Constant DDL (migrations) only.
    virtual void ExecScript(const std::string& sql) = 0;
    // Registers one more statement (those of a migration, whose tables may not exist when it opens).
    virtual void Prepare(const Statement& statement) = 0;
    // `write` asks SQLite to take the write lock at once, so two writers never deadlock on an upgrade.
    virtual void Begin(bool write) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Blob columns come back as raw bytes from SQLite and as hex text from PostgreSQL.
    virtual std::string DecodeBlob(const std::string& column) const = 0;
    virtual bool Healthy() = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // A new connection with every statement of `statements` prepared.
    virtual std::unique_ptr<Connection> Open(const std::vector<Statement>& statements) = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://...".
std::unique_ptr<Database> OpenDatabase(const std::string& url);
std::unique_ptr<Database> MakeSqliteDatabase(const std::string& path);
std::unique_ptr<Database> MakePostgresDatabase(const std::string& url);

// A fixed set of connections shared by the request threads. Thread-safe.
class ConnectionPool {
public:
    ConnectionPool(Database& db, std::vector<Statement> statements, size_t size);
    ~ConnectionPool();

    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> c) : pool_(pool), conn_(std::move(c)) {}
        Lease(Lease&& o) noexcept = default;
        ~Lease();
        Connection* operator->() { return conn_.get(); }
        Connection& operator*() { return *conn_; }
        // A connection that failed mid-use is replaced instead of going back to the pool.
        void MarkBroken() { broken_ = true; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> conn_;
        bool broken_ = false;
    };

    Lease Acquire();
    Database& db() { return db_; }

private:
    void Release(std::unique_ptr<Connection> c, bool broken);

    Database& db_;
    std::vector<Statement> statements_;
    size_t size_;
    size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// Runs `fn` inside one transaction and commits; rolls back when it throws.
template <typename Fn>
auto InTransaction(Connection& c, bool write, Fn&& fn) -> decltype(fn(c)) {
    c.Begin(write);
    try {
        if constexpr (std::is_void_v<decltype(fn(c))>) {
            fn(c);
            c.Commit();
        } else {
            auto r = fn(c);
            c.Commit();
            return r;
        }
    } catch (...) {
        try {
            c.Rollback();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace rv::server
