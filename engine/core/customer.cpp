/*
 * Finds or creates, in the caller's transaction, the ERP customer and address for one store order.
 * Consignatario first resolves the customer or consignee address by upper-cased name. Only when an
 * address must be created does it resolve the country, then the state under that country, then the
 * city under that state, through buscaOCreaGeografia. primerId turns "no row" into 0, and idONulo
 * writes any id of 0 or less as NULL.
 */
#include "engine/core/customer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "shared/gencatid.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

// Ids of 0 or less are written as NULL; e.g. a blank country gives paisId 0, and the address gets
// PAIS_ID NULL.
db::Value idONulo(int64_t id) { return id > 0 ? db::Value(id) : db::Value(); }
// Only an exactly empty text becomes NULL, so callers trim first where blanks should count as
// empty (the phones).
db::Value textoONulo(const std::string& texto) { return texto.empty() ? db::Value() : db::Value(texto); }

// Returns the first column of the first row, or 0 when no row comes back; any further rows are
// ignored.
int64_t primerId(db::Query& q) {
    q.execute();
    if (!q.next()) return 0;
    return q.field(0).asInt();
}

}  // namespace

std::string Recorta(std::string_view texto) { return text::trim(texto); }

// tm_year counts from 1900 and tm_mon from 0, hence the offsets; the fraction is always 0.
db::Timestamp HoraLocal() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

namespace {

// A country, state or city by upper-cased name within its parent; created when missing and the name
// is not blank. 0 when the name is blank. A parent id of 0 is kept as NULL, so rows under no parent
// are found again instead of being created once per order.
struct Geografia {
    const char* tabla;
    const char* columnaId;
    const char* columnaPadre;  // nullptr for countries
};

constexpr Geografia kPais{"PAISES", "PAIS_ID", nullptr};
constexpr Geografia kEstado{"ESTADOS", "ESTADO_ID", "PAIS_ID"};
constexpr Geografia kCiudad{"CIUDADES", "CIUDAD_ID", "ESTADO_ID"};

// Compares UPPER(NOMBRE) with the name upper-cased and cut to 50 characters, so "Jalisco" finds
// "JALISCO". A new row gets a GenCatId id and its time from reloj(), not from the server.
int64_t buscaOCreaGeografia(db::Transaction& tr, const Geografia& g, const std::string& nombre, int64_t padreId,
                            const RelojLocal& reloj) {
    const std::string nombreMayus = MayusculasCorta(nombre, 50);
    // Table and column names come from the fixed list above.
    std::string sql = std::string("SELECT ") + g.columnaId + " FROM " + g.tabla + " WHERE UPPER( NOMBRE ) = :NOMBRE";
    // IS NOT DISTINCT FROM lets a NULL parent match the NULL that idONulo gives for parent 0. It
    // also keeps a state inside its country: TEXAS stored under another country is not found under
    // Mexico, so a second TEXAS is created there.
    if (g.columnaPadre) sql += std::string(" AND ") + g.columnaPadre + " IS NOT DISTINCT FROM :PADRE_ID";
    db::Query busca(tr, sql);
    busca.setParam("NOMBRE", nombreMayus);
    if (g.columnaPadre) busca.setParam("PADRE_ID", idONulo(padreId));
    int64_t id = primerId(busca);
    if (id > 0 || Recorta(nombre).empty()) return id;

    id = GenCatId(tr);
    db::Query inserta(tr);
    // No parent column means PAISES and ESTADOS means states; any other table is cities. Only
    // countries and states get an abbreviation cut to 10 characters.
    if (g.columnaPadre == nullptr) {
        inserta.setSql(
            "INSERT INTO PAISES (PAIS_ID, NOMBRE, NOMBRE_ABREV, CLAVE_FISCAL, ES_PREDET, USUARIO_CREADOR, "
            "FECHA_HORA_CREACION, USUARIO_AUT_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, USUARIO_AUT_MODIF) "
            "VALUES (:ID, :NOMBRE, :NOMBRE_ABREV, '', 'N', 'SYSDBA', :FECHA, NULL, NULL, NULL, NULL)");
        inserta.setParam("NOMBRE_ABREV", MayusculasCorta(nombre, 10));
    } else if (std::string_view(g.tabla) == "ESTADOS") {
        inserta.setSql(
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, NOMBRE_ABREV, CLAVE_FISCAL, ES_PREDET, PAIS_ID, USUARIO_CREADOR, "
            "FECHA_HORA_CREACION, USUARIO_AUT_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, USUARIO_AUT_MODIF) "
            "VALUES (:ID, :NOMBRE, :NOMBRE_ABREV, '', 'N', :PADRE_ID, 'SYSDBA', :FECHA, NULL, NULL, NULL, NULL)");
        inserta.setParam("NOMBRE_ABREV", MayusculasCorta(nombre, 10));
        inserta.setParam("PADRE_ID", idONulo(padreId));
    } else {
        inserta.setSql(
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ES_PREDET, ESTADO_ID, USUARIO_CREADOR, FECHA_HORA_CREACION, "
            "USUARIO_AUT_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, USUARIO_AUT_MODIF) "
            "VALUES (:ID, :NOMBRE, 'N', :PADRE_ID, 'SYSDBA', :FECHA, NULL, NULL, NULL, NULL)");
        inserta.setParam("PADRE_ID", idONulo(padreId));
    }
    inserta.setParam("ID", id);
    inserta.setParam("NOMBRE", nombreMayus);
    inserta.setParam("FECHA", reloj());
    inserta.execute();
    return id;
}

// A missing row or an id of 0 or less throws `faltante`, which Consignatario's catch turns into
// Errordir.
int64_t predeterminado(db::Transaction& tr, const char* sql, const char* faltante) {
    db::Query q(tr, sql);
    int64_t id = primerId(q);
    if (id <= 0) throw std::runtime_error(faltante);
    return id;
}

}  // namespace

bool Consignatario(db::Transaction& tr, const DatosConsignatario& d, int64_t& ClienteID, int64_t& DirCliId,
                   std::string& Errordir, const RelojLocal& reloj) {
    const std::string tipo = d.Tipo;
    // This returns before the try, so ClienteID, DirCliId and Errordir keep the caller's values.
    if (tipo != "C" && tipo != "N") return false;
    bool creaDireccion = false;
    try {
        // Used both to look up and to write; e.g. 240 "x" plus "ñandú" becomes 200 "X".
        const std::string nombre = MayusculasCorta(d.NombreConsig, 200);
        if (tipo == "C") {
            // ClienteID is never changed on this path; an address is created only when none of
            // that customer's addresses has this consignee name.
            db::Query q(tr,
                        "SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = :NOMBRE_CONSIG "
                        "AND CLIENTE_ID = :CLIENTE_ID");
            q.setParam("NOMBRE_CONSIG", nombre);
            q.setParam("CLIENTE_ID", ClienteID);
            DirCliId = primerId(q);
            creaDireccion = DirCliId == 0;
        } else {
            // The customers of that name with their principal address. The customers are read first (no
            // index of the ERP's serves the upper-cased name, so the whole customer table), then each
            // one's addresses through the ERP's index by customer: the outer side of a left join is
            // always read first, whereas an inner join let the optimiser, misled by statistics measured
            // on a near-empty table, read every address of the company for each order.
            db::Query q(tr,
                        "SELECT A.CLIENTE_ID, B.DIR_CLI_ID FROM CLIENTES A "
                        "LEFT JOIN DIRS_CLIENTES B ON (A.CLIENTE_ID = B.CLIENTE_ID AND B.ES_DIR_PPAL = 'S') "
                        "WHERE UPPER(A.NOMBRE) = UPPER(:NOMBRE) AND B.DIR_CLI_ID IS NOT NULL");
            q.setParam("NOMBRE", nombre);
            q.execute();
            // Only the first match is read. The WHERE test on DIR_CLI_ID drops customers without a
            // principal address, so such a customer counts as not found and a second one of the
            // same name is created.
            ClienteID = 0;
            DirCliId = 0;
            if (q.next()) {
                ClienteID = q.field(0).asInt();
                DirCliId = q.field(1).asInt();
            }
            q.close();
            if (ClienteID == 0) {
                // Both defaults are read before any insert, so a missing one throws before a
                // customer row exists.
                const int64_t moneda = predeterminado(tr, "SELECT FIRST 1 MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S'",
                                                      "No existe una moneda predeterminada en Ordaxis.");
                const int64_t condicion =
                    predeterminado(tr, "SELECT FIRST 1 COND_PAGO_ID FROM CONDICIONES_PAGO WHERE ES_PREDET = 'S'",
                                   "No existe una condición de pago predeterminada en Ordaxis.");
                ClienteID = GenCatId(tr);
                db::Query ins(tr,
                              "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, CONTACTO2, ESTATUS, CAUSA_SUSP, "
                              "FECHA_SUSP, COBRAR_IMPUESTOS, RETIENE_IMPUESTOS, SUJETO_IEPS, GENERAR_INTERESES, "
                              "EMITIR_EDOCTA, LIMITE_CREDITO, MONEDA_ID, COND_PAGO_ID, TIPO_CLIENTE_ID, "
                              "ZONA_CLIENTE_ID, COBRADOR_ID, VENDEDOR_ID, NOTAS, CUENTA_CXC, CUENTA_ANTICIPOS, "
                              "FORMATOS_EMAIL, RECEPTOR_CFD, NUM_PROV_CLIENTE, CAMPOS_ADDENDA, USUARIO_CREADOR, "
                              "FECHA_HORA_CREACION, USUARIO_AUT_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, "
                              "USUARIO_AUT_MODIF) VALUES (:CLIENTE_ID, :NOMBRE, :CONTACTO1, NULL, 'A', NULL, NULL, "
                              "'S', 'S', 'S', 'S', 'S', 0, :MONEDA_ID, :COND_PAGO_ID, :TIPO_CLIENTE_ID, NULL, NULL, "
                              "NULL, :NOTAS, NULL, NULL, NULL, 'GENERICO', NULL, NULL, :USUARIO, LOCALTIMESTAMP, "
                              "NULL, NULL, NULL, NULL)");
                ins.setParam("CLIENTE_ID", ClienteID);
                ins.setParam("NOMBRE", nombre);
                ins.setParam("CONTACTO1", MayusculasCorta(d.Contacto, 50));
                ins.setParam("MONEDA_ID", moneda);
                ins.setParam("COND_PAGO_ID", condicion);
                ins.setParam("TIPO_CLIENTE_ID", idONulo(d.TipoClienteID));
                // Notes are stored as delivered; the address's REFERENCIA gets the upper-cased
                // form, cut to 100 characters.
                ins.setParam("NOTAS", d.Notas);
                ins.setParam("USUARIO", MayusculasCorta(tr.connection().params().user, 31));
                ins.execute();
                creaDireccion = true;
            }
        }

        // Reached when an existing address ('C') or customer ('N') was found; its ids are already
        // set, and no geography or address is written.
        if (!creaDireccion) return false;

        const int64_t paisId = buscaOCreaGeografia(tr, kPais, d.Pais, 0, reloj);
        const int64_t estadoId = buscaOCreaGeografia(tr, kEstado, d.Estado, paisId, reloj);
        const int64_t ciudadId = buscaOCreaGeografia(tr, kCiudad, d.Ciudad, estadoId, reloj);

        DirCliId = GenCatId(tr);
        db::Query ins(tr,
                      "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, NOMBRE_CALLE, "
                      "NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, REFERENCIA, CIUDAD_ID, ESTADO_ID, PAIS_ID, "
                      "CODIGO_POSTAL, TELEFONO1, TELEFONO2, FAX, EMAIL, RFC_CURP, CONTACTO, VIA_EMBARQUE_ID, "
                      "ES_DIR_PPAL, USAR_PARA_ENVIOS, USAR_PARA_FACTURAR, GLN, TIPO_PERSONA, CLAVE_REGIMEN_FISCAL) "
                      "VALUES (:DIR_CLI_ID, :CLIENTE_ID, :NOMBRE_CONSIG, :CALLE, :NOMBRE_CALLE, '', '', :COLONIA, '', "
                      ":REFERENCIA, :CIUDAD_ID, :ESTADO_ID, :PAIS_ID, :CODIGO_POSTAL, :TELEFONO1, :TELEFONO2, NULL, "
                      ":EMAIL, :RFC_CURP, :CONTACTO, NULL, :ES_DIR_PPAL, 'S', 'S', NULL, 'F', '616')");
        ins.setParam("DIR_CLI_ID", DirCliId);
        ins.setParam("CLIENTE_ID", ClienteID);
        // 'N' addresses are principal, which the 'N' lookup needs to find this customer on the
        // next order; 'C' addresses keep the consignee name and are not principal.
        ins.setParam("NOMBRE_CONSIG", tipo == "C" ? nombre : std::string("Dirección principal"));
        ins.setParam("CALLE", MayusculasCorta(d.Direccion, 430));
        ins.setParam("NOMBRE_CALLE", MayusculasCorta(d.Direccion, 100));
        ins.setParam("COLONIA", MayusculasCorta(d.Colonia, 100));
        ins.setParam("REFERENCIA", MayusculasCorta(d.Notas, 100));
        ins.setParam("CIUDAD_ID", idONulo(ciudadId));
        ins.setParam("ESTADO_ID", idONulo(estadoId));
        ins.setParam("PAIS_ID", idONulo(paisId));
        ins.setParam("CODIGO_POSTAL", Recorta(d.Cp).empty() ? db::Value() : db::Value(MayusculasCorta(d.Cp, 10)));
        // Phones are trimmed before cutting, so " 3312345678 " is stored as "3312345678"; an empty
        // phone is NULL.
        ins.setParam("TELEFONO1", textoONulo(MayusculasCorta(Recorta(d.Tel1), 35)));
        ins.setParam("TELEFONO2", textoONulo(MayusculasCorta(Recorta(d.Tel2), 35)));
        // Email keeps its case; RFC is only cut to 18 characters and keeps any leading blank.
        ins.setParam("EMAIL", Recorta(d.Email).empty() ? db::Value() : db::Value(CortaTexto(d.Email, 200)));
        ins.setParam("RFC_CURP", CortaTexto(d.RFC, 18));
        ins.setParam("CONTACTO", MayusculasCorta(d.Contacto, 50));
        ins.setParam("ES_DIR_PPAL", std::string(tipo == "N" ? "S" : "N"));
        ins.execute();
        return true;
    } catch (const std::exception& e) {
        // Rows inserted before the failure, such as geography or the customer, are not undone
        // here.
        Errordir = "Error al asignar el cliente: " + std::string(e.what());
        ClienteID = 0;
        DirCliId = 0;
        return false;
    }
}

}  // namespace sorvex::engine
