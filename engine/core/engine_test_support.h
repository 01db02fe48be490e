#pragma once
// Test harness of the engine: a fresh company database at the required schema, Conexion.ini pointing
// at it in a folder of its own, scripted UI services, a server clock the test sets, a stub settings
// load and recording workers for every store account.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "platform/db/db.h"
#include "shared/conexion_ini.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"

namespace sorvex::engine::testing {

namespace fs = std::filesystem;

inline std::string texto(const db::Timestamp& t) { return t.toString(); }

// Records every call it gets as "<kind> <account> <operation> <argument>".
class RecordingWorker : public StoreWorker {
public:
    RecordingWorker(std::vector<std::string>& calls, StoreKind kind, int cuenta)
        : calls_(calls), nombre_(storeKindName(kind) + " " + std::to_string(cuenta)) {}

    bool articulosOk = true;          // what Articulos returns
    std::function<void()> alTrabajar;  // runs inside every call (pump, write a log line, throw ...)

    bool Documentos(int lTipo) override { return anota("Documentos " + std::to_string(lTipo)); }
    bool DocumentosOAuth(int lTipo) override { return anota("DocumentosOAuth " + std::to_string(lTipo)); }
    bool Articulos(const std::optional<db::Timestamp>& c) override {
        anota("Articulos " + (c ? texto(*c) : std::string("sin corte")));
        return articulosOk;
    }
    bool Variantes(const db::Timestamp& c) override { return anota("Variantes " + texto(c)); }
    bool VariantesParciales(const db::Timestamp& c) override { return anota("VariantesParciales " + texto(c)); }
    bool Catalogos(const db::Timestamp& c) override { return anota("Catalogos " + texto(c)); }
    bool Duplicados(const db::Timestamp& c) override { return anota("Duplicados " + texto(c)); }

private:
    bool anota(const std::string& que) {
        calls_.push_back(nombre_ + " " + que);
        if (alTrabajar) alTrabajar();
        return true;
    }
    std::vector<std::string>& calls_;
    std::string nombre_;
};

struct Cuenta {
    StoreKind kind;
    int cuenta;
};

inline const std::vector<Cuenta>& todasLasCuentas() {
    static const std::vector<Cuenta> cuentas = {
        {StoreKind::Amazon, 1},     {StoreKind::MercadoLibre, 1}, {StoreKind::MercadoLibre, 2},
        {StoreKind::MercadoLibre, 3}, {StoreKind::WooCommerce, 1}, {StoreKind::WooCommerce, 2},
        {StoreKind::WooCommerce, 3}, {StoreKind::WooCommerce, 4}, {StoreKind::Shopify, 1},
        {StoreKind::Shopify, 2},    {StoreKind::Shopify, 3},      {StoreKind::Magento, 1},
        {StoreKind::PrestaShop, 1}, {StoreKind::Ebay, 1},         {StoreKind::Linio, 1}};
    return cuentas;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        carpeta_ = db_.folder() / "programa";
        fs::create_directories(carpeta_);
    }

    // Conexion.ini for the test database (local, SYSDBA), plus the hours keys when given.
    void escribeConexion(const std::string& horasAuto = "", const std::string& horasManual = "") {
        ConexionValues v;
        v.usuario = "SYSDBA";
        v.passwd = "masterkey";
        v.datos = db_.path().parent_path().string() + "/";
        v.empresa = db_.path().filename().string();
        v.lr = "L";
        v.tipoConexion = "TCP";
        GuardaConexion(archivoConexion(), v);
        if (!horasAuto.empty()) GrabaIni(archivoConexion(), "1", horasAuto);
        if (!horasManual.empty()) GrabaIni(archivoConexion(), "2", horasManual);
    }
    fs::path archivoConexion() const { return carpeta_ / "Conexion.ini"; }

    // Builds the engine (not connected yet), with the stub settings load or the given one.
    Engine& crea(Engine::CargaAjustes cargaReal = {}) {
        engine_ = std::make_unique<Engine>(
            ui_, cargaReal ? std::move(cargaReal) : Engine::CargaAjustes([this](EngineContext& ctx) { return carga(ctx); }),
            Engine::Options{.carpetaPrograma = carpeta_, .http = {}});
        engine_->ctx().relojServidor = [this] { return reloj_; };
        return *engine_;
    }

    // Conexion.ini, engine, FormCreate and FormShow; fails the test when start-up did not get through.
    Engine& arranca(Engine::CargaAjustes cargaReal = {}) {
        if (!fs::exists(archivoConexion())) escribeConexion();
        crea(std::move(cargaReal));
        EXPECT_TRUE(engine_->Conectar());
        EXPECT_TRUE(engine_->FormShow()) << ::testing::PrintToString(ui_.texts());
        return *engine_;
    }

    // Recording workers for every account; the settings stub enables the given codes.
    void registraTodos() {
        for (const auto& c : todasLasCuentas()) {
            auto w = std::make_unique<RecordingWorker>(llamadas_, c.kind, c.cuenta);
            workers_[std::string(storeCode(c.kind, c.cuenta))] = w.get();
            engine_->workers().registrar(c.kind, c.cuenta, std::move(w));
        }
    }

    // The stub settings load: the enabled codes come from `activas`; it writes a line as the real load
    // does and counts its calls.
    bool carga(EngineContext& ctx) {
        ++cargas_;
        if (falloCarga_) throw std::runtime_error(*falloCarga_);
        ctx.stores.disableAll();
        ctx.mEventos.add("Tiendas activas: ");
        for (const auto& code : activas_) ctx.stores.setEnabled(code, true);
        for (int i = 0; i < 4; ++i) ctx.stores.wooCommerce[i].EsOauth = oauthWoo_[i];
        for (int i = 0; i < 3; ++i) ctx.stores.shopify[i].VariablesPar = parcialesShopify_[i];
        if (activas_.empty()) ctx.mEventos.add("No se han seleccionado tiendas a sincronizar. Agréguelas desde el configurador.");
        if (ctx.trTrans->isActive()) ctx.trTrans->rollback();
        ctx.trTrans->start();
        return !activas_.empty();
    }

    // Runs statements in their own committed transaction.
    void ejecuta(const std::string& sql) {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        tr.executeImmediate(sql);
        tr.commit();
    }
    // The rows of a query as text, columns separated by " | ".
    std::vector<std::string> filas(const std::string& sql) { return testkit::committedRows(db_.params(), sql); }
    // Every line of every stored run log and store-log row (broken at CR, LF or CR LF) has at most
    // `largo` bytes; gives how many of them hold `fragmento`.
    int lineasGuardadasCon(std::string_view fragmento, std::size_t largo) {
        int con = 0;
        for (const char* sql : {"SELECT \"LOG\" FROM ZELTAR_LOG", "SELECT \"LOG\" FROM ZELTAR_LOG_EVENTOS"}) {
            for (const std::string& texto : filas(sql)) {
                for (std::string_view resto = texto;;) {
                    const std::size_t fin = resto.find_first_of("\r\n");
                    const std::string_view linea = resto.substr(0, fin);
                    EXPECT_LE(linea.size(), largo) << linea.substr(0, 200);
                    if (linea.find(fragmento) != std::string_view::npos) ++con;
                    if (fin == std::string_view::npos) break;
                    resto.remove_prefix(fin + 1);
                }
            }
        }
        return con;
    }
    void config(const std::string& nombre, const std::string& valor, bool blob = false) {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query q(tr, blob ? "INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR_BLOB) VALUES (GEN_ID(ID_CATALOGOS, 1), :N, :V)"
                             : "INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (GEN_ID(ID_CATALOGOS, 1), :N, :V)");
        q.setParam("N", nombre);
        q.setParam("V", valor);
        q.execute();
        tr.commit();
    }
    // A schedule: opcion 'M' (every tiempo minutes) or 'H' with fixed hours "HH:MM".
    void frecuencia(int id, const std::string& tipo, const std::string& opcion, int tiempo,
                    const std::vector<std::string>& horas = {}) {
        ejecuta("INSERT INTO ZELTAR_FRECUENCIAS (FRECUENCIA_ID, TIPO, OPCION, TIEMPO) VALUES (" + std::to_string(id) +
                ", '" + tipo + "', '" + opcion + "', " + std::to_string(tiempo) + ")");
        int n = 0;
        for (const auto& h : horas)
            ejecuta("INSERT INTO ZELTAR_FRECUENCIAS_HORAS (FRECUENCIA_HORA_ID, FRECUENCIA_ID, HORA) VALUES (" +
                    std::to_string(id * 100 + ++n) + ", " + std::to_string(id) + ", '" + h + ":00')");
    }
    // The engine's attachment, as the server numbers it.
    int64_t idConexionMotor() {
        db::Transaction& tr = *engine_->ctx().trTransLog;
        if (!tr.isActive()) tr.start();
        const int64_t id = db::primerEntero(tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        tr.commit();
        return id;
    }
    // Ends that attachment from a second one, as a server restart or a network cut does.
    void terminaConexion(int64_t id) {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        db::ejecuta(tr, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID", {{"ID", id}});
        tr.commit();
    }
    // Queue rows as "PROCESO | ESTATUS | FECHA_HORA".
    std::vector<std::string> cola() {
        return filas("SELECT PROCESO, ESTATUS, FECHA_HORA FROM ZELTAR_LOG ORDER BY LOG_ID");
    }

    testkit::SchemaDatabase db_;
    testkit::FakeUi ui_;
    fs::path carpeta_;
    std::unique_ptr<Engine> engine_;
    db::Timestamp reloj_{2026, 1, 15, 10, 0, 0, 0};
    std::vector<std::string> activas_;
    std::string oauthWoo_[4];
    std::string parcialesShopify_[3];
    std::optional<std::string> falloCarga_;
    int cargas_ = 0;
    std::vector<std::string> llamadas_;
    std::map<std::string, RecordingWorker*> workers_;
};

}  // namespace sorvex::engine::testing
