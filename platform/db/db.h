#pragma once
// Access to the company database (Firebird 3) for both programs.
//
// Text is UTF-8 inside the program; with the client character set ISO8859_1 the layer converts it to
// Latin-1 on the way in (a character outside Latin-1 becomes '?') and back to UTF-8 on the way out.
// Several transactions share one attachment (main work, queue and log, metadata reads).
// Nothing here is thread-safe: one connection and its transactions and queries belong to one thread.
//
// Lifetimes: objects may go in any order. A Connection that disconnects (or is destroyed) rolls back
// its active transactions first; a Transaction that ends closes the cursors of its queries; a Query
// whose Transaction is gone, or whose connection is closed, throws Error when used.
//
// Prepared statements are kept by the connection, keyed by the SQL text as given, and reused by any
// Query on any of its transactions, across commits. A statement belongs to one Query at a time (so two
// open cursors never share one) and goes back to the cache when the Query moves to other SQL or ends.
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/connection_spec.h"

namespace sorvex::db {

// ---------------------------------------------------------------------------------------------
// Errors

// Every failure of this layer. what() is the server's full status vector interpreted, one line per
// entry; after a lost connection it contains "Connection lost to database".
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, int sqlCode = 0, std::vector<long> gdsCodes = {});

    int sqlCode() const { return sqlCode_; }
    // First error code of the status vector (isc_...), 0 for errors raised by the layer itself.
    long gdsCode() const { return gdsCodes_.empty() ? 0 : gdsCodes_.front(); }
    const std::vector<long>& gdsCodes() const { return gdsCodes_; }
    bool hasGdsCode(long code) const;
    bool connectionLost() const;
    // A row, or a record version, held by another transaction still open (NO WAIT, or the lock
    // time-out ran out).
    bool lockConflict() const;

private:
    int sqlCode_;
    std::vector<long> gdsCodes_;
};

// ---------------------------------------------------------------------------------------------
// Exact decimals: a scaled 64-bit integer, value = units / 10^scale, scale 0..18.
// NUMERIC(18,6), (18,5), (15,2) columns read and write exactly.

enum class Rounding {
    HalfEven,  // banker's rounding: 2.5 -> 2, 3.5 -> 4
    HalfUp,    // half away from zero: 2.5 -> 3, -2.5 -> -3
    Truncate,  // toward zero
};

class Decimal {
public:
    constexpr Decimal() = default;
    constexpr Decimal(int64_t units, int scale) : units_(units), scale_(scale) {}

    static Decimal fromInt(int64_t value) { return Decimal(value, 0); }
    // The shortest text of the double, rounded half-even to `scale` decimals. For values that come
    // as floating point from outside (JSON numbers); never for arithmetic.
    static Decimal fromDouble(double value, int scale);
    // "123.45", "-0.5", "+7", "12." ; throws std::invalid_argument on anything else.
    static Decimal parse(std::string_view text);
    static std::optional<Decimal> tryParse(std::string_view text);

    int64_t units() const { return units_; }
    int scale() const { return scale_; }

    // Plain decimal text with exactly scale() decimals: "123.45", "-0.50", "7".
    std::string toString() const;
    double toDouble() const;  // display only
    // Whole part, rounded as asked.
    int64_t toInt(Rounding mode = Rounding::HalfEven) const;

    // Result has exactly `decimals` decimals (0..18); more decimals than now are added exactly.
    Decimal round(int decimals, Rounding mode) const;
    Decimal roundHalfEven(int decimals) const { return round(decimals, Rounding::HalfEven); }
    Decimal roundHalfUp(int decimals) const { return round(decimals, Rounding::HalfUp); }
    // Same value with another scale; throws std::overflow_error when it does not fit, and
    // std::invalid_argument when digits would be lost (use round() for that).
    Decimal rescale(int scale) const;

    // Arithmetic is exact; a result that does not fit in 64 bits throws std::overflow_error.
    // A product whose scale would pass 18 is rounded half-even to scale 18.
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    // this / divisor with `scale` decimals, rounded as asked; division by zero throws std::domain_error.
    Decimal divide(const Decimal& divisor, int scale, Rounding mode = Rounding::HalfEven) const;

    bool isZero() const { return units_ == 0; }
    bool isNegative() const { return units_ < 0; }
    Decimal abs() const { return units_ < 0 ? -*this : *this; }

    // By value: 1.5 == 1.50.
    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

private:
    int64_t units_ = 0;
    int scale_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Date and time without time zone (the server's local time, as the company databases keep it).

struct Timestamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction10k = 0;  // ten-thousandths of a second, 0..9999

    static Timestamp date(int year, int month, int day) { return {year, month, day, 0, 0, 0, 0}; }
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS[.ffff]" ('T' also separates);
    // std::nullopt when it is not a valid date/time.
    static std::optional<Timestamp> parse(std::string_view text);

    // "YYYY-MM-DD HH:MM:SS" (the fraction is not shown).
    std::string toString() const;
    std::string dateString() const;  // "YYYY-MM-DD"
    std::string timeString() const;  // "HH:MM:SS"
    bool isValid() const;

    Timestamp addDays(int64_t days) const;
    Timestamp addMinutes(int64_t minutes) const;
    Timestamp addSeconds(int64_t seconds) const;
    Timestamp dateOnly() const { return date(year, month, day); }
    // Seconds since 1970-01-01 00:00:00 of the same clock (no zone), and back; the fraction is dropped.
    int64_t toSeconds() const;
    static Timestamp fromSeconds(int64_t seconds);

    auto operator<=>(const Timestamp&) const = default;
    bool operator==(const Timestamp&) const = default;
};

// A value for a parameter. std::monostate is NULL.
using Value = std::variant<std::monostate, std::string, int64_t, double, bool, Decimal, Timestamp>;

// ---------------------------------------------------------------------------------------------
// Connection

namespace detail {
struct Core;
struct Prepared;
struct ScriptAccess;
}  // namespace detail

class Transaction;
class Query;

struct CreateOptions {
    // Off only for throw-away files (tests): commits then skip the disk flush.
    bool forcedWrites = true;
};

// How long an attach (or a create, or reconnect()) may take before it is given up. It bounds what the
// network can do to a caller: a server that accepts and never answers, a host that drops the attempt
// (whose connect the system would retry for about 2 minutes), a plain path that the client sends on to
// its loopback server because the file is not there.
inline constexpr std::chrono::seconds kPlazoConexion{10};

class Connection {
public:
    // Attaches to params.database: "host:path" through a server, a plain path through the embedded engine.
    // The attach runs on a thread of its own and is given up after kPlazoConexion (throws Error, as a
    // refused attach does). `mientras`, when given, is called on the calling thread about every 50 ms
    // while the attach works: a window keeps its events turning there; it must not use this connection.
    static std::unique_ptr<Connection> attach(const ConnectionSpec& params, const std::function<void()>& mientras = {});
    // Creates a new database file (dialect 3, DEFAULT CHARACTER SET ISO8859_1) and stays attached;
    // bounded as attach() is.
    static std::unique_ptr<Connection> create(const ConnectionSpec& params, const CreateOptions& options = {});

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Rolls back every transaction still active on this attachment, then detaches. Safe to repeat.
    void disconnect();
    // Attached, and the attachment not lost.
    bool connected() const;
    const ConnectionSpec& params() const;

    // The error of the first call that found the attachment gone (Error::connectionLost(): the network
    // or the server went away, the database or the attachment was shut down). From then on the
    // attachment is dead: connected() is false and every call throws this error, until reconnect().
    const std::optional<Error>& lostError() const;
    // Drops whatever is left of the attachment, as disconnect() does, and attaches again with the same
    // parameters. Transactions and queries made on this Connection stay usable on the new attachment:
    // a transaction is started again, a query is prepared again. A failed attempt throws and leaves
    // the connection closed; it may be tried again. Bounded, and `mientras` called, as in attach().
    void reconnect(const std::function<void()>& mientras = {});

    // reconnect() away from the calling thread, for a caller that must keep answering (a window): drops
    // what is left of the attachment and starts attaching on a thread of its own, with the client's
    // connect time-out at `limit` (it bounds a server that accepts and never answers). A host that
    // drops the attempt holds the client's connect longer (the system's TCP retries, about 2 min); the
    // attempt ends at `limit` all the same, and an attachment its thread makes after that is detached
    // there, never used. Nothing when an attempt is working already.
    void startReconnect(std::chrono::seconds limit);
    // Waits up to `wait` for the attempt: true once it attached (usable as after reconnect()); false
    // while it still works within its limit. Throws its error when it failed or ran out of time; the
    // connection stays closed and another attempt may start.
    bool finishReconnect(std::chrono::milliseconds wait);
    bool reconnecting() const;
    // Attempt threads still inside the client library, given up on or not: a program that ends
    // meanwhile must not unload the library under them.
    static int attemptsInFlight();

    // Drops the prepared statements not in use: an idle statement keeps its tables in use for DROP.
    // executeImmediate() and the script runner do it before schema changes.
    void releaseIdleStatements();

    // Called with the SQL text (as given to the Query) of every statement this attachment is about to
    // run through Query::execute: tests and benchmarks count with it the statements a routine sends.
    // An empty function stops it.
    void setStatementObserver(std::function<void(const std::string& sql)> observer);

private:
    explicit Connection(std::shared_ptr<detail::Core> core);
    static std::unique_ptr<Connection> open(const ConnectionSpec& params, bool create, const CreateOptions& options,
                                            const std::function<void()>& mientras);
    // Waits for the attempt started on this connection until it attached; throws as finishReconnect().
    void waitAttempt(const std::function<void()>& mientras);
    std::shared_ptr<detail::Core> core_;
    friend class Transaction;
};

// ---------------------------------------------------------------------------------------------
// Transactions

enum class Isolation {
    ReadCommitted,  // READ COMMITTED RECORD_VERSION: sees other commits, reads do not wait
    Snapshot,       // sees the database as it was at start
    // READ COMMITTED NO RECORD_VERSION: a read of a row that a transaction still open has changed
    // (or inserted, or deleted) waits for that transaction, and with NO WAIT fails at once with an
    // Error whose lockConflict() is true. For telling "changed, not yet committed" from "unchanged".
    ReadCommittedLatest,
};

struct TxOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    int lockTimeoutSeconds = 5;  // 0 = NO WAIT; negative = wait without limit (never in a window)

    // For reading the schema while other work goes on: a read-only snapshot.
    static TxOptions metadataSnapshot() { return {Isolation::Snapshot, true, 5}; }
};

class Transaction {
public:
    // Not started: call start().
    explicit Transaction(Connection& connection, TxOptions options = {});
    ~Transaction();  // rolls back when active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();  // throws if already active
    void commit();
    // On a lost attachment the handle is dropped without throwing: the server ended the transaction.
    void rollback();
    bool isActive() const;
    const TxOptions& options() const { return options_; }

    // Identifiers from fixed lists in the code only (checked: letters, digits, '_', '$').
    void savepoint(std::string_view name);
    void rollbackToSavepoint(std::string_view name);
    void releaseSavepoint(std::string_view name);

    // Runs the text as given (DDL, PSQL with :VAR, SAVEPOINT ...): no parameters, no rewriting.
    // Like all text, it is UTF-8 and goes to the server in the client character set.
    // CREATE/ALTER/DROP/RECREATE first drop the connection's idle prepared statements.
    void executeImmediate(std::string_view sql);

    // The Connection it was made on (valid while that object lives).
    Connection& connection() { return *connection_; }

private:
    friend class Query;
    friend struct detail::ScriptAccess;
    friend class Field;
    friend struct detail::Core;
    void ensureActive() const;
    void closeQueries();
    void abandon();  // the attachment went away

    std::shared_ptr<detail::Core> core_;
    Connection* connection_;
    TxOptions options_;
    void* handle_ = nullptr;  // Firebird::ITransaction*
    std::vector<Query*> queries_;
};

// The server's clock: SELECT LOCALTIMESTAMP FROM RDB$DATABASE.
Timestamp serverNow(Transaction& tr);

// ---------------------------------------------------------------------------------------------
// Queries

class Field;

class Query {
public:
    explicit Query(Transaction& tr, std::string sql = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQL with :NAME parameters. They are rewritten to '?' outside string literals, quoted identifiers
    // and comments; a name may repeat and binds every place; names are matched without regard to case.
    // Parameter values are kept when the text does not change.
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }

    void setParam(std::string_view name, std::string_view value);
    void setParam(std::string_view name, const char* value);
    void setParam(std::string_view name, const std::string& value);
    void setParam(std::string_view name, int value);
    void setParam(std::string_view name, long value);
    void setParam(std::string_view name, long long value);
    void setParam(std::string_view name, unsigned value);
    void setParam(std::string_view name, unsigned long value);       // above INT64_MAX throws Error
    void setParam(std::string_view name, unsigned long long value);  // above INT64_MAX throws Error
    void setParam(std::string_view name, double value);
    void setParam(std::string_view name, bool value);
    void setParam(std::string_view name, const Decimal& value);
    void setParam(std::string_view name, const Timestamp& value);
    void setParam(std::string_view name, const Value& value);
    void setNull(std::string_view name);
    bool hasParam(std::string_view name) const;
    void clearParams();  // every parameter back to NULL

    // Runs the statement. SELECT and selectable procedures open a cursor: call next() for each row.
    // EXECUTE PROCEDURE and INSERT/UPDATE ... RETURNING: the output row is readable right away
    // (and next() returns true once, then false, so a while(next()) loop reads it too).
    void execute();
    // Moves to the next row; false at the end (the cursor is then closed).
    bool next();
    // Rows changed by the last INSERT/UPDATE/DELETE.
    int64_t rowsAffected() const;
    // The optimiser's plan for the statement, as isql's SET PLAN shows it ("PLAN (T INDEX (T_IDX1))"):
    // the statement is prepared in the transaction, not run. Empty for statements without a plan.
    std::string plan();
    void close();  // closes an open cursor; execute() and the destructor do it too

    Field field(std::string_view name) const;  // by name or alias, any case
    Field field(int index) const;              // 0-based
    bool hasField(std::string_view name) const;
    int fieldCount() const;
    std::string fieldName(int index) const;

private:
    friend class Field;
    friend class Transaction;
    friend struct detail::ScriptAccess;
    void setValue(std::string_view name, Value value);
    void prepare();
    void prepareForUse();
    void releaseStatement();
    void transactionEnding();
    void requireRow() const;
    int fieldIndex(std::string_view name) const;

    Transaction* tr_;
    std::shared_ptr<detail::Core> core_;
    std::string sql_;
    bool rawSql_ = false;  // positional '?' only (script runner), no cache
    std::unique_ptr<detail::Prepared> prepared_;
    std::vector<Value> values_;       // one per distinct name (or per '?' in raw mode)
    std::vector<bool> rawText_;       // value is bytes in the connection character set already
    void* cursor_ = nullptr;          // Firebird::IResultSet*
    enum class RowState { None, Row, SingletonUnread, End } rowState_ = RowState::None;
    int64_t affected_ = 0;
};

// A column of the current row. NULL reads as "", 0, zero Decimal, zero Timestamp; ask isNull() first
// where it matters. Text that is not a number/date for asInt/asDecimal/asTimestamp throws Error.
class Field {
public:
    bool isNull() const;
    // CHAR trimmed of its pad, Latin-1 converted to UTF-8, text blobs read whole; numbers exact
    // ("123.450000" for NUMERIC(18,6)), dates "YYYY-MM-DD HH:MM:SS", booleans "true"/"false".
    std::string asString() const;
    int64_t asInt() const;  // scaled numbers rounded half-even
    Decimal asDecimal() const;
    Timestamp asTimestamp() const;
    double asDouble() const;
    bool asBool() const;  // BOOLEAN; numbers: not zero; text: "S"/"T"/"1"/"true"
    std::string name() const;

private:
    friend class Query;
    Field(const Query* q, int index) : q_(q), index_(index) {}
    const Query* q_;
    int index_;
};

// Named parameters bound by the two helpers below.
using Parametros = std::vector<std::pair<std::string, Value>>;
// The first column of the first row of `sql`, its parameters bound, as a whole number; 0 when there
// is no row (a NULL reads as 0, as Field::asInt does).
int64_t primerEntero(Transaction& tr, const std::string& sql, const Parametros& parametros = {});
// Runs `sql` with its parameters bound.
void ejecuta(Transaction& tr, const std::string& sql, const Parametros& parametros = {});

}  // namespace sorvex::db
