// Inserts the same 10,000 rows through the data-access layer (named parameters) and through a plain
// prepared loop on Firebird's own interface, in one run on one fresh embedded database, and prints
// both rates and their ratio.
#include <firebird/Interface.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"

using namespace sorvex;
using Clock = std::chrono::steady_clock;

using bench::Timing;
using bench::Stopwatch;

namespace {

// Rows per batch. Every call to makeRows gives exactly this many, and the final count check in
// main relies on each warm-up and timed run inserting one full batch.
constexpr int kRows = 10000;
// Counted rounds. The plain, reused and fresh vectors each get one entry per round, so the verdict
// can pair plain[round] with reused[round]. With 9 rounds, median picks element 4 of the sorted
// nine.
constexpr int kRounds = 9;

struct Row {
    int id;
    std::string nombre;
    db::Decimal precio;
    db::Timestamp fecha;
};

// IDs run from base to base + kRows - 1, and main advances base by kRows before every batch, so no
// two batches share a primary key in table B. Days stay within 1 to 28, and hours, minutes and
// seconds stay in range for every i.
std::vector<Row> makeRows(int base) {
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back({base + i, "Artículo número " + std::to_string(i), db::Decimal(1234567 + i, 6),
                        db::Timestamp{2024, 5, 1 + i % 28, i % 24, i % 60, i % 60, 0}});
    return rows;
}

// On the first error it prints the formatted status with the step's name and ends the process; the
// plain loop has no other error path.
void check(Firebird::CheckStatusWrapper& st, const char* what) {
    if (st.getState() & Firebird::IStatus::STATE_ERRORS) {
        char buf[1024];
        Firebird::IUtil* util = Firebird::fb_get_master_interface()->getUtilInterface();
        util->formatStatus(buf, sizeof buf, &st);
        std::fprintf(stderr, "%s: %s\n", what, buf);
        std::exit(1);
    }
}

// Firebird's interface as a program would use it without a layer: one prepared statement, the
// server's own message layout, values written straight into the buffer.
Timing plainLoop(const std::string& path, const std::vector<Row>& rows) {
    using namespace Firebird;
    IMaster* master = Firebird::fb_get_master_interface();
    IProvider* prov = master->getDispatcher();
    IUtil* util = master->getUtilInterface();
    CheckStatusWrapper st(master->getStatus());
    // The connection charset set here is ISO8859_1, which is why main hands this loop Latin-1
    // bytes while the layer gets the rows as built.
    IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "ISO8859_1");
    IAttachment* att = prov->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    check(st, "attach");
    dpb->dispose();
    // The same transaction kind the layer uses for work.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_write,
                                 isc_tpb_wait,     isc_tpb_lock_timeout,   1,                   5};

    // Timing starts after the attach, as in the two layer functions, so only the transaction,
    // prepare, inserts and commit are measured.
    Stopwatch sw;
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    check(st, "start");
    const char* sql = "INSERT INTO B (ID, NOMBRE, PRECIO, FECHA) VALUES (?, ?, ?, ?)";
    // Prepared once with dialect 3 and reused for every row. Offsets come from the input metadata,
    // so the buffer follows the server's own layout.
    IStatement* stmt = att->prepare(&st, tra, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    check(st, "prepare");
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    unsigned off[4], nul[4];
    for (unsigned i = 0; i < 4; ++i) {
        off[i] = meta->getOffset(&st, i);
        nul[i] = meta->getNullOffset(&st, i);
    }
    // Null indicators are zeroed once before the loop and never written again, so every parameter
    // stays non-null for all rows.
    for (unsigned i = 0; i < 4; ++i) std::memset(&buf[nul[i]], 0, sizeof(short));
    for (const Row& r : rows) {
        int32_t id = r.id;
        std::memcpy(&buf[off[0]], &id, 4);
        // A VARCHAR in a Firebird message is a 2-byte length followed by the bytes. The longest
        // name built here fits the column's 60.
        unsigned short len = static_cast<unsigned short>(r.nombre.size());
        std::memcpy(&buf[off[1]], &len, 2);
        std::memcpy(&buf[off[1] + 2], r.nombre.data(), len);  // bytes as they are: no conversion
        // NUMERIC(18,6) travels as a scaled 64-bit integer, so units() is copied raw. This works
        // only while the rows' Decimal scale, 6, matches the column's.
        int64_t units = r.precio.units();
        std::memcpy(&buf[off[2]], &units, 8);
        ISC_TIMESTAMP ts;
        ts.timestamp_date = util->encodeDate(r.fecha.year, r.fecha.month, r.fecha.day);
        ts.timestamp_time = util->encodeTime(r.fecha.hour, r.fecha.minute, r.fecha.second, 0);
        std::memcpy(&buf[off[3]], &ts, sizeof ts);
        stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
        check(st, "execute");
    }
    // The commit falls inside the timed span, as in the layer functions; the releases after stop()
    // do not.
    tra->commit(&st);
    check(st, "commit");
    Timing secs = sw.stop();
    meta->release();
    stmt->free(&st);
    att->detach(&st);
    check(st, "detach");
    prov->release();
    st.dispose();
    return secs;
}

// The plain loop's statement, with named parameters in place of positional ones.
const char* const kSql = "INSERT INTO B (ID, NOMBRE, PRECIO, FECHA) VALUES (:ID, :NOMBRE, :PRECIO, :FECHA)";

void bindAndRun(db::Query& q, const Row& r) {
    q.setParam("ID", r.id);
    q.setParam("NOMBRE", r.nombre);
    q.setParam("PRECIO", r.precio);
    q.setParam("FECHA", r.fecha);
    q.execute();
}

// The layer as the engine uses it: one Query, parameters by name.
Timing layerReused(const db::ConnectionSpec& params, const std::vector<Row>& rows) {
    auto conn = db::Connection::attach(params);
    db::Transaction t(*conn);
    // As in plainLoop, the stopwatch starts after the attach and covers the start, every execute
    // and the commit.
    Stopwatch sw;
    t.start();
    db::Query q(t, kSql);
    for (const Row& r : rows) bindAndRun(q, r);
    t.commit();
    return sw.stop();
}

// A new Query for every row: the prepared statement comes from the connection's cache.
Timing layerFresh(const db::ConnectionSpec& params, const std::vector<Row>& rows) {
    auto conn = db::Connection::attach(params);
    db::Transaction t(*conn);
    Stopwatch sw;
    t.start();
    for (const Row& r : rows) {
        // Built inside the loop, so the measured cost includes constructing a Query and obtaining
        // its prepared statement for each of the 10,000 rows.
        db::Query q(t, kSql);
        bindAndRun(q, r);
    }
    t.commit();
    return sw.stop();
}

// Takes element size/2 of the sorted values. For nine rounds that is the fifth smallest; for an
// even count it is the upper of the two middle values.
double median(const std::vector<Timing>& v, double Timing::*field) {
    std::vector<double> x;
    for (const auto& t : v) x.push_back(t.*field);
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "sorvex-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which needs a writable buffer; the database
    // file then goes inside the new folder.
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = folder + "/bench.fdb";
    db::ConnectionSpec params;
    params.database = path;
    params.user = "SYSDBA";
    int rc = 1;
    try {
        {
            // The database is created once. Every later run attaches to this same file, so table B
            // keeps growing from run to run.
            auto conn = db::Connection::create(params);
            db::Transaction t(*conn);
            t.start();
            t.executeImmediate(
                "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), PRECIO NUMERIC(18,6), FECHA TIMESTAMP)");
            t.commit();
        }
        // Latin-1 text for the plain loop, which writes the bytes as they are.
        auto latin1Rows = [](std::vector<Row> rows) {
            for (auto& r : rows) {
                std::string out;
                for (size_t i = 0; i < r.nombre.size(); ++i) {
                    unsigned char c = static_cast<unsigned char>(r.nombre[i]);
                    // Folds each two-byte UTF-8 sequence led by 0xC2 or 0xC3 into one Latin-1
                    // byte. For "í", the bytes C3 AD give ((0xC3 & 3) << 6) | (0xAD & 0x3F) = 0xC0
                    // | 0x2D = 0xED. All other bytes pass through unchanged.
                    if (c >= 0xC2 && c <= 0xC3 && i + 1 < r.nombre.size()) {
                        out.push_back(static_cast<char>(((c & 0x03) << 6) | (r.nombre[++i] & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
                }
                r.nombre = out;
            }
            return rows;
        };
        std::vector<Timing> plain, reused, fresh;
        int base = 0;
        // Returns base after adding kRows, so the first batch starts at 10,000. After the 3
        // warm-up batches and the 27 counted ones, base is 300,000, equal to the rows inserted.
        auto next = [&] { return base += kRows; };
        // One warm-up round of each, not counted.
        plainLoop(path, latin1Rows(makeRows(next())));
        layerReused(params, makeRows(next()));
        layerFresh(params, makeRows(next()));
        // The order rotates from round to round, so neither side always runs on the larger table.
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < 3; ++k) {
                // Round 0 runs plain, reused, fresh; round 1 runs reused, fresh, plain; round 2
                // runs fresh, plain, reused. The table grows by 30,000 rows every round.
                switch ((round + k) % 3) {
                    case 0: plain.push_back(plainLoop(path, latin1Rows(makeRows(next())))); break;
                    case 1: reused.push_back(layerReused(params, makeRows(next()))); break;
                    default: fresh.push_back(layerFresh(params, makeRows(next()))); break;
                }
            }
        }
        std::printf("rows per round: %d, rounds: %d (medians)\n", kRows, kRounds);
        std::printf("%-44s %12s %12s\n", "", "rows/s wall", "rows/s CPU");
        // Each rate is rows over the median time. The layer ratios printed below divide by these
        // two.
        const double pw = kRows / median(plain, &Timing::wall), pc = kRows / median(plain, &Timing::cpu);
        std::printf("%-44s %12.0f %12.0f\n", "plain prepared loop (Firebird interface)", pw, pc);
        for (auto [name, v] : {std::pair<const char*, std::vector<Timing>*>{"layer, one Query reused, named params", &reused},
                               {"layer, new Query per row (cached stmt)", &fresh}}) {
            const double w = kRows / median(*v, &Timing::wall), c = kRows / median(*v, &Timing::cpu);
            std::printf("%-44s %12.0f %12.0f   ratio to plain: %3.0f%% wall, %3.0f%% CPU\n", name, w, c, 100 * w / pw,
                        100 * c / pc);
        }
        // Judged round by round (the three sides of a round run side by side) by CPU time.
        bench::Verdict verdict("layer with one Query reused / plain loop rate, by CPU time", {80});
        // The reused layer's rate as a percentage of the plain loop's. With equal rows this is
        // plain time over layer time: 0.8 s of CPU for plain and 1.0 s for the layer give 80.
        for (int round = 0; round < kRounds; ++round) verdict.round(100 * plain[round].cpu / reused[round].cpu);
        {
            auto conn = db::Connection::attach(params);
            db::Transaction t(*conn);
            t.start();
            db::Query q(t, "SELECT COUNT(*) FROM B");
            q.execute();
            q.next();
            // The expected count is base, because every batch, warm-ups included, inserted kRows
            // rows and advanced base by kRows.
            verdict.work("rows in the table", static_cast<long>(q.field(0).asInt()), base);
            q.close();
            t.commit();
        }
        rc = verdict.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    // The error_code form keeps a failed removal from throwing, so rc is returned as set.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
