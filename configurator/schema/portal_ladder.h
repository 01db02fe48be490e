#pragma once
// The portal ladder: brings the Dunaport portal's own tables and procedures inside a company
// database to version 21, one recorded step at a time (ledger DUNAPORT_VERSION), and keeps the
// portal's settings row in DUNAPORT_CONFIG.
//
// Step scripts are data files: <program folder>/schema/portal/step_NN.sql (NN = the step, two
// digits), copied there by the build.
#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema {

inline constexpr int kVersionPortal = 21;

// Stamping service address of the default settings row. The portal's owner sets the real one; this
// host cannot resolve, so nothing is sent anywhere until then.
inline constexpr const char* kDefaultStampingAddress = "https://timbrado.invalid/timbre/timbrarV5.aspx";

// <folder>/schema/portal: where the installed portal step files are.
std::filesystem::path portalStepsBesideProgram();
std::filesystem::path portalStepsIn(const std::filesystem::path& programFolder);

// The script file of a portal step (1..21).
std::filesystem::path portalStepFile(const std::filesystem::path& portalSteps, int step);

// Current portal version: MAX(VERSION) of DUNAPORT_VERSION, 0 when it is empty. Throws db::Error
// when the ledger cannot be read.
int portalVersion(db::Transaction& tr);

// Runs every portal step the database has not received yet, in order, each in trMetadatos together
// with its ledger row, and between steps 9 and 10 inserts the default settings row when
// DUNAPORT_CONFIG is empty. Returns true when nothing failed (also when nothing was due).
// Starts by rolling trMetadatos back, which also discards what a failed main ladder left in it.
// A failed step is rolled back and shown once as an error box ("Error al actualizar al Paso n B2B.
// ..."); the later steps are not tried, but the settings block still runs (its own failure is
// "Paso 10"), and the result is false; the next call retries the step. A lost connection ends the
// ladder at once. Nothing escapes as an exception.
// lastStep stops the ladder early; only tests build databases at an older portal version with it.
bool ActualizaMetadatosB2B(db::Transaction& trMetadatos, ui::UiServices& ui,
                           const std::filesystem::path& portalSteps = portalStepsBesideProgram(),
                           int lastStep = kVersionPortal);

}  // namespace sorvex::schema
