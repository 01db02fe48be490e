#include "configurator/schema/ladder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "configurator/schema/ledger.h"
#include "configurator/schema/lookup_indexes.h"
#include "platform/db/script.h"
#include "shared/transacciones.h"
#include "platform/text/trim.h"

namespace sorvex::schema {

namespace fs = std::filesystem;

namespace {

using namespace detail;

const std::string kLedger = "ZELTAR_VERSION";

// Size of 1.lob: the category script names stretches up to its last byte.
constexpr std::uintmax_t kBlobFileSize = 507539;

// A step whose script the server rejected; what() is the server's text.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string stepMessage(const std::string& step) {
    return "Error al actualizar al Paso " + step + kAdvice;
}

// Text for a single-quoted SQL literal.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The blob file must hold every stretch the category script names; a short or missing file would
// otherwise fail somewhere in the middle of the load.
void checkBlobFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        throw MissingFile("No se encontró el archivo de categorías " + path.string() + ".");
    }
    if (size != kBlobFileSize) {
        throw MissingFile("El archivo de categorías " + path.string() + " tiene " + std::to_string(size) +
                          " bytes; se esperaban " + std::to_string(kBlobFileSize) + ".");
    }
}

void runScriptText(db::Transaction& tr, const std::string& script) {
    const db::ScriptResult result = db::runScript(tr, script);
    if (!result.ok) {
        throw StepFailure(result.message);
    }
}

// Blanks and control characters at both ends go.
// The first Shopify account's key credential becomes its stored access token.
void copyShopifyKeyToToken(db::Transaction& tr) {
    std::string key;
    {
        db::Query select(tr,
                         "SELECT KEY \n"
                         "FROM ZELTAR_TIENDAS_LINEA \n"
                         "WHERE TIENDA = 'S' ");
        select.execute();
        if (select.next()) {
            key = text::trim(select.field("KEY").asString());
        }
    }
    if (key.empty()) {
        return;
    }
    db::Query update(tr,
                     "UPDATE ZELTAR_TIENDAS_LINEA \n"
                     "SET ACCESS_TOKEN = :ACCESS_TOKEN \n"
                     "WHERE (TIENDA = 'S') ");
    update.setParam("ACCESS_TOKEN", key);
    update.execute();
}

void setFlagOnEveryAccount(db::Transaction& tr, const std::string& column) {
    // column comes from the fixed calls below, never from outside
    db::Query update(tr, "UPDATE ZELTAR_TIENDAS_LINEA \nSET " + column + " = :" + column + " ");
    update.setParam(column, "S");
    update.execute();
}

void runStep(db::Transaction& tr, const SchemaFiles& files, int step) {
    switch (step) {
        case 78:
            copyShopifyKeyToToken(tr);
            return;
        case 80:
            setFlagOnEveryAccount(tr, "REGISTRAR_SERIE_LOTE_PEDIDO");
            return;
        case 97:
            setFlagOnEveryAccount(tr, "CREAR_PRODUCTOS_TIENDA");
            return;
        default:
            break;
    }
    std::string script = readStepFile(mainStepFile(files, step));
    if (step == 7) {
        checkBlobFile(files.blobFile);
        script = "SET BLOBFILE " + quoted(files.blobFile.string()) + ";\n" + script;
    }
    runScriptText(tr, script);
}

}  // namespace

fs::path programFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

SchemaFiles SchemaFiles::besideProgram(const fs::path& folder) {
    return SchemaFiles{folder / "schema" / "main", folder / "1.lob"};
}

fs::path mainStepFile(const SchemaFiles& files, int step) {
    if (step == 78 || step == 80 || step == 97) {
        return {};
    }
    const int fileStep = step == 77 ? 76 : step;
    char name[32];
    std::snprintf(name, sizeof name, "step_%03d.sql", fileStep);
    return files.mainSteps / name;
}

bool ActualizaMetadatos(db::Transaction& trMetadatos, ui::UiServices& ui, const SchemaFiles& files,
                        int lastStep) {
    db::Transaction& tr = trMetadatos;
    if (!openLadder(tr, ui, kLedger, "Error al crear tabla de versiones")) {
        return false;
    }

    for (int step = 1; step <= lastStep; ++step) {
        bool guardPassed = false;
        try {
            Inicializar_Transacciones(tr, "S");
            if (ledgerVersion(tr, kLedger) != step - 1) {
                continue;
            }
            guardPassed = true;
            runStep(tr, files, step);
            recordStep(tr, kLedger, step);
            if (tr.isActive()) {
                tr.commit();
            }
        } catch (const std::exception& e) {
            restartDiscarding(tr);
            std::string message;
            if (step == 104 && guardPassed) {
                // The step's own work (past its guard) names itself "104.1" and shows the server's
                // text, so support can tell a failed upgrade of the data from a failed guard.
                message = stepMessage("104.1") + e.what();
            } else if (dynamic_cast<const MissingFile*>(&e) != nullptr) {
                message = "Error al actualizar al Paso " + std::to_string(step) + ". " + e.what();
            } else {
                message = stepMessage(std::to_string(step));
            }
            ui.error(message);
            return false;
        }
    }
    if (lastStep == kVersionMain) {
        keepLookupIndexes(tr, ui);  // its failures are shown and leave the result as it is
    }
    return true;
}

}  // namespace sorvex::schema
