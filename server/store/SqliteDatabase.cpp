// SQLite backend: one file in the data folder, WAL journal with full syncs, foreign keys on, statements
// prepared once per connection and reused.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "server/store/Database.h"
#include "server/util/Files.h"

namespace rv::server {
namespace {

// "$12" -> "?12": the statement texts are shared with PostgreSQL.
std::string ToSqlitePlaceholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    // A doubled quote inside a literal flips this twice and so leaves it right: in 'it''s $1' the
    // $1 stays text.
    bool inString = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') inString = !inString;
        // Only the dollar sign is replaced; the digits are copied by the following rounds. A
        // number used twice, as $1 in user_insert, still refers to one bound parameter.
        if (!inString && c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            out += '?';
            continue;
        }
        out += c;
    }
    return out;
}

// One SQLite handle with its statements, kept as text by name and compiled on first use. It must
// serve one thread at a time, because the handle is opened without SQLite's own mutex.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, const std::vector<Statement>& statements) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // A failed open can still leave a handle that must be closed, and its message has to
            // be copied first. The destructor does not run when the constructor throws.
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbError("cannot open SQLite database: " + msg);
        }
        // Waits up to 10,000 ms, ten seconds, for another connection's lock before a statement
        // fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        // FULL: with WAL, NORMAL may lose the last commits on a power cut, and a commit is acknowledged to a
        // player (a new account, a profile) as soon as it returns.
        ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        // The texts are only stored here. Store::Migrate relies on that: it opens its connection
        // with a query on a table that it creates afterwards.
        for (const auto& st : statements)
            sql_[st.name] = ToSqlitePlaceholders(st.sql);
    }

    ~SqliteConnection() override {
        // Statements go before the handle, since sqlite3_close refuses to close while any is left.
        for (auto& [name, stmt] : prepared_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    Result Run(std::string_view name, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = Prepared(name);
        sqlite3_reset(stmt);
        // The compiled statement is reused, so without this a parameter left out of `params` would
        // keep the value of an earlier call instead of being NULL.
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i)
            Bind(stmt, static_cast<int>(i + 1), params[i]);
        Result result;
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                Row row;
                int n = sqlite3_column_count(stmt);
                row.cols.reserve(n);
                for (int c = 0; c < n; ++c) {
                    int type = sqlite3_column_type(stmt, c);
                    if (type == SQLITE_NULL) {
                        row.cols.emplace_back(std::nullopt);
                    } else if (type == SQLITE_BLOB) {
                        const void* p = sqlite3_column_blob(stmt, c);
                        int len = sqlite3_column_bytes(stmt, c);
                        row.cols.emplace_back(std::string(static_cast<const char*>(p), len));
                    } else {
                        const unsigned char* p = sqlite3_column_text(stmt, c);
                        // The length is asked for after the text, because reading a number as text
                        // converts it: the integer 42 arrives as "42" with length 2.
                        int len = sqlite3_column_bytes(stmt, c);
                        row.cols.emplace_back(std::string(reinterpret_cast<const char*>(p), len));
                    }
                }
                result.rows.push_back(std::move(row));
                continue;
            }
            if (rc == SQLITE_DONE) break;
            // Code and message are copied before the reset, as later calls on the handle may
            // replace them.
            int ext = sqlite3_extended_errcode(db_);
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(stmt);
            // The low byte of an extended code is the primary one: a unique violation is 2067, and
            // 2067 & 0xFF is 19, SQLITE_CONSTRAINT. Callers catch this type to recognise a lost
            // race.
            if ((ext & 0xFF) == SQLITE_CONSTRAINT) throw ConstraintError(msg);
            throw DbError("SQLite: " + msg);
        }
        // This is the count of the latest INSERT, UPDATE or DELETE; after a SELECT it still holds
        // the previous one, so use it only for statements that write.
        result.affected = sqlite3_changes(db_);
        sqlite3_reset(stmt);
        return result;
    }

    // Runs one or more statements without parameters or rows. On failure the message belongs to
    // SQLite and is copied before it is freed.
    void ExecScript(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw DbError("SQLite: " + msg);
        }
    }

    // A name that has already run keeps its compiled form, so a new text needs a new name.
    void Prepare(const Statement& st) override { sql_[st.name] = ToSqlitePlaceholders(st.sql); }

    // IMMEDIATE takes the write lock at the start, so what a transaction checks cannot be changed
    // by another writer before it writes.
    void Begin(bool write) override { ExecScript(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void Commit() override { ExecScript("COMMIT"); }
    void Rollback() override {
        // SQLite ends the transaction by itself on some errors, and a ROLLBACK without an open one
        // would raise a second error.
        if (!sqlite3_get_autocommit(db_)) ExecScript("ROLLBACK");
    }
    // Run has already copied the raw bytes, so nothing is left to decode.
    std::string DecodeBlob(const std::string& column) const override { return column; }
    bool Healthy() override { return db_ != nullptr; }

private:
    // Compiles a statement at its first use and keeps it for the life of the connection. Errors in
    // the SQL therefore show up at the first Run, not when the connection opens, and a failed
    // compile is not remembered.
    sqlite3_stmt* Prepared(std::string_view name) {
        std::string key(name);
        auto it = prepared_.find(key);
        if (it != prepared_.end()) return it->second;
        auto sq = sql_.find(key);
        if (sq == sql_.end()) throw DbError("unknown statement " + key);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sq->second.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throw DbError("SQLite prepare " + key + ": " + sqlite3_errmsg(db_));
        prepared_.emplace(key, stmt);
        return stmt;
    }

    static void Bind(sqlite3_stmt* stmt, int index, const Value& v) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (auto* i = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The bindings outlive Run, while the
            // values belong to the caller.
            rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (auto* b = std::get_if<Blob>(&v)) {
            rc = sqlite3_bind_blob(stmt, index, b->bytes.data(), static_cast<int>(b->bytes.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw DbError("SQLite bind failed");
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::string> sql_;
    std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
    Dialect dialect() const override { return Dialect::Sqlite; }
    std::unique_ptr<Connection> Open(const std::vector<Statement>& statements) override {
        return std::make_unique<SqliteConnection>(path_, statements);
    }

private:
    std::string path_;
};

}  // namespace

// No connection is made here, so a path that SQLite cannot open is reported by the first Open, as
// a DbError.
std::unique_ptr<Database> MakeSqliteDatabase(const std::string& path) {
    if (path.empty()) throw std::invalid_argument("sqlite: needs a file path");
    // SQLite creates its journal files with the database file's mode, so one private file keeps them all
    // private; journal files left by an older run are fixed too.
    MakePrivateFile(path);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (std::filesystem::exists(path + suffix)) MakePrivateFile(path + suffix);
    return std::make_unique<SqliteDatabase>(path);
}

}  // namespace rv::server
