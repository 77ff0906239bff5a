// PostgreSQL backend through libpqxx: the same statements as SQLite, prepared on every pooled connection.
#include <pqxx/pqxx>

#include <optional>
#include <string>

#include "server/store/Database.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// Wraps one libpqxx connection and at most one open transaction. Between Begin and Commit or
// Rollback, Run and ExecScript work inside tx_; otherwise each call gets a short-lived
// nontransaction and takes effect at once. libpqxx errors of type failure are turned into the
// store's own DbError or ConstraintError.
class PgConnection final : public Connection {
public:
    // Connects and prepares in one go: if either fails the constructor throws, so no connection is
    // handed out with only some of its statements.
    PgConnection(const std::string& url, const std::vector<Statement>& statements) {
        try {
            conn_.emplace(url);
            for (const auto& st : statements)
                conn_->prepare(st.name, st.sql);
        } catch (const pqxx::failure& e) {
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }

    ~PgConnection() override {
        // The transaction refers to the connection, so it must go first; destroying it uncommitted
        // rolls its work back.
        tx_.reset();
        if (conn_) conn_->disconnect();
    }

    // Turns each value into text or NULL, runs the prepared statement, and copies the rows out so
    // that the Result does not depend on libpqxx objects.
    Result Run(std::string_view name, const std::vector<Value>& params) override {
        // libpq takes every parameter as text; blobs travel as bytea hex literals.
        std::vector<std::optional<std::string>> texts;
        texts.reserve(params.size());
        for (const auto& v : params) {
            if (std::holds_alternative<std::monostate>(v)) {
                texts.emplace_back(std::nullopt);
            } else if (auto* i = std::get_if<int64_t>(&v)) {
                texts.emplace_back(std::to_string(*i));
            } else if (auto* d = std::get_if<double>(&v)) {
                texts.emplace_back(std::to_string(*d));
            } else if (auto* s = std::get_if<std::string>(&v)) {
                texts.emplace_back(*s);
            } else if (auto* b = std::get_if<Blob>(&v)) {
                // Two bytes become \x and four hex digits. DecodeBlob undoes the same form on the
                // way back.
                texts.emplace_back("\\x" + ToHex(b->bytes));
            }
        }
        // These pointers refer to the strings in texts, which must not change until the statement
        // has run. A null pointer is sent as SQL NULL, which differs from an empty string.
        std::vector<const char*> ptrs;
        ptrs.reserve(texts.size());
        for (const auto& t : texts)
            ptrs.push_back(t ? t->c_str() : nullptr);
        try {
            pqxx::result r;
            std::string key(name);
            if (tx_) {
                r = tx_->exec_prepared(key, pqxx::prepare::make_dynamic_params(ptrs));
            } else {
                pqxx::nontransaction ntx(*conn_);
                r = ntx.exec_prepared(key, pqxx::prepare::make_dynamic_params(ptrs));
            }
            Result out;
            // Callers decide by this number: an insert that met ON CONFLICT DO NOTHING reports 0,
            // which is how AddGoldCard recognises a repeated award.
            out.affected = static_cast<int64_t>(r.affected_rows());
            out.rows.reserve(r.size());
            for (const auto& row : r) {
                Row o;
                o.cols.reserve(row.size());
                for (const auto& f : row) {
                    // NULL stays apart from empty text, so that the readers can tell an unset
                    // column from an empty one.
                    if (f.is_null())
                        o.cols.emplace_back(std::nullopt);
                    else
                        o.cols.emplace_back(std::string(f.c_str(), f.size()));
                }
                out.rows.push_back(std::move(o));
            }
            return out;
        } catch (const pqxx::integrity_constraint_violation& e) {
            // The violation type derives from pqxx::failure, so it has to be caught before it, or
            // callers could not tell a broken constraint from other database errors.
            throw ConstraintError(e.what());
        } catch (const pqxx::broken_connection& e) {
            throw DbError(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const pqxx::failure& e) {
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }

    void ExecScript(const std::string& sql) override {
        try {
            if (tx_) {
                // Sent without parameters, so one string may hold several statements, as the
                // migration scripts do.
                tx_->exec(sql);
            } else {
                pqxx::nontransaction ntx(*conn_);
                ntx.exec(sql);
            }
        } catch (const pqxx::failure& e) {
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }

    void Prepare(const Statement& st) override {
        try {
            // PostgreSQL keeps prepared statements per session, so the name becomes known on this
            // connection only.
            conn_->prepare(st.name, st.sql);
        } catch (const pqxx::failure& e) {
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }

    // The flag has no effect here: every transaction starts as a plain pqxx::work at the default
    // isolation level.
    void Begin(bool) override {
        try {
            tx_.emplace(*conn_);
        } catch (const pqxx::failure& e) {
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }
    // Does nothing without an open transaction. tx_ is cleared on the failure paths as well, so
    // the connection can begin another transaction afterwards.
    void Commit() override {
        try {
            if (tx_) tx_->commit();
            tx_.reset();
        } catch (const pqxx::integrity_constraint_violation& e) {
            tx_.reset();
            throw ConstraintError(e.what());
        } catch (const pqxx::failure& e) {
            tx_.reset();
            throw DbError(std::string("PostgreSQL: ") + e.what());
        }
    }
    void Rollback() override {
        if (tx_) {
            try {
                // An abort can fail when the connection is already lost. The error is dropped
                // because the server discards uncommitted work anyway, and the caller usually has
                // an earlier error to report.
                tx_->abort();
            } catch (...) {
            }
            tx_.reset();
        }
    }

    std::string DecodeBlob(const std::string& column) const override {
        // rfind with position 0 tests only the start of the text. Anything without the \x prefix,
        // or with digits FromHex rejects, ends in the DbError below.
        if (column.rfind("\\x", 0) == 0) {
            if (auto raw = FromHex(std::string_view(column).substr(2))) return *raw;
        }
        throw DbError("bytea column is not in hex form");
    }

    // Looks at the connection's known state without asking the server, so a link that has just
    // dropped can still count as healthy until a statement fails.
    bool Healthy() override { return conn_ && conn_->is_open(); }

private:
    std::optional<pqxx::connection> conn_;
    // Declared after conn_ so that it is also destroyed before it.
    std::optional<pqxx::work> tx_;
};

// Holds only the address. Nothing connects until Open, so a wrong address shows up there as a
// DbError and not in MakePostgresDatabase.
class PgDatabase final : public Database {
public:
    explicit PgDatabase(std::string url) : url_(std::move(url)) {}
    Dialect dialect() const override { return Dialect::Postgres; }
    std::unique_ptr<Connection> Open(const std::vector<Statement>& statements) override {
        return std::make_unique<PgConnection>(url_, statements);
    }

private:
    std::string url_;
};

}  // namespace

std::unique_ptr<Database> MakePostgresDatabase(const std::string& url) {
    return std::make_unique<PgDatabase>(url);
}

}  // namespace rv::server
