#pragma once
// What the configurator's model tests share: a program folder whose Conexion.ini names a test
// database, and the start-up model on it with the installed schema files.
#include <filesystem>
#include <memory>
#include <string>

#include "configurator/main/principal.h"
#include "configurator/main/store_pages.h"
#include "configurator/schema/portal_ladder.h"
#include "shared/conexion_ini.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"

namespace sorvex::configurator::test {

namespace fs = std::filesystem;

inline ConexionValues conexionA(const fs::path& baseDeDatos, std::string mlDuplicado = "N") {
    ConexionValues v;
    v.usuario = "SYSDBA";
    v.datos = baseDeDatos.parent_path().string() + "/";
    v.empresa = baseDeDatos.filename().string();
    v.lr = "L";
    v.tipoConexion = "TCP";
    v.mlDuplicado = std::move(mlDuplicado);
    return v;
}

inline Principal::Opciones opcionesEn(const fs::path& carpeta) {
    Principal::Opciones o;
    o.carpeta = carpeta;
    o.archivos = testkit::installedSchemaFiles();
    o.pasosPortal = schema::portalStepsIn(fs::path(SORVEX_BINARY_DIR) / "bin");
    return o;
}

// A folder of its own beside the database, with Conexion.ini when `escribeIni`.
inline fs::path carpetaPrograma(const fs::path& baseDeDatos, bool escribeIni = true, std::string mlDuplicado = "N") {
    const fs::path carpeta = baseDeDatos.parent_path() / "programa";
    fs::create_directories(carpeta);
    if (escribeIni) GuardaConexion(carpeta / "Conexion.ini", conexionA(baseDeDatos, std::move(mlDuplicado)));
    return carpeta;
}

inline int64_t consultaEntero(db::Connection& c, const std::string& sql) {
    db::Transaction tr(c);
    tr.start();
    db::Query q(tr, sql);
    q.execute();
    return q.next() ? q.field(0).asInt() : -1;
}

inline std::string consultaTexto(db::Connection& c, const std::string& sql) {
    db::Transaction tr(c);
    tr.start();
    db::Query q(tr, sql);
    q.execute();
    return q.next() ? q.field(0).asString() : "<ninguna>";
}

// Runs one statement in a transaction of its own and commits it.
inline void ejecutaSql(db::Connection& c, const std::string& sql) {
    db::Transaction tr(c);
    tr.start();
    tr.executeImmediate(sql);
    tr.commit();
}

}  // namespace sorvex::configurator::test
