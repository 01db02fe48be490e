#pragma once
// What the main ladder and the portal ladder share: their version ledger (a table of one row per
// completed step, MAX(VERSION) = the current version), the opening that both run before their first
// step, and the reading of step files.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema::detail {

inline constexpr const char* kAdvice = ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";

// A step file that is missing or incomplete: the user must be told which file, not to look for
// connected users.
class MissingFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file; MissingFile when it cannot be read.
std::string readStepFile(const std::filesystem::path& path);

// Rolls back and starts afresh; a connection that is gone is left for the caller's result to show.
void restartDiscarding(db::Transaction& tr) noexcept;

// The version a ledger records ("ZELTAR_VERSION" or "DUNAPORT_VERSION": names from this program only),
// 0 when it is empty.
int ledgerVersion(db::Transaction& tr, const std::string& ledger);

// The row that records a completed step (its key comes from the ledger's trigger).
void recordStep(db::Transaction& tr, const std::string& ledger, int step);

// The opening of a ladder: discards whatever the transaction holds, and creates the ledger (table,
// key, id trigger, grant; committed) when it cannot be read, showing `creationError` + the advice
// when that fails. False when the opening itself failed (the connection is gone).
bool openLadder(db::Transaction& tr, ui::UiServices& ui, const std::string& ledger,
                const std::string& creationError);

}  // namespace sorvex::schema::detail
