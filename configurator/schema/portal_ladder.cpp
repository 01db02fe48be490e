#include "configurator/schema/portal_ladder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "configurator/schema/ladder.h"
#include "platform/db/script.h"
#include "shared/transacciones.h"

namespace sorvex::schema {

namespace fs = std::filesystem;

namespace {

const char* const kAdvice = ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";

// The settings block sits between steps 9 and 10 and counts as position 10 in the messages, so
// steps 10 to 21 name themselves 11 to 22.
std::string stepName(int step) {
    return std::to_string(step <= 9 ? step : step + 1) + " B2B";
}

std::string settingsMessage() {
    return std::string("Error al actualizar al Paso 10") + kAdvice;
}

// A step file that is missing: the user must be told which file, not to look for connected users.
class MissingFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MissingFile("No se encontró el archivo " + path.string() + ".");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void runScriptFile(db::Transaction& tr, const fs::path& file) {
    const db::ScriptResult result = db::runScript(tr, readFile(file));
    if (!result.ok) {
        throw std::runtime_error(result.message);
    }
}

// Whether a statement can be prepared and run; a missing table makes it fail.
bool runs(db::Transaction& tr, const char* sql) {
    try {
        db::Query probe(tr, sql);
        probe.execute();
        probe.close();
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

int readVer(db::Transaction& tr, const char* sql) {
    db::Query guard(tr, sql);
    guard.execute();
    if (!guard.next()) {
        return 0;
    }
    const db::Field ver = guard.field("VER");
    return ver.isNull() ? 0 : static_cast<int>(ver.asInt());
}

void createLedger(db::Transaction& tr) {
    tr.executeImmediate(
        "CREATE TABLE DUNAPORT_VERSION (\n"
        "    VERSION_ID  INTEGER NOT NULL,\n"
        "    \"VERSION\"   INTEGER NOT NULL\n"
        ")");
    tr.executeImmediate(
        "ALTER TABLE DUNAPORT_VERSION ADD CONSTRAINT PK_DUNAPORT_VERSION PRIMARY KEY (VERSION_ID)");
    tr.executeImmediate(
        "CREATE OR ALTER TRIGGER DUNAPORT_VERSION_BI FOR DUNAPORT_VERSION\n"
        "ACTIVE BEFORE INSERT POSITION 0\n"
        "AS\n"
        "BEGIN\n"
        "  IF (NEW.VERSION_ID = -1) THEN\n"
        "    NEW.VERSION_ID = GEN_ID(ID_CATALOGOS, 1);\n"
        "END");
    tr.executeImmediate("GRANT ALL ON DUNAPORT_VERSION TO USUARIO_ORDAXIS");
    tr.commit();
}

void runStep(db::Transaction& tr, const fs::path& portalSteps, int step) {
    // Step 1 creates the settings table only where an older portal installation has not already.
    if (step == 1 && runs(tr, "SELECT MAX(CONFIG_ID) FROM DUNAPORT_CONFIG")) {
        return;
    }
    runScriptFile(tr, portalStepFile(portalSteps, step));
}

void recordStep(db::Transaction& tr, int step) {
    db::Query insert(tr,
                     "INSERT INTO DUNAPORT_VERSION(VERSION_ID, VERSION)\n"
                     "VALUES(-1, " + std::to_string(step) + ")");
    insert.execute();
}

// The portal's settings row: inserted whenever the table is empty, left alone otherwise.
void ensureSettingsRow(db::Transaction& tr) {
    if (readVer(tr, "SELECT MAX(CONFIG_ID) VER FROM DUNAPORT_CONFIG") != 0) {
        return;
    }
    db::Query insert(tr,
                     "INSERT INTO DUNAPORT_CONFIG (CONFIG_ID, COLOR_BARRA, COLOR_TITULOS, COLOR_LETRA, COLOR_FONDO, \n"
                     "ALMACEN_ID, SERIE, SMTP_MAIL, MAIL, PASS_MAIL, SERIE_COT, EXISTENCIAS, CAJA_ID, VENDEDOR_ID, \n"
                     "CAJERO_ID, DIRTIMBRE, USUARIOTIMBRE, PASSTIMBRE, PATHCERT, PATHLLAVE, PASSLLAVE, FACTOR_VENTAS) \n"
                     "VALUES (1, NULL, NULL, NULL, NULL, \n"
                     "19, '', '', '', '', '', 'S', 0, 0, \n"
                     "0, :DIRTIMBRE, '', '', '', '', '', NULL)");
    insert.setParam("DIRTIMBRE", kDefaultStampingAddress);
    insert.execute();
    if (tr.isActive()) {
        tr.commit();
    }
}

void restartDiscarding(db::Transaction& tr) noexcept {
    try {
        Inicializar_Transacciones(tr, "N");
    } catch (...) {
        // The connection itself is gone; the caller learns it from the result.
    }
}

// One guarded step. Returns false when it failed (after rolling back and telling the user).
bool guardedStep(db::Transaction& tr, ui::UiServices& ui, const fs::path& portalSteps, int step) {
    try {
        Inicializar_Transacciones(tr, "S");
        if (readVer(tr, "SELECT MAX(VERSION) VER FROM DUNAPORT_VERSION") != step - 1) {
            return true;
        }
        runStep(tr, portalSteps, step);
        recordStep(tr, step);
        if (tr.isActive()) {
            tr.commit();
        }
        return true;
    } catch (const std::exception& e) {
        restartDiscarding(tr);
        if (dynamic_cast<const MissingFile*>(&e) != nullptr) {
            ui.error("Error al actualizar al Paso " + stepName(step) + ". " + e.what());
        } else {
            ui.error("Error al actualizar al Paso " + stepName(step) + kAdvice);
        }
        return false;
    }
}

}  // namespace

fs::path portalStepsBesideProgram() {
    return portalStepsIn(programFolder());
}

fs::path portalStepsIn(const fs::path& programFolder) {
    return programFolder / "schema" / "portal";
}

fs::path portalStepFile(const fs::path& portalSteps, int step) {
    char name[32];
    std::snprintf(name, sizeof name, "step_%02d.sql", step);
    return portalSteps / name;
}

int portalVersion(db::Transaction& tr) {
    return readVer(tr, "SELECT MAX(VERSION) VER FROM DUNAPORT_VERSION");
}

bool ActualizaMetadatosB2B(db::Transaction& trMetadatos, ui::UiServices& ui, const fs::path& portalSteps,
                           int lastStep) {
    db::Transaction& tr = trMetadatos;
    try {
        Inicializar_Transacciones(tr, "S");
        if (tr.isActive()) {
            tr.rollback();
        }

        Inicializar_Transacciones(tr, "S");
        if (!runs(tr, "SELECT MAX(VERSION) FROM DUNAPORT_VERSION")) {
            try {
                createLedger(tr);
            } catch (const std::exception&) {
                restartDiscarding(tr);
                ui.error(std::string("Error al crear tabla de versiones B2B") + kAdvice);
            }
            Inicializar_Transacciones(tr, "N");
        }
    } catch (const std::exception&) {
        restartDiscarding(tr);
        return false;
    }

    for (int step = 1; step <= lastStep; ++step) {
        if (!guardedStep(tr, ui, portalSteps, step)) {
            return false;
        }
        if (step == 9) {
            try {
                Inicializar_Transacciones(tr, "S");
                ensureSettingsRow(tr);
            } catch (const std::exception&) {
                restartDiscarding(tr);
                ui.error(settingsMessage());
                return false;
            }
        }
    }
    return true;
}

}  // namespace sorvex::schema
