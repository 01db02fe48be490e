#pragma once
// The main upgrade ladder: brings the system's own schema inside a company database to version 107,
// one recorded step at a time (ledger ZELTAR_VERSION).
//
// Step scripts are data files: <program folder>/schema/main/step_NNN.sql (NNN = the step, three
// digits), and the category descriptions of step 7 are <program folder>/1.lob. The build copies
// them beside the programs; programFolder() gives the running program's folder.
#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema {

// The version the engine requires.
inline constexpr int kVersionMain = 107;

// The folder of the running executable (where the schema files are installed).
std::filesystem::path programFolder();

// Where a ladder finds its files.
struct SchemaFiles {
    std::filesystem::path mainSteps;  // step_NNN.sql of the main ladder
    std::filesystem::path blobFile;   // 1.lob, read by step 7

    // The installed layout: <folder>/schema/main and <folder>/1.lob.
    static SchemaFiles besideProgram(const std::filesystem::path& folder = programFolder());
};

// The file that holds the script a step runs (step 77 runs the script of step 76 again); empty for
// the steps that run inline statements (78, 80, 97).
std::filesystem::path mainStepFile(const SchemaFiles& files, int step);

// Runs every step the database has not received yet, in order, each in trMetadatos together with its
// ledger row, and returns true when none failed (also when nothing was due).
// A failed step is rolled back, shown once as an error box ("Error al actualizar al Paso k. ..."),
// and ends the ladder with false; the next call retries it. Nothing escapes as an exception: an
// error outside a step (the opening rollback, a broken connection) also ends it with false.
// lastStep stops the ladder early; only tests build databases at an older version with it.
// With every step in, it then keeps the look-up indexes (lookup_indexes.h), whose failure is shown
// and leaves the result true.
bool ActualizaMetadatos(db::Transaction& trMetadatos, ui::UiServices& ui,
                        const SchemaFiles& files = SchemaFiles::besideProgram(),
                        int lastStep = kVersionMain);

}  // namespace sorvex::schema
