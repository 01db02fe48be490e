#pragma once
// Pieces of the data-access layer shared by its own files; not for other code.
#include <firebird/Interface.h>

#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::db::detail {

Firebird::IMaster* master();

struct StatusHolder {
    StatusHolder();
    ~StatusHolder();
    StatusHolder(const StatusHolder&) = delete;
    StatusHolder& operator=(const StatusHolder&) = delete;
    bool failed() const { return (wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

    Firebird::IStatus* raw;
    Firebird::CheckStatusWrapper wrapper;
};

Error errorFromStatus(Firebird::IStatus* status, bool latin1);

// The script runner's way in: a statement with '?' blob parameters whose values are bytes already in
// the connection character set. Not cached.
struct ScriptAccess {
    static void setRaw(Query& q, std::string sql, std::vector<std::string> blobBytes);
    static void releaseIdleStatements(Transaction& tr);
};

}  // namespace sorvex::db::detail
