/*
 * Keeps a ladder's version ledger: a table of one row per completed step, whose trigger assigns
 * the key from ID_CATALOGOS when a row arrives with VERSION_ID = -1. openLadder must run first: it
 * discards whatever the transaction holds and creates the ledger when a probe cannot read it.
 * After that, a ladder reads the version, runs a step and records it, using restartDiscarding to
 * recover from failures.
 */
#include "configurator/schema/ledger.h"

#include <fstream>
#include <sstream>

#include "shared/transacciones.h"

namespace sorvex::schema::detail {

namespace {

// Each statement throws on failure and the commit comes only at the end; openLadder catches the
// exception and shows the creation error.
void createLedger(db::Transaction& tr, const std::string& ledger) {
    tr.executeImmediate("CREATE TABLE " + ledger +
                        " (\n"
                        "    VERSION_ID  INTEGER NOT NULL,\n"
                        "    \"VERSION\"   INTEGER NOT NULL\n"
                        ")");
    tr.executeImmediate("ALTER TABLE " + ledger + " ADD CONSTRAINT PK_" + ledger + " PRIMARY KEY (VERSION_ID)");
    tr.executeImmediate("CREATE OR ALTER TRIGGER " + ledger + "_BI FOR " + ledger +
                        "\n"
                        "ACTIVE BEFORE INSERT POSITION 0\n"
                        "AS\n"
                        "BEGIN\n"
                        "  IF (NEW.VERSION_ID = -1) THEN\n"
                        "    NEW.VERSION_ID = GEN_ID(ID_CATALOGOS, 1);\n"
                        "END");
    tr.executeImmediate("GRANT ALL ON " + ledger + " TO USUARIO_ORDAXIS");
    tr.commit();
}

// Only db::Error counts as unreadable; any other exception reaches openLadder's outer catch.
bool ledgerReadable(db::Transaction& tr, const std::string& ledger) {
    try {
        db::Query probe(tr, "SELECT MAX(VERSION) FROM " + ledger);
        probe.execute();
        probe.close();
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

}  // namespace

// A binary read keeps the bytes as they are; an existing but empty file yields an empty script
// rather than MissingFile.
std::string readStepFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MissingFile("No se encontró el archivo " + path.string() + ".");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void restartDiscarding(db::Transaction& tr) noexcept {
    try {
        Inicializar_Transacciones(tr, "N");
    } catch (...) {
        // The connection itself is gone; the caller learns it from the result.
    }
}

// No row or a NULL maximum reads as 0, so on an empty ledger step 1 is due.
int ledgerVersion(db::Transaction& tr, const std::string& ledger) {
    db::Query guard(tr, "SELECT MAX(VERSION) VER FROM " + ledger);
    guard.execute();
    if (!guard.next()) {
        return 0;
    }
    const db::Field ver = guard.field("VER");
    return ver.isNull() ? 0 : static_cast<int>(ver.asInt());
}

void recordStep(db::Transaction& tr, const std::string& ledger, int step) {
    // The -1 is replaced by the ledger's trigger.
    db::Query insert(tr, "INSERT INTO " + ledger + "(VERSION_ID, VERSION)\nVALUES(-1, " + std::to_string(step) + ")");
    insert.execute();
}

bool openLadder(db::Transaction& tr, ui::UiServices& ui, const std::string& ledger,
                const std::string& creationError) {
    try {
        // Rolls back anything left from before, then starts again.
        Inicializar_Transacciones(tr, "S");
        if (tr.isActive()) {
            tr.rollback();
        }
        Inicializar_Transacciones(tr, "S");
        if (!ledgerReadable(tr, ledger)) {
            try {
                // A failure here is shown but still returns true; the first step then fails when
                // it reads the ledger.
                createLedger(tr, ledger);
            } catch (const std::exception&) {
                restartDiscarding(tr);
                ui.error(creationError + kAdvice);
            }
            Inicializar_Transacciones(tr, "N");
        }
        return true;
    } catch (const std::exception&) {
        restartDiscarding(tr);
        return false;
    }
}

}  // namespace sorvex::schema::detail
