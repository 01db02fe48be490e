#include "configurator/schema/ladder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/db/script.h"
#include "shared/transacciones.h"
#include "platform/text/trim.h"

namespace sorvex::schema {

namespace fs = std::filesystem;

namespace {

// Size of 1.lob: the category script names stretches up to its last byte.
constexpr std::uintmax_t kBlobFileSize = 507539;

const char* const kAdvice = ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";

// A step whose script the server rejected; what() is the server's text.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A step file that is missing or incomplete: the user must be told which file, not to look for
// connected users.
class MissingFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string stepMessage(const std::string& step) {
    return "Error al actualizar al Paso " + step + kAdvice;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MissingFile("No se encontró el archivo " + path.string() + ".");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    std::string script = readFile(mainStepFile(files, step));
    if (step == 7) {
        checkBlobFile(files.blobFile);
        script = "SET BLOBFILE " + quoted(files.blobFile.string()) + ";\n" + script;
    }
    runScriptText(tr, script);
}

void recordStep(db::Transaction& tr, int step) {
    db::Query insert(tr,
                     "INSERT INTO ZELTAR_VERSION(VERSION_ID, VERSION)\n"
                     "VALUES(-1, " + std::to_string(step) + ")");
    insert.execute();
}

// The ledger is made by the ladder itself, before any step.
void createLedger(db::Transaction& tr) {
    tr.executeImmediate(
        "CREATE TABLE ZELTAR_VERSION (\n"
        "    VERSION_ID  INTEGER NOT NULL,\n"
        "    \"VERSION\"   INTEGER NOT NULL\n"
        ")");
    tr.executeImmediate(
        "ALTER TABLE ZELTAR_VERSION ADD CONSTRAINT PK_ZELTAR_VERSION PRIMARY KEY (VERSION_ID)");
    tr.executeImmediate(
        "CREATE OR ALTER TRIGGER ZELTAR_VERSION_BI FOR ZELTAR_VERSION\n"
        "ACTIVE BEFORE INSERT POSITION 0\n"
        "AS\n"
        "BEGIN\n"
        "  IF (NEW.VERSION_ID = -1) THEN\n"
        "    NEW.VERSION_ID = GEN_ID(ID_CATALOGOS, 1);\n"
        "END");
    tr.executeImmediate("GRANT ALL ON ZELTAR_VERSION TO USUARIO_ORDAXIS");
    tr.commit();
}

void restartDiscarding(db::Transaction& tr) noexcept {
    try {
        Inicializar_Transacciones(tr, "N");
    } catch (...) {
        // The connection itself is gone; the caller learns it from the result.
    }
}

int readVer(db::Transaction& tr) {
    db::Query guard(tr, "SELECT MAX(VERSION) VER FROM ZELTAR_VERSION");
    guard.execute();
    if (!guard.next()) {
        return 0;
    }
    const db::Field ver = guard.field("VER");
    return ver.isNull() ? 0 : static_cast<int>(ver.asInt());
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
    try {
        Inicializar_Transacciones(tr, "S");
        if (tr.isActive()) {
            tr.rollback();
        }

        Inicializar_Transacciones(tr, "S");
        bool ledgerReadable = true;
        try {
            db::Query probe(tr, "SELECT MAX(VERSION) FROM ZELTAR_VERSION");
            probe.execute();
            probe.close();
        } catch (const db::Error&) {
            ledgerReadable = false;
        }
        if (!ledgerReadable) {
            try {
                createLedger(tr);
            } catch (const std::exception&) {
                ui.error(std::string("Error al crear tabla de versiones") + kAdvice);
            }
            Inicializar_Transacciones(tr, "N");
        }
    } catch (const std::exception&) {
        restartDiscarding(tr);
        return false;
    }

    for (int step = 1; step <= lastStep; ++step) {
        bool guardPassed = false;
        try {
            Inicializar_Transacciones(tr, "S");
            if (readVer(tr) != step - 1) {
                continue;
            }
            guardPassed = true;
            runStep(tr, files, step);
            recordStep(tr, step);
            if (tr.isActive()) {
                tr.commit();
            }
        } catch (const std::exception& e) {
            restartDiscarding(tr);
            std::string message;
            if (step == 104 && guardPassed) {
                // This step has always named itself "104.1" and shown the server's text.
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
    return true;
}

}  // namespace sorvex::schema
