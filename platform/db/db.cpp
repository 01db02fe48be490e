// Connection, transactions and queries over Firebird's OO interface.
#include "platform/db/db.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/db/db_internal.h"
#include "platform/db/sql_text.h"
#include "platform/text/latin1.h"

namespace sorvex::db {

using namespace Firebird;

namespace {

// Thrown by requireAttachment when there is no attachment. finishReconnect also throws it when an
// attempt ended with neither an attachment nor an error.
const char* const kClosed = "La conexión a la base de datos está cerrada";

// Firebird status codes that mean the attachment is gone. connectionLost answers true if any one
// of them appears anywhere in an error's code list.
const long kLostCodes[] = {
    isc_network_error, isc_net_read_err,  isc_net_write_err, isc_lost_db_connection, isc_att_shutdown,
    isc_shutdown,      isc_conn_lost,     isc_bad_db_handle, isc_net_server_shutdown,
};

// Put in front of every lost-connection message that lacks it, so logs and callers see one wording
// whatever code the server reported.
const char* const kLostText = "Connection lost to database";

}  // namespace

// ------------------------------------------------------------------------------------ Error

Error::Error(const std::string& message, int sqlCode, std::vector<long> gdsCodes)
    : std::runtime_error(message), sqlCode_(sqlCode), gdsCodes_(std::move(gdsCodes)) {}

// Searches every code of the status vector, not only the first. Wrapped errors carry the
// interesting code further down.
bool Error::hasGdsCode(long code) const {
    return std::find(gdsCodes_.begin(), gdsCodes_.end(), code) != gdsCodes_.end();
}

bool Error::connectionLost() const {
    for (long c : kLostCodes)
        if (hasGdsCode(c)) return true;
    return false;
}

// Covers all four codes a concurrent writer can cause: lock conflict, deadlock, update conflict
// and lock timeout.
bool Error::lockConflict() const {
    return hasGdsCode(isc_lock_conflict) || hasGdsCode(isc_deadlock) || hasGdsCode(isc_update_conflict) ||
           hasGdsCode(isc_lock_timeout);
}

namespace detail {

// A function-local static: the master interface is fetched once, on first use, and its
// initialization is thread-safe.
IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

// Collects each isc_arg_gds code and then builds the text line by line with fb_interpret. `latin1`
// says whether the server's text must be converted to UTF-8.
Error errorFromStatus(IStatus* status, bool latin1) {
    const intptr_t* errors = status->getErrors();
    std::vector<long> codes;
    // Each status entry is a type tag followed by one argument. isc_arg_cstring is the exception:
    // it carries a length and a pointer, so the walk skips three words.
    for (const intptr_t* p = errors; *p != isc_arg_end;) {
        intptr_t type = p[0];
        if (type == isc_arg_gds) codes.push_back(static_cast<long>(p[1]));
        p += (type == isc_arg_cstring) ? 3 : 2;
    }
    std::string message;
    const ISC_STATUS* pv = errors;
    char buf[2048];
    // fb_interpret advances `pv` through the vector and fills `buf` with one line per call. It
    // returns zero when the vector is exhausted.
    while (fb_interpret(buf, sizeof buf, &pv) > 0) {
        if (!message.empty()) message += '\n';
        // Each piece is one line of the server's message; a line break inside one comes from a value it
        // quotes (a duplicate key's value, say, which may have come from a store) and must not start a
        // line of its own where the message is logged.
        for (char* c = buf; *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = ' ';
        message += buf;
    }
    // The conversion comes after the blanking, which only touches bytes below 0x20 and 0x7F.
    // Latin-1 letters pass through unchanged and are then converted.
    if (latin1) message = text::latin1ToUtf8(message);
    int sqlCode = static_cast<int>(isc_sqlcode(errors));
    // An Error built only to ask connectionLost about the codes before the final message is known.
    Error probe("", sqlCode, codes);
    // For example, a network-error code with the message "Error writing data" becomes "Connection
    // lost to database\nError writing data". A message that already contains the phrase is left as
    // it is.
    if (probe.connectionLost() && message.find(kLostText) == std::string::npos)
        message = std::string(kLostText) + (message.empty() ? "" : "\n" + message);
    return Error(message, sqlCode, std::move(codes));
}

// A status wrapper reused for every call on one attachment (one thread).
StatusHolder::StatusHolder() : raw(master()->getStatus()), wrapper(raw) {}
// The status comes from master()->getStatus() and is owned here, so it is disposed rather than
// released.
StatusHolder::~StatusHolder() {
    raw->dispose();
}

// ------------------------------------------------------------------------------------ Prepared

struct OutField {
    // The column's alias, or its field name when the alias is empty. fieldIndex compares against
    // it without case.
    std::string name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    // Byte offsets of the value and of its 2-byte null indicator inside the output buffer, taken
    // from the server's metadata.
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// One parameter's type description. Defaulted equality compares all five members, so a change in
// any of them forces execute to rebuild the input layout.
struct InSlot {
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charset = 0;
    bool operator==(const InSlot&) const = default;
};

// A statement with its metadata and message buffers. It is keyed in Core's idle cache by the
// caller's text, and it is owned either by that cache or by exactly one Query.
struct Prepared {
    std::string key;   // the SQL as the caller gave it
    std::string text;  // as sent: parameters as '?'
    std::vector<std::string> names;  // distinct parameter names
    std::vector<int> slotParam;      // for each '?', its index in names
    // The Core epoch current at prepare time. It stays 0 until then. A mismatch means the
    // statement belongs to an earlier attachment, so it is neither reused nor cached.
    uint64_t epoch = 0;

    IStatement* stmt = nullptr;
    bool hasCursor = false;
    // The parameter types the server described. They are the starting point of each execute's
    // declaration, and null values keep them.
    std::vector<InSlot> serverIn;
    IMessageMetadata* serverInMeta = nullptr;
    // The declaration that `inMeta` was built from. Each execute compares its new declaration with
    // it to decide whether to rebuild.
    std::vector<InSlot> declared;
    IMessageMetadata* inMeta = nullptr;
    std::vector<unsigned> inOffset, inNullOffset;
    // Stored as 64-bit words so the message starts on an 8-byte boundary. Sizing it to len/8+1
    // words always gives at least len bytes.
    std::vector<uint64_t> inBuf;  // 8-byte aligned
    IMessageMetadata* outMeta = nullptr;
    std::vector<OutField> out;
    std::vector<uint64_t> outBuf;
    // Kept across executes so building the declaration allocates nothing once the sizes are
    // reached.
    std::vector<InSlot> scratchDecl;  // reused by every execute
    std::vector<std::string> scratchTexts;

    unsigned char* in() { return reinterpret_cast<unsigned char*>(inBuf.data()); }
    const unsigned char* outData() const { return reinterpret_cast<const unsigned char*>(outBuf.data()); }
    unsigned char* outData() { return reinterpret_cast<unsigned char*>(outBuf.data()); }

    // Metadata is released before the statement.
    ~Prepared() {
        if (inMeta) inMeta->release();
        if (serverInMeta) serverInMeta->release();
        if (outMeta) outMeta->release();
        if (stmt) {
            // free() releases the server's statement too; on a lost attachment it fails and the
            // interface is only released.
            StatusHolder s;
            stmt->free(&s.wrapper);
            if (s.failed()) stmt->release();
        }
    }
};

// ------------------------------------------------------------------------------------ Core

// An attach working on a thread of its own (Connection::startReconnect). The thread fills it in; the
// connection's thread takes the attachment, or gives the attempt up, under the mutex.
struct PendingAttach {
    // Guards every member below except `deadline` and `limit`, which are set before the thread
    // starts and never change afterwards.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;  // the attachment, when one comes, is detached by the thread
    IAttachment* att = nullptr;
    std::optional<Error> error;
    // `deadline` is when finishReconnect gives up; `limit` is kept only for the timeout message.
    std::chrono::steady_clock::time_point deadline;
    std::chrono::seconds limit{0};

    // Gives the attempt up: an attachment made already is detached here, a later one by the thread.
    void abandon() {
        // The attachment is taken out under the lock, but the detach runs after the lock is
        // released. The detach talks to the server, and the attaching thread must be able to take
        // the lock to finish its handover.
        IAttachment* made = nullptr;
        {
            std::lock_guard lock(m);
            abandoned = true;
            std::swap(made, att);
        }
        if (made) {
            StatusHolder s;
            made->detach(&s.wrapper);
            if (s.failed()) made->release();
        }
    }
};

// Process-wide count of attach threads still running, abandoned ones included. It goes up before a
// thread starts and down as the thread's last step.
std::atomic<int> attachThreads{0};

// State shared by a Connection and its Transactions and Queries through shared_ptr. It holds the
// attachment, the reused status, the idle statement cache and any attach in progress.
struct Core {
    ConnectionSpec params;
    bool latin1 = true;
    IUtil* util = nullptr;
    IProvider* provider = nullptr;
    IAttachment* att = nullptr;
    // Once set, requireAttachment throws this error again on every use until a new attachment
    // replaces it.
    std::optional<Error> lost;  // the error that showed the attachment was gone; cleared by a new one
    StatusHolder status;
    // Starts at 1 and goes up with each disconnect. Statements stamped with an older value belong
    // to a previous attachment.
    uint64_t epoch = 1;
    // Transactions add and remove themselves here, so disconnect can roll each of them back before
    // detaching.
    std::vector<Transaction*> transactions;
    std::function<void(const std::string&)> observer;  // Connection::setStatementObserver
    std::shared_ptr<PendingAttach> pending;            // Connection::startReconnect

    // Prepared statements not in use, most recent first. A statement in use belongs to its Query
    // and comes back here when the Query moves on, so two queries never share a cursor.
    std::list<std::unique_ptr<Prepared>> idle;
    // A multimap because two Queries with the same text can each check in a statement. List
    // iterators stay valid while other entries are added or removed, so the index can point into
    // the list.
    std::unordered_multimap<std::string, std::list<std::unique_ptr<Prepared>>::iterator> idleIndex;
    // Beyond this count, checkin drops the least recently returned statement.
    static constexpr size_t kIdleLimit = 200;

    // The charset is compared after ASCII upper-casing, so "latin1" or "iso8859_1" in any case
    // turn on the UTF-8/Latin-1 conversion.
    explicit Core(ConnectionSpec s) : params(std::move(s)) {
        std::string cs;
        for (char c : params.charset) cs.push_back(upperAscii(c));
        latin1 = cs == "ISO8859_1" || cs == "LATIN1";
        util = master()->getUtilInterface();
        provider = master()->getDispatcher();
    }
    // The pending attach is abandoned first, so a thread that finishes later detaches its own
    // attachment instead of handing it to a destroyed Core.
    ~Core() {
        dropPending();
        disconnect();
        if (provider) provider->release();
    }

    // Clears the previous call's error, so each call's failure is reported on its own.
    CheckStatusWrapper* st() {
        status.wrapper.init();
        return &status.wrapper;
    }
    // The error of the call that just failed. One that says the attachment is gone marks it lost: the
    // server has ended it, so nothing more is sent on it.
    Error failure() {
        Error e = errorFromStatus(status.raw, latin1);
        if (att && !lost && e.connectionLost()) lost = e;
        return e;
    }
    void check() {
        if (status.failed()) throw failure();
    }
    // A lost attachment takes precedence over a closed one, so callers see the server's own
    // reason.
    void requireAttachment() const {
        if (lost) throw *lost;
        if (!att) throw Error(kClosed);
    }
    std::string toServer(std::string_view utf8) const {
        return latin1 ? text::utf8ToLatin1(utf8) : std::string(utf8);
    }
    std::string fromServer(std::string_view bytes) const {
        return latin1 ? text::latin1ToUtf8(bytes) : std::string(bytes);
    }

    // Takes one idle statement with exactly this text (byte-for-byte, no case folding) out of both
    // the list and the index. Returns null when there is none.
    std::unique_ptr<Prepared> checkout(const std::string& sql) {
        auto it = idleIndex.find(sql);
        if (it == idleIndex.end()) return nullptr;
        auto listIt = it->second;
        idleIndex.erase(it);
        std::unique_ptr<Prepared> p = std::move(*listIt);
        idle.erase(listIt);
        return p;
    }
    // Statements are dropped here when they were never prepared, when the Core has no attachment,
    // or when they come from an earlier epoch. For example, the 201st entry pushes the list's back
    // entry out; that entry's index slot is found among its key's entries by iterator comparison.
    void checkin(std::unique_ptr<Prepared> p) {
        if (!p || !p->stmt || !att || p->epoch != epoch) return;  // dropped
        std::string key = p->key;
        idle.push_front(std::move(p));
        idleIndex.emplace(std::move(key), idle.begin());
        if (idle.size() > kIdleLimit) {
            auto last = std::prev(idle.end());
            auto range = idleIndex.equal_range((*last)->key);
            for (auto i = range.first; i != range.second; ++i)
                if (i->second == last) {
                    idleIndex.erase(i);
                    break;
                }
            idle.erase(last);
        }
    }
    void dropPending() {
        if (pending) pending->abandon();
        pending.reset();
    }
    // Destroying each Prepared frees its server statement.
    void dropIdle() {
        idleIndex.clear();
        idle.clear();
    }

    // Rolls back every registered transaction, then frees the idle statements, then detaches.
    // Bumping the epoch makes statements still held by Queries re-prepare on the next attachment.
    void disconnect() {
        if (!att) return;
        auto open = transactions;
        for (Transaction* t : open) t->abandon();
        dropIdle();
        // The embedded engine's detach may re-attach its monitoring segment, and a retry there reads
        // errno without a failed call: a stale EINTR (a signal that interrupted the event loop's
        // poll) keeps it looping. Nothing before the detach failed here.
        errno = 0;
        // On failure the interface is only released. The Core then counts as closed either way.
        att->detach(st());
        if (status.failed()) att->release();
        att = nullptr;
        ++epoch;
    }
};

}  // namespace detail

using detail::attachThreads;
using detail::Core;
using detail::OutField;
using detail::PendingAttach;
using detail::Prepared;
using detail::StatusHolder;

namespace {

// Transactions keep their handle as void*, so the Firebird type stays inside this file.
ITransaction* tx(void* h) {
    return static_cast<ITransaction*>(h);
}

// The attachment's parameter block for core's database; `connectTimeout` (seconds, 0 for the
// client's default) bounds the wait for a server's first answer.
std::vector<unsigned char> buildDpb(Core* core, bool create, const CreateOptions& createOptions,
                                    int connectTimeout = 0) {
    // Each value goes in as a separate tagged item through the builder, so a user name or password
    // cannot add items of its own.
    const ConnectionSpec& params = core->params;
    IXpbBuilder* dpb = core->util->getXpbBuilder(core->st(), IXpbBuilder::DPB, nullptr, 0);
    core->check();
    struct Releaser {
        IXpbBuilder* b;
        ~Releaser() { b->dispose(); }
    } releaser{dpb};
    dpb->insertString(core->st(), isc_dpb_user_name, params.user.c_str());
    core->check();
    dpb->insertString(core->st(), isc_dpb_password, params.password.c_str());
    core->check();
    if (params.role && !params.role->empty()) {
        dpb->insertString(core->st(), isc_dpb_sql_role_name, params.role->c_str());
        core->check();
    }
    dpb->insertString(core->st(), isc_dpb_lc_ctype, params.charset.c_str());
    core->check();
    // SQL dialect 3 for the attachment. The prepare and execute calls below also pass 3.
    dpb->insertInt(core->st(), isc_dpb_sql_dialect, 3);
    core->check();
    // Zero leaves the client's own connect timeout in place.
    if (connectTimeout > 0) {
        dpb->insertInt(core->st(), isc_dpb_connect_timeout, connectTimeout);
        core->check();
    }
    // A new database gets dialect 3, ISO8859_1 as its default character set, and forced writes as
    // the options say.
    if (create) {
        dpb->insertInt(core->st(), isc_dpb_set_db_sql_dialect, 3);
        core->check();
        dpb->insertString(core->st(), isc_dpb_set_db_charset, "ISO8859_1");
        dpb->insertInt(core->st(), isc_dpb_force_write, createOptions.forcedWrites ? 1 : 0);
        core->check();
        core->check();
    }
    // The buffer is copied into the vector before the Releaser disposes of the builder on return.
    const unsigned len = dpb->getBufferLength(core->st());
    core->check();
    const unsigned char* buf = dpb->getBuffer(core->st());
    core->check();
    return std::vector<unsigned char>(buf, buf + len);
}

// The body of an attempt's thread: its own provider and status, nothing of the Core it is for.
void attachAway(std::shared_ptr<PendingAttach> pending, std::string database, std::vector<unsigned char> dpb,
                bool create, bool latin1) {
    // The thread takes its own dispatcher and status and releases them at the end, so it keeps
    // nothing the Core owns and the Core may be destroyed while it runs.
    IProvider* provider = detail::master()->getDispatcher();
    IAttachment* att = nullptr;
    std::optional<Error> error;
    try {
        StatusHolder s;
        const auto len = static_cast<unsigned>(dpb.size());
        att = create ? provider->createDatabase(&s.wrapper, database.c_str(), len, dpb.data())
                     : provider->attachDatabase(&s.wrapper, database.c_str(), len, dpb.data());
        if (s.failed()) {
            att = nullptr;
            error = detail::errorFromStatus(s.raw, latin1);
        }
    } catch (const std::exception& e) {  // nothing may leave a thread's body
        error = Error(e.what());
    }
    {
        std::lock_guard lock(pending->m);
        if (!pending->abandoned) {
            pending->att = att;
            pending->error = std::move(error);
            att = nullptr;
        }
        pending->done = true;
    }
    pending->cv.notify_all();
    if (att) {
        StatusHolder s;
        att->detach(&s.wrapper);
        if (s.failed()) att->release();
    }
    provider->release();
    // The count drops only after all cleanup, so attemptsInFlight reaching zero means no thread is
    // still talking to a server.
    --attachThreads;
}

// Starts core's attach (or create) on a thread of its own, given up at `limit`; core is not attached.
void startAttempt(Core* core, bool create, const CreateOptions& createOptions, std::chrono::seconds limit) {
    // The limit serves both as the waiting deadline and as the DPB connect timeout. For example,
    // 10 s gives a deadline of now plus 10 s and a connect timeout of 10.
    auto pending = std::make_shared<PendingAttach>();
    pending->limit = limit;
    pending->deadline = std::chrono::steady_clock::now() + limit;
    std::vector<unsigned char> dpb = buildDpb(core, create, createOptions, static_cast<int>(limit.count()));
    // Counted before the thread exists. If creating the thread throws, the count is restored and
    // the error propagates.
    ++attachThreads;
    try {
        std::thread(attachAway, pending, core->params.database, std::move(dpb), create, core->latin1).detach();
    } catch (...) {
        --attachThreads;
        throw;
    }
    // Stored only once the thread is running, so `pending` never names an attempt that has no
    // thread.
    core->pending = std::move(pending);
}

}  // namespace

// ------------------------------------------------------------------------------------ Connection

Connection::Connection(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Connection::~Connection() {
    disconnect();
}

// If waitAttempt throws, the unique_ptr destroys the new Connection, and with it the Core and any
// abandoned attempt.
std::unique_ptr<Connection> Connection::open(const ConnectionSpec& params, bool create, const CreateOptions& options,
                                             const std::function<void()>& mientras) {
    std::unique_ptr<Connection> c(new Connection(std::make_shared<Core>(params)));
    startAttempt(c->core_.get(), create, options, kPlazoConexion);
    c->waitAttempt(mientras);
    return c;
}

std::unique_ptr<Connection> Connection::attach(const ConnectionSpec& params, const std::function<void()>& mientras) {
    return open(params, false, {}, mientras);
}

std::unique_ptr<Connection> Connection::create(const ConnectionSpec& params, const CreateOptions& options) {
    return open(params, true, options, {});
}

// With a callback, it waits in 50 ms steps and calls `mientras` between them. Without one, it
// makes a single wait of the whole kPlazoConexion. finishReconnect throws on failure or at the
// deadline, and that ends the loop.
void Connection::waitAttempt(const std::function<void()>& mientras) {
    constexpr std::chrono::milliseconds kPaso{50};
    while (!finishReconnect(mientras ? kPaso : std::chrono::duration_cast<std::chrono::milliseconds>(kPlazoConexion)))
        if (mientras) mientras();
}

void Connection::disconnect() {
    core_->dropPending();
    core_->disconnect();
}

// An attachment marked lost counts as disconnected even though the handle is still held.
bool Connection::connected() const {
    return core_->att != nullptr && !core_->lost;
}

const std::optional<Error>& Connection::lostError() const {
    return core_->lost;
}

// Blocking form: any attempt in progress is given up and the current attachment is dropped before
// a fresh attach is started.
void Connection::reconnect(const std::function<void()>& mientras) {
    core_->dropPending();
    core_->disconnect();
    core_->lost.reset();
    startAttempt(core_.get(), false, {}, kPlazoConexion);
    waitAttempt(mientras);
}

// Does nothing while an attempt is already in progress. Otherwise it rolls back and detaches the
// current attachment before starting in the background.
void Connection::startReconnect(std::chrono::seconds limit) {
    if (core_->pending) return;
    core_->disconnect();
    core_->lost.reset();
    startAttempt(core_.get(), false, {}, limit);
}

// Returns false while the attempt is still running and the deadline has not passed. Returns true
// once an attachment is taken over. Throws when the attempt failed or its deadline passed.
bool Connection::finishReconnect(std::chrono::milliseconds wait) {
    const std::shared_ptr<PendingAttach> pending = core_->pending;
    if (!pending) return connected();
    std::unique_lock lock(pending->m);
    // Waits until the earlier of the two times. For example, with 3 s left before the deadline and
    // a 50 ms step, it waits at most 50 ms.
    const auto until = std::min(pending->deadline, std::chrono::steady_clock::now() + wait);
    pending->cv.wait_until(lock, until, [&] { return pending->done; });
    if (!pending->done) {
        if (std::chrono::steady_clock::now() < pending->deadline) return false;
        // The lock must go first: dropPending calls abandon, which locks the same non-recursive
        // mutex.
        lock.unlock();
        core_->dropPending();
        throw Error("El servidor de base de datos no respondió en " + std::to_string(pending->limit.count()) +
                    " s");
    }
    IAttachment* att = std::exchange(pending->att, nullptr);
    std::optional<Error> error = std::move(pending->error);
    lock.unlock();
    core_->pending.reset();
    // Reports the attempt's own error when it has one, and the closed-connection message
    // otherwise.
    if (!att) throw error ? *error : Error(kClosed);
    core_->att = att;
    core_->lost.reset();
    return true;
}

bool Connection::reconnecting() const {
    return core_->pending != nullptr;
}

// Counts the whole process, not this connection.
int Connection::attemptsInFlight() {
    return attachThreads.load();
}

const ConnectionSpec& Connection::params() const {
    return core_->params;
}

void Connection::releaseIdleStatements() {
    core_->dropIdle();
}

void Connection::setStatementObserver(std::function<void(const std::string& sql)> observer) {
    core_->observer = std::move(observer);
}

// ------------------------------------------------------------------------------------ Transaction

Transaction::Transaction(Connection& connection, TxOptions options)
    : core_(connection.core_), connection_(&connection), options_(options) {
    // Registering lets the Core's disconnect roll this transaction back before the attachment goes
    // away.
    core_->transactions.push_back(this);
}

// Queries that outlive their transaction get a null `tr_`, so they throw "no longer has a
// transaction" instead of using a destroyed object.
Transaction::~Transaction() {
    abandon();
    for (Query* q : queries_) q->tr_ = nullptr;
    auto& ts = core_->transactions;
    ts.erase(std::remove(ts.begin(), ts.end(), this), ts.end());
}

bool Transaction::isActive() const {
    return handle_ != nullptr;
}

void Transaction::ensureActive() const {
    core_->requireAttachment();
    if (!handle_) throw Error("La transacción no está activa");
}

// Builds the transaction parameter block from the options and starts the transaction on the
// current attachment. It throws if one is already active.
void Transaction::start() {
    core_->requireAttachment();
    if (handle_) throw Error("La transacción ya está activa");
    Core& c = *core_;
    IXpbBuilder* tpb = c.util->getXpbBuilder(c.st(), IXpbBuilder::TPB, nullptr, 0);
    c.check();
    struct Releaser {
        IXpbBuilder* b;
        ~Releaser() { b->dispose(); }
    } releaser{tpb};
    auto tag = [&](unsigned char t) {
        tpb->insertTag(c.st(), t);
        c.check();
    };
    // ReadCommitted reads the last committed version of a record; ReadCommittedLatest uses
    // no_rec_version instead; anything else gets a concurrency (snapshot) transaction.
    if (options_.isolation == Isolation::ReadCommitted) {
        tag(isc_tpb_read_committed);
        tag(isc_tpb_rec_version);
    } else if (options_.isolation == Isolation::ReadCommittedLatest) {
        tag(isc_tpb_read_committed);
        tag(isc_tpb_no_rec_version);
    } else {
        tag(isc_tpb_concurrency);
    }
    tag(options_.readOnly ? isc_tpb_read : isc_tpb_write);
    // A timeout of 0 means nowait. A negative value waits with no limit. A positive value waits
    // that many seconds.
    if (options_.lockTimeoutSeconds == 0) {
        tag(isc_tpb_nowait);
    } else {
        tag(isc_tpb_wait);
        if (options_.lockTimeoutSeconds > 0) {
            tpb->insertInt(c.st(), isc_tpb_lock_timeout, options_.lockTimeoutSeconds);
            c.check();
        }
    }
    const unsigned len = tpb->getBufferLength(c.st());
    c.check();
    const unsigned char* buf = tpb->getBuffer(c.st());
    c.check();
    ITransaction* t = c.att->startTransaction(c.st(), len, buf);
    c.check();
    handle_ = t;
}

void Transaction::closeQueries() {
    for (Query* q : queries_) q->transactionEnding();
}

// Open cursors are closed first, but their current rows stay readable.
void Transaction::commit() {
    ensureActive();
    closeQueries();
    tx(handle_)->commit(core_->st());
    core_->check();  // a failed commit leaves the transaction active: the caller rolls back
    handle_ = nullptr;
}

void Transaction::rollback() {
    // On an attachment that is gone the server has ended the transaction already: there is nothing to
    // undo, and a caller rolling back (a window closing, a new attachment about to be made) must get
    // past it, so the handle is dropped without a word.
    if (handle_ && (core_->lost || !core_->att)) {
        abandon();
        return;
    }
    // Past this point the attachment is live, so a rollback without a handle is an error.
    ensureActive();
    closeQueries();
    ITransaction* t = tx(handle_);
    // The handle is cleared before the call, so a failed rollback still leaves the transaction
    // inactive. A lost-connection failure is swallowed; any other is rethrown after the interface
    // is released.
    handle_ = nullptr;
    t->rollback(core_->st());
    if (core_->status.failed()) {
        Error e = core_->failure();
        t->release();
        if (!e.connectionLost()) throw e;
    }
}

// Never throws. A failed rollback only releases the interface. It is used by destructors and by
// disconnect.
void Transaction::abandon() {
    if (!handle_) return;
    closeQueries();
    ITransaction* t = tx(handle_);
    handle_ = nullptr;
    t->rollback(core_->st());
    if (core_->status.failed()) t->release();
}

namespace {

// Savepoint names are pasted into SQL text, so only identifiers pass. For example, "SP1" is
// accepted, while "" and "sp 1" throw.
void checkSavepointName(std::string_view name) {
    bool ok = !name.empty() && detail::isIdentStart(name[0]);
    for (char c : name) ok = ok && detail::isIdentChar(c);
    if (!ok) throw Error("Nombre de punto de guardado no válido: \"" + std::string(name) + "\"");
}

}  // namespace

void Transaction::savepoint(std::string_view name) {
    checkSavepointName(name);
    executeImmediate("SAVEPOINT " + std::string(name));
}

void Transaction::rollbackToSavepoint(std::string_view name) {
    checkSavepointName(name);
    executeImmediate("ROLLBACK TO SAVEPOINT " + std::string(name));
}

void Transaction::releaseSavepoint(std::string_view name) {
    checkSavepointName(name);
    executeImmediate("RELEASE SAVEPOINT " + std::string(name));
}

// Runs a statement once, without preparing it for reuse. Leading blanks are skipped and the first
// word is upper-cased, so "  alter table t" gives ALTER and empties the idle cache first.
void Transaction::executeImmediate(std::string_view sql) {
    ensureActive();
    // Idle prepared statements keep their tables in use (DROP TABLE fails with "object in use") and
    // would go on with the old columns after an ALTER: schema changes start with a clean cache.
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
    std::string word;
    while (i < sql.size() && detail::isIdentChar(sql[i])) word.push_back(detail::upperAscii(sql[i++]));
    if (word == "CREATE" || word == "ALTER" || word == "DROP" || word == "RECREATE") core_->dropIdle();
    std::string text = core_->toServer(sql);
    // Dialect 3, with no input or output message.
    core_->att->execute(core_->st(), tx(handle_), static_cast<unsigned>(text.size()), text.c_str(), 3, nullptr,
                        nullptr, nullptr, nullptr);
    core_->check();
}

// Reads the server's clock, not the client's. It takes one row from RDB$DATABASE.
Timestamp serverNow(Transaction& tr) {
    Query q(tr, "SELECT LOCALTIMESTAMP FROM RDB$DATABASE");
    q.execute();
    q.next();
    return q.field(0).asTimestamp();
}

// ------------------------------------------------------------------------------------ Query

Query::Query(Transaction& tr, std::string sql) : tr_(&tr), core_(tr.core_) {
    // An empty text leaves the Query without a statement until setSql is called.
    tr.queries_.push_back(this);
    if (!sql.empty()) setSql(std::move(sql));
}

Query::~Query() {
    close();
    releaseStatement();
    if (tr_) {
        auto& qs = tr_->queries_;
        qs.erase(std::remove(qs.begin(), qs.end(), this), qs.end());
    }
}

// Raw script statements are destroyed. The rest go back to the idle cache, where checkin may still
// drop them.
void Query::releaseStatement() {
    if (prepared_) {
        if (rawSql_)
            prepared_.reset();
        else
            core_->checkin(std::move(prepared_));
    }
    prepared_.reset();
}

void Query::setSql(std::string sql) {
    // The same text with a statement already held keeps the statement and the values set so far.
    if (prepared_ && !rawSql_ && sql == sql_) return;
    close();
    releaseStatement();
    rawSql_ = false;
    sql_ = std::move(sql);
    rowState_ = RowState::None;
    prepared_ = core_->checkout(sql_);
    if (!prepared_) {
        prepared_ = std::make_unique<Prepared>();
        prepared_->key = sql_;
        // Each named parameter becomes '?', and `slots` gets one name per occurrence. For example,
        // ":x ... :x ... :y" gives names [x, y] and slotParam [0, 0, 1], so both x placeholders
        // take the same value.
        std::vector<std::string> slots;
        prepared_->text = detail::rewriteNamedParams(sql_, slots);
        for (auto& s : slots) {
            auto it = std::find(prepared_->names.begin(), prepared_->names.end(), s);
            if (it == prepared_->names.end()) {
                prepared_->slotParam.push_back(static_cast<int>(prepared_->names.size()));
                prepared_->names.push_back(s);
            } else {
                prepared_->slotParam.push_back(static_cast<int>(it - prepared_->names.begin()));
            }
        }
    }
    // One value per distinct name, all null to begin with.
    values_.assign(prepared_->names.size(), Value{});
    rawText_.assign(prepared_->names.size(), false);
}

bool Query::hasParam(std::string_view name) const {
    if (!prepared_) return false;
    for (auto& n : prepared_->names)
        if (detail::equalsNoCase(n, name)) return true;
    return false;
}

// Matches names without case. An unknown name throws with at most 300 characters of the SQL.
void Query::setValue(std::string_view name, Value value) {
    if (prepared_) {
        for (size_t i = 0; i < prepared_->names.size(); ++i)
            if (detail::equalsNoCase(prepared_->names[i], name)) {
                values_[i] = std::move(value);
                rawText_[i] = false;
                return;
            }
    }
    throw Error("Parámetro desconocido :" + std::string(name) + " en la consulta: " + sql_.substr(0, 300));
}

void Query::setParam(std::string_view name, std::string_view value) { setValue(name, std::string(value)); }
// A null pointer binds SQL NULL.
void Query::setParam(std::string_view name, const char* value) {
    if (value)
        setValue(name, std::string(value));
    else
        setValue(name, Value{});
}
void Query::setParam(std::string_view name, const std::string& value) { setValue(name, value); }
void Query::setParam(std::string_view name, int value) { setValue(name, static_cast<int64_t>(value)); }
void Query::setParam(std::string_view name, long value) { setValue(name, static_cast<int64_t>(value)); }
void Query::setParam(std::string_view name, long long value) { setValue(name, static_cast<int64_t>(value)); }
void Query::setParam(std::string_view name, unsigned value) { setValue(name, static_cast<int64_t>(value)); }
void Query::setParam(std::string_view name, unsigned long value) {
    setParam(name, static_cast<unsigned long long>(value));
}
// Values above INT64_MAX throw instead of wrapping; for example, 2^63 is rejected.
void Query::setParam(std::string_view name, unsigned long long value) {
    if (value > static_cast<unsigned long long>(INT64_MAX))
        throw Error("Valor fuera de rango para el parámetro :" + std::string(name) + ": " + std::to_string(value));
    setValue(name, static_cast<int64_t>(value));
}
void Query::setParam(std::string_view name, double value) { setValue(name, value); }
void Query::setParam(std::string_view name, bool value) { setValue(name, value); }
void Query::setParam(std::string_view name, const Decimal& value) { setValue(name, value); }
void Query::setParam(std::string_view name, const Timestamp& value) { setValue(name, value); }
void Query::setParam(std::string_view name, const Value& value) { setValue(name, value); }
void Query::setNull(std::string_view name) { setValue(name, Value{}); }

// Nulls every value but keeps the statement, so the next execute can reuse its layout.
void Query::clearParams() {
    std::fill(values_.begin(), values_.end(), Value{});
    std::fill(rawText_.begin(), rawText_.end(), false);
}

// A row that was available becomes End, so next() returns false and field reads throw.
void Query::close() {
    if (cursor_) {
        IResultSet* rs = static_cast<IResultSet*>(cursor_);
        cursor_ = nullptr;
        rs->close(core_->st());
        if (core_->status.failed()) rs->release();
    }
    if (rowState_ == RowState::Row || rowState_ == RowState::SingletonUnread) rowState_ = RowState::End;
}

// Unlike close, the row state is left alone. After this, next() finds no cursor and reports End.
void Query::transactionEnding() {
    // The engine closes cursors at the end of a transaction; the current row stays readable.
    if (cursor_) {
        IResultSet* rs = static_cast<IResultSet*>(cursor_);
        cursor_ = nullptr;
        rs->close(core_->st());
        if (core_->status.failed()) rs->release();
    }
}

namespace {

unsigned fieldLength(IMessageMetadata* m, CheckStatusWrapper* st, unsigned i) {
    return m->getLength(st, i);
}

bool isTextType(unsigned t) {
    return t == SQL_TEXT || t == SQL_VARYING;
}

// Firebird's character set numbers for NONE and OCTETS.
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;

}  // namespace

// Prepares only when there is no statement yet. It records the server's parameter and column
// descriptions and sizes the output buffer. The count of '?' in the rewritten text must match the
// server's count, or it throws.
void Query::prepare() {
    Prepared& p = *prepared_;
    if (p.stmt) return;
    Core& c = *core_;
    std::string text = c.toServer(p.text);
    IStatement* stmt = c.att->prepare(c.st(), tx(tr_->handle_), static_cast<unsigned>(text.size()), text.c_str(), 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
    c.check();
    p.stmt = stmt;
    p.epoch = c.epoch;
    p.hasCursor = (stmt->getFlags(c.st()) & IStatement::FLAG_HAS_CURSOR) != 0;
    c.check();

    p.serverInMeta = stmt->getInputMetadata(c.st());
    c.check();
    const unsigned inCount = p.serverInMeta->getCount(c.st());
    c.check();
    if (inCount != p.slotParam.size()) {
        throw Error("La sentencia tiene " + std::to_string(inCount) + " parámetros y el texto da " +
                    std::to_string(p.slotParam.size()) + ": " + sql_.substr(0, 300));
    }
    p.serverIn.resize(inCount);
    for (unsigned i = 0; i < inCount; ++i) {
        auto& s = p.serverIn[i];
        s.type = p.serverInMeta->getType(c.st(), i);
        s.subType = p.serverInMeta->getSubType(c.st(), i);
        s.length = fieldLength(p.serverInMeta, c.st(), i);
        s.scale = p.serverInMeta->getScale(c.st(), i);
        s.charset = p.serverInMeta->getCharSet(c.st(), i);
        c.check();
    }

    p.outMeta = stmt->getOutputMetadata(c.st());
    c.check();
    const unsigned outCount = p.outMeta->getCount(c.st());
    c.check();
    p.out.resize(outCount);
    for (unsigned i = 0; i < outCount; ++i) {
        auto& f = p.out[i];
        const char* alias = p.outMeta->getAlias(c.st(), i);
        c.check();
        // Columns are found by alias, and by field name when the alias is empty.
        f.name = c.fromServer(alias ? alias : "");
        if (f.name.empty()) {
            const char* field = p.outMeta->getField(c.st(), i);
            c.check();
            f.name = c.fromServer(field ? field : "");
        }
        f.type = p.outMeta->getType(c.st(), i);
        f.subType = p.outMeta->getSubType(c.st(), i);
        f.scale = p.outMeta->getScale(c.st(), i);
        f.length = p.outMeta->getLength(c.st(), i);
        f.charset = p.outMeta->getCharSet(c.st(), i);
        f.offset = p.outMeta->getOffset(c.st(), i);
        f.nullOffset = p.outMeta->getNullOffset(c.st(), i);
        c.check();
    }
    const unsigned outLen = p.outMeta->getMessageLength(c.st());
    c.check();
    // Zeroed and 8-byte aligned, with at least outLen bytes.
    p.outBuf.assign(outLen / 8 + 1, 0);
}

namespace {

// memcpy avoids unaligned and type-punned access into the raw message buffers.
template <typename T>
void put(unsigned char* buf, unsigned offset, T v) {
    std::memcpy(buf + offset, &v, sizeof v);
}

template <typename T>
T get(const unsigned char* buf, unsigned offset) {
    T v;
    std::memcpy(&v, buf + offset, sizeof v);
    return v;
}

// Rounds the length up to a power of two from 32, capped at 32765, so text sent to non-text
// parameters changes the layout less often. For example, 20 gives 32 and 40 gives 64.
unsigned textBucket(size_t n) {
    unsigned b = 32;
    while (b < n) b *= 2;
    return std::min<unsigned>(b, 32765);
}

// Used for blob parameters. A double is written in its shortest round-trip form, and null gives an
// empty text.
std::string valueAsText(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const Decimal& d) const { return d.toString(); }
        std::string operator()(const Timestamp& t) const { return t.toString(); }
    };
    return std::visit(V{}, v);
}

}  // namespace

// A statement from an earlier attachment is replaced by an unprepared copy that keeps the text and
// the parameter mapping. The old one is destroyed, and its destructor only releases the interface
// if freeing it fails.
void Query::prepareForUse() {
    if (!tr_) throw Error("La consulta ya no tiene transacción");
    if (!prepared_) throw Error("La consulta no tiene texto SQL");
    tr_->ensureActive();
    if (prepared_->epoch != core_->epoch && prepared_->stmt) {
        // Prepared on an earlier attachment of this connection.
        auto fresh = std::make_unique<Prepared>();
        fresh->key = prepared_->key;
        fresh->text = prepared_->text;
        fresh->names = prepared_->names;
        fresh->slotParam = prepared_->slotParam;
        prepared_ = std::move(fresh);
    }
    prepare();
}

// Leading blanks and line breaks are stripped, so "\nPLAN (T NATURAL)" returns "PLAN (T NATURAL)".
std::string Query::plan() {
    prepareForUse();
    const char* text = prepared_->stmt->getPlan(core_->st(), false);
    core_->check();
    std::string out = text ? core_->fromServer(text) : std::string();
    const auto begin = out.find_first_not_of(" \r\n");
    return begin == std::string::npos ? std::string() : out.substr(begin);
}

// Binds the current values to the '?' slots and then either opens a cursor or executes with an
// optional singleton output. Any earlier cursor is closed, and the affected-row count is reset.
void Query::execute() {
    if (!tr_) throw Error("La consulta ya no tiene transacción");
    if (!prepared_) throw Error("La consulta no tiene texto SQL");
    tr_->ensureActive();
    close();
    rowState_ = RowState::None;
    affected_ = -1;
    Core& c = *core_;
    // The observer sees the caller's text before preparing, so it hears about executions whose
    // prepare then fails.
    if (c.observer) c.observer(sql_);
    prepareForUse();
    Prepared& p = *prepared_;
    ITransaction* t = tx(tr_->handle_);

    // Declare each '?' with the type of the value given, so the server converts (text into
    // NUMERIC, integers into text, ...). The layout is rebuilt only when a type or length changes.
    const size_t slots = p.serverIn.size();
    std::vector<detail::InSlot>& decl = p.scratchDecl;
    std::vector<std::string>& texts = p.scratchTexts;  // bytes for text and blob slots
    decl.resize(slots);
    texts.resize(slots);
    for (size_t i = 0; i < slots; ++i) {
        const auto& server = p.serverIn[i];
        const int param = p.slotParam[i];
        const Value& v = values_[param];
        auto& d = decl[i];
        // Starts from the server's description, so null values keep it unchanged.
        d = server;
        if (std::holds_alternative<std::monostate>(v)) continue;
        const bool raw = rawText_[param];
        // Text blobs (subtype 1) are converted to the server's charset unless the value is raw;
        // binary blobs are sent as given.
        if (server.type == SQL_BLOB) {
            const bool textBlob = server.subType == 1;
            std::string s = valueAsText(v);
            texts[i] = (textBlob && !raw) ? c.toServer(s) : std::move(s);
            continue;
        }
        if (auto* s = std::get_if<std::string>(&v)) {
            // OCTETS columns get the bytes unconverted.
            const bool octets = isTextType(server.type) && server.charset == kCharsetOctets;
            texts[i] = (raw || octets) ? *s : c.toServer(*s);
            if (texts[i].size() > 32765)
                throw Error("Texto demasiado largo (" + std::to_string(texts[i].size()) + " bytes) para el parámetro :" +
                            (rawSql_ ? std::to_string(i + 1) : p.names[param]));
            d.type = SQL_VARYING;
            d.subType = 0;
            d.scale = 0;
            // A text column's own length keeps the layout stable; a longer value is declared with its
            // real length so the server's truncation message gives the true figure.
            d.length = isTextType(server.type) ? std::max<unsigned>(server.length, static_cast<unsigned>(texts[i].size()))
                                               : textBucket(texts[i].size());
            // A declared length of zero is raised to 1.
            if (d.length == 0) d.length = 1;
            d.charset = isTextType(server.type) ? server.charset : kCharsetNone;
        } else if (auto* n = std::get_if<int64_t>(&v)) {
            (void)n;
            d = {SQL_INT64, 0, 8, 0, 0};
        } else if (std::holds_alternative<double>(v)) {
            d = {SQL_DOUBLE, 0, 8, 0, 0};
        } else if (std::holds_alternative<bool>(v)) {
            d = {SQL_BOOLEAN, 0, 1, 0, 0};
        } else if (auto* dec = std::get_if<Decimal>(&v)) {
            // A Decimal goes as a scaled INT64. For example, 12.34 with scale 2 is declared with
            // scale -2 and units 1234.
            d = {SQL_INT64, 0, 8, -dec->scale(), 0};
        } else if (std::holds_alternative<Timestamp>(v)) {
            d = {SQL_TIMESTAMP, 0, 8, 0, 0};
        }
    }
    // Rebuilt on the first execute, and again whenever the declaration differs from the previous
    // one.
    if (!p.inMeta || decl != p.declared) {
        IMetadataBuilder* b = p.serverInMeta->getBuilder(c.st());
        c.check();
        struct Releaser {
            IMetadataBuilder* b;
            ~Releaser() { b->release(); }
        } releaser{b};
        for (unsigned i = 0; i < slots; ++i) {
            const auto& d = decl[i];
            // In Firebird's type numbering the low bit marks a nullable slot; without it the null
            // indicator would be ignored.
            b->setType(c.st(), i, d.type | 1);
            c.check();
            b->setSubType(c.st(), i, d.subType);
            c.check();
            b->setLength(c.st(), i, d.length);
            c.check();
            b->setScale(c.st(), i, d.scale);
            c.check();
            b->setCharSet(c.st(), i, d.charset);
            c.check();
        }
        IMessageMetadata* meta = b->getMetadata(c.st());
        c.check();
        if (p.inMeta) p.inMeta->release();
        p.inMeta = meta;
        p.declared = decl;
        p.inOffset.resize(slots);
        p.inNullOffset.resize(slots);
        for (unsigned i = 0; i < slots; ++i) {
            p.inOffset[i] = meta->getOffset(c.st(), i);
            p.inNullOffset[i] = meta->getNullOffset(c.st(), i);
            c.check();
        }
        const unsigned len = meta->getMessageLength(c.st());
        c.check();
        // Resized only on rebuild. Every slot's null indicator is written below on each execute.
        p.inBuf.assign(len / 8 + 1, 0);
    }

    unsigned char* buf = p.in();
    for (size_t i = 0; i < slots; ++i) {
        const Value& v = values_[p.slotParam[i]];
        const unsigned off = p.inOffset[i];
        const bool isNull = std::holds_alternative<std::monostate>(v);
        // -1 marks null and 0 marks a value.
        put<short>(buf, p.inNullOffset[i], isNull ? -1 : 0);
        if (isNull) continue;
        const auto& d = p.declared[i];
        switch (d.type) {
            case SQL_BLOB: {
                ISC_QUAD id{};
                // The blob is created in this transaction and written in segments of at most 32768
                // bytes. Only its id goes into the message.
                IBlob* blob = c.att->createBlob(c.st(), t, &id, 0, nullptr);
                c.check();
                const std::string& s = texts[i];
                for (size_t pos = 0; pos < s.size();) {
                    unsigned chunk = static_cast<unsigned>(std::min<size_t>(s.size() - pos, 32768));
                    blob->putSegment(c.st(), chunk, s.data() + pos);
                    if (c.status.failed()) {
                        Error e = c.failure();
                        blob->release();
                        throw e;
                    }
                    pos += chunk;
                }
                blob->close(c.st());
                c.check();
                put<ISC_QUAD>(buf, off, id);
                break;
            }
            case SQL_VARYING: {
                const std::string& s = texts[i];
                // The 2-byte length comes first, then the bytes.
                put<unsigned short>(buf, off, static_cast<unsigned short>(s.size()));
                std::memcpy(buf + off + 2, s.data(), s.size());
                break;
            }
            case SQL_INT64:
                if (auto* n = std::get_if<int64_t>(&v))
                    put<int64_t>(buf, off, *n);
                else
                    put<int64_t>(buf, off, std::get<Decimal>(v).units());
                break;
            case SQL_DOUBLE:
                put<double>(buf, off, std::get<double>(v));
                break;
            case SQL_BOOLEAN:
                put<unsigned char>(buf, off, std::get<bool>(v) ? 1 : 0);
                break;
            case SQL_TIMESTAMP: {
                const Timestamp& ts = std::get<Timestamp>(v);
                ISC_TIMESTAMP x;
                x.timestamp_date = c.util->encodeDate(static_cast<unsigned>(ts.year), static_cast<unsigned>(ts.month),
                                                      static_cast<unsigned>(ts.day));
                x.timestamp_time = c.util->encodeTime(static_cast<unsigned>(ts.hour), static_cast<unsigned>(ts.minute),
                                                      static_cast<unsigned>(ts.second),
                                                      static_cast<unsigned>(ts.fraction10k));
                put<ISC_TIMESTAMP>(buf, off, x);
                break;
            }
            default:
                break;
        }
    }

    // Singleton output such as RETURNING is held as SingletonUnread, so the first next() returns
    // it without fetching.
    if (p.hasCursor) {
        IResultSet* rs = p.stmt->openCursor(c.st(), t, p.inMeta, buf, p.outMeta, 0);
        c.check();
        cursor_ = rs;
        rowState_ = RowState::None;
    } else {
        const bool hasOut = !p.out.empty();
        p.stmt->execute(c.st(), t, p.inMeta, buf, hasOut ? p.outMeta : nullptr, hasOut ? p.outData() : nullptr);
        c.check();
        rowState_ = hasOut ? RowState::SingletonUnread : RowState::End;
    }
}

// A held singleton row is handed out once. End is final until the next execute.
bool Query::next() {
    switch (rowState_) {
        case RowState::SingletonUnread:
            rowState_ = RowState::Row;
            return true;
        case RowState::End:
            return false;
        default:
            break;
    }
    // With no cursor (for example after the transaction ended) the query reports End.
    if (!cursor_) {
        rowState_ = RowState::End;
        return false;
    }
    IResultSet* rs = static_cast<IResultSet*>(cursor_);
    int rc = rs->fetchNext(core_->st(), prepared_->outData());
    core_->check();
    // Any result other than RESULT_OK means no more rows. The cursor is closed right away.
    if (rc == IStatus::RESULT_OK) {
        rowState_ = RowState::Row;
        return true;
    }
    close();
    rowState_ = RowState::End;
    return false;
}

// Asked of the server once per execute, since execute resets the cache to -1. Returns 0 when there
// is no prepared statement.
int64_t Query::rowsAffected() const {
    if (!prepared_ || !prepared_->stmt) return 0;
    if (affected_ < 0) {
        core_->requireAttachment();
        auto n = prepared_->stmt->getAffectedRecords(core_->st());
        core_->check();
        const_cast<Query*>(this)->affected_ = static_cast<int64_t>(n);
    }
    return affected_;
}

// Returns -1 before the statement is prepared, because the column names are not known yet.
int Query::fieldIndex(std::string_view name) const {
    if (prepared_ && prepared_->stmt) {
        for (size_t i = 0; i < prepared_->out.size(); ++i)
            if (detail::equalsNoCase(prepared_->out[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

bool Query::hasField(std::string_view name) const {
    return fieldIndex(name) >= 0;
}

int Query::fieldCount() const {
    return (prepared_ && prepared_->stmt) ? static_cast<int>(prepared_->out.size()) : 0;
}

std::string Query::fieldName(int index) const {
    if (index < 0 || index >= fieldCount()) throw Error("Campo fuera de rango: " + std::to_string(index));
    return prepared_->out[index].name;
}

Field Query::field(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error("Campo desconocido " + std::string(name) + " en la consulta: " + sql_.substr(0, 300));
    return Field(this, i);
}

Field Query::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw Error("Campo fuera de rango: " + std::to_string(index));
    return Field(this, index);
}

void Query::requireRow() const {
    if (rowState_ != RowState::Row && rowState_ != RowState::SingletonUnread)
        throw Error("No hay una fila actual en la consulta: " + sql_.substr(0, 300));
}

// Script statements arrive with '?' already in place, and blobs are bound in order under the names
// "1", "2", and so on. They are raw, so their bytes go unconverted, and they are never cached.
void detail::ScriptAccess::setRaw(Query& q, std::string sql, std::vector<std::string> blobBytes) {
    q.close();
    q.releaseStatement();
    q.rawSql_ = true;
    q.sql_ = sql;
    q.rowState_ = Query::RowState::None;
    q.prepared_ = std::make_unique<Prepared>();
    q.prepared_->key = sql;
    q.prepared_->text = std::move(sql);
    q.values_.clear();
    for (size_t i = 0; i < blobBytes.size(); ++i) {
        q.prepared_->names.push_back(std::to_string(i + 1));
        q.prepared_->slotParam.push_back(static_cast<int>(i));
        q.values_.emplace_back(std::move(blobBytes[i]));
    }
    q.rawText_.assign(q.values_.size(), true);
}

void detail::ScriptAccess::releaseIdleStatements(Transaction& tr) {
    tr.core_->dropIdle();
}

// ------------------------------------------------------------------------------------ Field

namespace {

struct Raw {
    const OutField& f;
    const unsigned char* buf;
};

// Computes 10^n by repeated multiplication; n ≤ 0 gives 1.
int64_t pow10i(int n) {
    int64_t r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Parts not decoded keep Timestamp's default values.
Timestamp decodeTimestamp(IUtil* util, ISC_DATE date, ISC_TIME time, bool hasDate, bool hasTime) {
    Timestamp t;
    if (hasDate) {
        unsigned y, m, d;
        util->decodeDate(date, &y, &m, &d);
        t.year = static_cast<int>(y);
        t.month = static_cast<int>(m);
        t.day = static_cast<int>(d);
    }
    if (hasTime) {
        unsigned h, mi, s, f;
        util->decodeTime(time, &h, &mi, &s, &f);
        t.hour = static_cast<int>(h);
        t.minute = static_cast<int>(mi);
        t.second = static_cast<int>(s);
        t.fraction10k = static_cast<int>(f);
    }
    return t;
}

}  // namespace

// A nonzero indicator means null. A current row is required.
bool Field::isNull() const {
    q_->requireRow();
    const OutField& f = q_->prepared_->out[index_];
    return get<short>(q_->prepared_->outData(), f.nullOffset) != 0;
}

std::string Field::name() const {
    return q_->prepared_->out[index_].name;
}

// Numbers keep their scale through Decimal, so a NUMERIC(15,2) value reads as "123.45". A blob id
// is only valid inside its transaction, so reading a blob needs that transaction to be active.
std::string Field::asString() const {
    if (isNull()) return {};
    const Query& q = *q_;
    Core& c = *q.core_;
    const OutField& f = q.prepared_->out[index_];
    const unsigned char* b = q.prepared_->outData() + f.offset;
    switch (f.type) {
        case SQL_TEXT: {
            std::string_view s(reinterpret_cast<const char*>(b), f.length);
            if (f.charset == kCharsetOctets) return std::string(s);
            while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
            return c.fromServer(s);
        }
        case SQL_VARYING: {
            unsigned short n = get<unsigned short>(b, 0);
            std::string_view s(reinterpret_cast<const char*>(b + 2), n);
            if (f.charset == kCharsetOctets) return std::string(s);
            return c.fromServer(s);
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return asDecimal().toString();
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, asDouble());
            return std::string(buf, r.ptr);
        }
        case SQL_TIMESTAMP:
            return asTimestamp().toString();
        case SQL_TYPE_DATE:
            return asTimestamp().dateString();
        case SQL_TYPE_TIME:
            return asTimestamp().timeString();
        case SQL_BOOLEAN:
            return *b ? "true" : "false";
        case SQL_BLOB: {
            if (!q.tr_ || !q.tr_->isActive()) throw Error("La transacción no está activa para leer el campo " + f.name);
            ISC_QUAD id = get<ISC_QUAD>(b, 0);
            IBlob* blob = c.att->openBlob(c.st(), tx(q.tr_->handle_), &id, 0, nullptr);
            c.check();
            std::string data;
            char chunk[32768];
            for (;;) {
                unsigned got = 0;
                int rc = blob->getSegment(c.st(), sizeof chunk, chunk, &got);
                // RESULT_SEGMENT means the segment was longer than the chunk; the rest comes with
                // the next call.
                if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
                    data.append(chunk, got);
                    continue;
                }
                if (rc == IStatus::RESULT_NO_DATA) break;
                Error e = c.failure();
                blob->release();
                throw e;
            }
            blob->close(c.st());
            if (c.status.failed()) blob->release();
            return f.subType == 1 ? c.fromServer(data) : data;
        }
        default:
            throw Error("Tipo de campo no soportado en " + f.name + ": " + std::to_string(f.type));
    }
}

// Integers carry the column's scale. For example, INT64 12345 at scale -2 gives Decimal(12345, 2),
// which is 123.45; units 7 at scale 2 give 700.
Decimal Field::asDecimal() const {
    if (isNull()) return {};
    const OutField& f = q_->prepared_->out[index_];
    const unsigned char* b = q_->prepared_->outData() + f.offset;
    int64_t units;
    switch (f.type) {
        case SQL_SHORT:
            units = get<int16_t>(b, 0);
            break;
        case SQL_LONG:
            units = get<int32_t>(b, 0);
            break;
        case SQL_INT64:
            units = get<int64_t>(b, 0);
            break;
        case SQL_BOOLEAN:
            return Decimal(*b ? 1 : 0, 0);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d = asDouble();
            char buf[64];
            // Fixed notation, so Decimal::tryParse never meets an exponent.
            auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
            auto dec = Decimal::tryParse(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
            if (!dec) throw Error("El campo " + f.name + " no cabe en un decimal");
            return *dec;
        }
        // Text, dates and other types go through asString. Surrounding blanks are trimmed before
        // parsing.
        default: {
            std::string s = asString();
            auto t = std::string_view(s);
            while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
            auto dec = Decimal::tryParse(t);
            if (!dec) throw Error("El campo " + f.name + " no es un número: \"" + s + "\"");
            return *dec;
        }
    }
    if (f.scale > 0) return Decimal(units * pow10i(f.scale), 0);
    return Decimal(units, -f.scale);
}

int64_t Field::asInt() const {
    if (isNull()) return 0;
    const OutField& f = q_->prepared_->out[index_];
    switch (f.type) {
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return static_cast<int64_t>(std::llround(asDouble()));
        default:
            return asDecimal().toInt(Rounding::HalfEven);
    }
}

// Text must start with a number after any leading blanks; empty text throws. Other numeric types
// go through Decimal.
double Field::asDouble() const {
    if (isNull()) return 0;
    const OutField& f = q_->prepared_->out[index_];
    const unsigned char* b = q_->prepared_->outData() + f.offset;
    switch (f.type) {
        case SQL_FLOAT:
            return get<float>(b, 0);
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return get<double>(b, 0);
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: {
            std::string s = asString();
            double d = 0;
            const char* first = s.data();
            while (first < s.data() + s.size() && *first == ' ') ++first;
            auto r = std::from_chars(first, s.data() + s.size(), d);
            if (r.ec != std::errc() || first == s.data() + s.size())
                throw Error("El campo " + f.name + " no es un número: \"" + s + "\"");
            return d;
        }
        default:
            return asDecimal().toDouble();
    }
}

// Text columns are parsed with Timestamp::parse and throw when that fails.
Timestamp Field::asTimestamp() const {
    if (isNull()) return {};
    const Query& q = *q_;
    const OutField& f = q.prepared_->out[index_];
    const unsigned char* b = q.prepared_->outData() + f.offset;
    IUtil* util = q.core_->util;
    switch (f.type) {
        case SQL_TIMESTAMP: {
            auto ts = get<ISC_TIMESTAMP>(b, 0);
            return decodeTimestamp(util, ts.timestamp_date, ts.timestamp_time, true, true);
        }
        case SQL_TYPE_DATE:
            return decodeTimestamp(util, get<ISC_DATE>(b, 0), 0, true, false);
        case SQL_TYPE_TIME:
            return decodeTimestamp(util, 0, get<ISC_TIME>(b, 0), false, true);
        default: {
            std::string s = asString();
            auto t = Timestamp::parse(s);
            if (!t) throw Error("El campo " + f.name + " no es una fecha: \"" + s + "\"");
            return *t;
        }
    }
}

// Text is true for "S", "s", "T", "t", "1" or "true" in any case, and false for anything else.
// Numbers are true when nonzero.
bool Field::asBool() const {
    if (isNull()) return false;
    const OutField& f = q_->prepared_->out[index_];
    const unsigned char* b = q_->prepared_->outData() + f.offset;
    switch (f.type) {
        case SQL_BOOLEAN:
            return *b != 0;
        case SQL_TEXT:
        case SQL_VARYING: {
            std::string s = asString();
            return s == "S" || s == "s" || s == "T" || s == "t" || s == "1" || detail::equalsNoCase(s, "true");
        }
        default:
            return !asDecimal().isZero();
    }
}

// Returns the first column of the first row, and 0 when there is no row or the value is null.
int64_t primerEntero(Transaction& tr, const std::string& sql, const Parametros& parametros) {
    Query q(tr, sql);
    for (const auto& [nombre, valor] : parametros) q.setParam(nombre, valor);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

// Runs a statement with named parameters and reads nothing back.
void ejecuta(Transaction& tr, const std::string& sql, const Parametros& parametros) {
    Query q(tr, sql);
    for (const auto& [nombre, valor] : parametros) q.setParam(nombre, valor);
    q.execute();
}

}  // namespace sorvex::db
