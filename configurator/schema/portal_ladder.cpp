#include "configurator/schema/portal_ladder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "configurator/schema/ladder.h"
#include "configurator/schema/ledger.h"
#include "platform/db/script.h"
#include "shared/transacciones.h"

namespace sorvex::schema {

namespace fs = std::filesystem;

namespace {

using namespace detail;

const std::string kLedger = "DUNAPORT_VERSION";

// The settings block sits between steps 9 and 10 and counts as position 10 in the messages, so
// steps 10 to 21 name themselves 11 to 22.
std::string stepName(int step) {
    return std::to_string(step <= 9 ? step : step + 1) + " B2B";
}

std::string settingsMessage() {
    return std::string("Error al actualizar al Paso 10") + kAdvice;
}

void runScriptFile(db::Transaction& tr, const fs::path& file) {
    const db::ScriptResult result = db::runScript(tr, readStepFile(file));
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

void runStep(db::Transaction& tr, const fs::path& portalSteps, int step) {
    // Step 1 creates the settings table only where an older portal installation has not already.
    if (step == 1 && runs(tr, "SELECT MAX(CONFIG_ID) FROM DUNAPORT_CONFIG")) {
        return;
    }
    runScriptFile(tr, portalStepFile(portalSteps, step));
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

enum class Outcome { Done, Failed, ConnectionGone };

// A failure that every later statement would repeat: the ladder ends at once instead of showing one
// message per remaining step.
Outcome failureOutcome(const std::exception& e, db::Transaction& tr) {
    const auto* dbError = dynamic_cast<const db::Error*>(&e);
    if ((dbError != nullptr && dbError->connectionLost()) || !tr.connection().connected()) {
        return Outcome::ConnectionGone;
    }
    return Outcome::Failed;
}

// One guarded step, rolled back and shown once when it fails.
Outcome guardedStep(db::Transaction& tr, ui::UiServices& ui, const fs::path& portalSteps, int step) {
    try {
        Inicializar_Transacciones(tr, "S");
        if (ledgerVersion(tr, kLedger) != step - 1) {
            return Outcome::Done;
        }
        runStep(tr, portalSteps, step);
        recordStep(tr, kLedger, step);
        if (tr.isActive()) {
            tr.commit();
        }
        return Outcome::Done;
    } catch (const std::exception& e) {
        restartDiscarding(tr);
        if (dynamic_cast<const MissingFile*>(&e) != nullptr) {
            ui.error("Error al actualizar al Paso " + stepName(step) + ". " + e.what());
        } else {
            ui.error("Error al actualizar al Paso " + stepName(step) + kAdvice);
        }
        return failureOutcome(e, tr);
    }
}

// The settings block, shown as "Paso 10" when it fails.
Outcome settingsBlock(db::Transaction& tr, ui::UiServices& ui) {
    try {
        Inicializar_Transacciones(tr, "S");
        ensureSettingsRow(tr);
        return Outcome::Done;
    } catch (const std::exception& e) {
        restartDiscarding(tr);
        ui.error(settingsMessage());
        return failureOutcome(e, tr);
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
    return ledgerVersion(tr, kLedger);
}

bool ActualizaMetadatosB2B(db::Transaction& trMetadatos, ui::UiServices& ui, const fs::path& portalSteps,
                           int lastStep) {
    db::Transaction& tr = trMetadatos;
    if (!openLadder(tr, ui, kLedger, "Error al crear tabla de versiones B2B")) {
        return false;
    }

    // After a failed step the later steps would only find the ledger behind them, so they are not
    // tried (one message per call); the settings block still runs, so the portal always has its
    // default row.
    bool result = true;
    bool stepFailed = false;
    for (int step = 1; step <= lastStep; ++step) {
        if (!stepFailed) {
            const Outcome outcome = guardedStep(tr, ui, portalSteps, step);
            if (outcome == Outcome::ConnectionGone) {
                return false;
            }
            if (outcome == Outcome::Failed) {
                result = false;
                stepFailed = true;
            }
        }
        if (step == 9) {
            const Outcome outcome = settingsBlock(tr, ui);
            if (outcome == Outcome::ConnectionGone) {
                return false;
            }
            if (outcome == Outcome::Failed) {
                result = false;
            }
        }
    }
    return result;
}

}  // namespace sorvex::schema
