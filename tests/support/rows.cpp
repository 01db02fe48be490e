#include "tests/support/rows.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/db/db.h"

namespace sorvex::testkit {

namespace {

struct Reader {
    dev_t device = 0;
    ino_t inode = 0;
    std::string who;  // user, role and character set the connection was opened with
    std::unique_ptr<db::Connection> connection;
};

std::mutex& readersMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, Reader>& readers() {
    static auto* r = new std::map<std::string, Reader>;  // left for the process's end on purpose
    return *r;
}

// The reading connection of `database`, opened again when the file at that path is not the one it
// was opened on. A server path ("host:path") or a missing file is never shared.
db::Connection* sharedReader(const db::ConnectionSpec& database) {
    struct stat st {};
    if (::stat(database.database.c_str(), &st) != 0) return nullptr;
    const std::string who = database.user + '\n' + database.role.value_or("") + '\n' + database.charset;
    Reader& r = readers()[database.database];
    if (!r.connection || r.device != st.st_dev || r.inode != st.st_ino || r.who != who) {
        r.connection.reset();
        r.connection = db::Connection::attach(database);
        r.device = st.st_dev;
        r.inode = st.st_ino;
        r.who = who;
    }
    return r.connection.get();
}

std::vector<std::string> readRows(db::Connection& c, const std::string& sql) {
    db::Transaction tr(c);
    tr.start();
    std::vector<std::string> out;
    {
        db::Query q(tr, sql);
        q.execute();
        while (q.next()) {
            std::string row;
            for (int i = 0; i < q.fieldCount(); ++i) row += (i ? " | " : "") + q.field(i).asString();
            out.push_back(row);
        }
    }
    tr.commit();
    return out;
}

}  // namespace

std::vector<std::string> committedRows(const db::ConnectionSpec& database, const std::string& sql) {
    std::unique_lock lock(readersMutex());
    db::Connection* shared = sharedReader(database);
    if (!shared) {
        lock.unlock();
        auto own = db::Connection::attach(database);
        return readRows(*own, sql);
    }
    try {
        return readRows(*shared, sql);
    } catch (...) {
        // A failed read leaves no half-state behind for the next one.
        readers().erase(database.database);
        throw;
    }
}

void closeReader(const std::string& databasePath) {
    std::lock_guard lock(readersMutex());
    readers().erase(databasePath);
}

}  // namespace sorvex::testkit
