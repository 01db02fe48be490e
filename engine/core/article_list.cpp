#include "engine/core/article_list.h"

#include <vector>

#include "engine/core/engine_context.h"
#include "shared/gencatid.h"

namespace sorvex::engine {

namespace {

std::vector<int> ids(db::Query& q, const char* campo) {
    std::vector<int> out;
    while (q.next()) out.push_back(static_cast<int>(q.field(campo).asInt()));
    return out;
}

// The variant tables of the store kinds whose variant members stay out of the plain list.
struct TablasVariantes {
    const char* enc;
    const char* det;
};
const TablasVariantes* tablasVariantes(const std::string& tienda) {
    static constexpr TablasVariantes shopify{"ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET"};
    static constexpr TablasVariantes woo{"ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_DET"};
    static constexpr TablasVariantes ml{"ZELTAR_VARIANTES_ML_ENC", "ZELTAR_VARIANTES_ML_DET"};
    if (tienda == "S") return &shopify;
    if (tienda == "O") return &woo;
    if (esMercadoLibre(tienda)) return &ml;
    return nullptr;
}

}  // namespace

void ListaArticulos::correr(db::Query& q) {
    ++sentencias_;
    q.execute();
}

void ListaArticulos::BuscarArticulosLocales(int FTiendaId) {
    db::Transaction& tr = e_.tr;
    {
        db::Query q(tr,
                    "UPDATE ZELTAR_CATEGORIAS_ARTICULOS "
                    "SET VALIDADO = 'N' "
                    "WHERE (TIENDA_LINEA_ID = :TIENDA_LINEA_ID); ");
        q.setParam("TIENDA_LINEA_ID", FTiendaId);
        correr(q);
    }
    std::string opcion;
    {
        db::Query q(tr, "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID; ");
        q.setParam("TIENDA_LINEA_ID", FTiendaId);
        correr(q);
        if (q.next()) opcion = q.field("OPCION_SINCRONIZAR").asString();
    }

    if (opcion == "G") {
        // Each selection is read whole before it is worked on: the work sets and rolls back savepoints.
        // The account's chosen ids of one selection table.
        auto elegidos = [&](const char* sql, const char* campo) {
            db::Query q(tr, sql);
            q.setParam("TIENDA_LINEA_ID", FTiendaId);
            correr(q);
            return ids(q, campo);
        };
        const std::vector<int> grupos = elegidos(
            "SELECT GRUPO_LINEA_ID "
            "FROM ZELTAR_GRUPOS_LINEAS "
            "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ",
            "GRUPO_LINEA_ID");
        for (int g : grupos) RegistrarDatosG("", g, FTiendaId);
        const std::vector<int> lineas = elegidos(
            "SELECT LINEA_ARTICULO_ID "
            "FROM ZELTAR_LINEAS_ARTICULOS  "
            "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ",
            "LINEA_ARTICULO_ID");
        for (int l : lineas) RegistrarDatosL("", l, FTiendaId);
        const std::vector<int> articulos = elegidos(
            "SELECT ARTICULO_ID "
            "FROM ZELTAR_ARTICULOS "
            "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ",
            "ARTICULO_ID");
        // A chosen single article confirms a row already in the list; it adds none.
        for (int a : articulos) confirmar(a, FTiendaId);
    } else if (opcion == "T") {
        std::vector<int> activos;
        {
            db::Query q(tr,
                        "SELECT A.ARTICULO_ID, A.ESTATUS, A.SEGUIMIENTO "
                        "FROM ARTICULOS A");
            correr(q);
            while (q.next())
                if (q.field("ESTATUS").asString() == "A")
                    activos.push_back(static_cast<int>(q.field("ARTICULO_ID").asInt()));
        }
        for (int a : activos) {
            if (tieneFila(a, FTiendaId))
                confirmar(a, FTiendaId);
            else
                RegistrarDatosA("I", a, FTiendaId);
        }
    }

    // Rows still 'N' go; rows added by this rebuild hold no value and stay.
    db::Query q(tr,
                "DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND VALIDADO <> 'S' ");
    q.setParam("TIENDA_LINEA_ID", FTiendaId);
    correr(q);
}

bool ListaArticulos::tieneFila(int articuloId, int FTiendaId) {
    db::Query q(e_.tr,
                "SELECT ZELTAR_CATEGORIA_ARTICULO_ID "
                "FROM ZELTAR_CATEGORIAS_ARTICULOS "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND ARTICULO_ID = :ARTICULO_ID ");
    q.setParam("TIENDA_LINEA_ID", FTiendaId);
    q.setParam("ARTICULO_ID", articuloId);
    correr(q);
    return q.next();
}

void ListaArticulos::confirmar(int articuloId, int FTiendaId) {
    db::Query q(e_.tr,
                "UPDATE ZELTAR_CATEGORIAS_ARTICULOS "
                "SET VALIDADO = 'S' "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND ARTICULO_ID = :ARTICULO_ID ");
    q.setParam("TIENDA_LINEA_ID", FTiendaId);
    q.setParam("ARTICULO_ID", articuloId);
    correr(q);
}

std::string ListaArticulos::codigoTienda(int FTiendaId) {
    if (!e_.tienda.empty()) return e_.tienda;
    db::Query q(e_.tr,
                "SELECT TIENDA "
                "FROM ZELTAR_TIENDAS_LINEA "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
    q.setParam("TIENDA_LINEA_ID", FTiendaId);
    correr(q);
    return q.next() ? q.field("TIENDA").asString() : std::string();
}

void ListaArticulos::lineaArticulos(int lineaId, int FTiendaId) {
    std::vector<int> articulos;
    {
        db::Query q(e_.tr,
                    "SELECT A.ARTICULO_ID "
                    "FROM ARTICULOS A "
                    "WHERE A.LINEA_ARTICULO_ID = :LINEA_ARTICULO_ID "
                    "AND A.ESTATUS = 'A' "
                    "AND A.ARTICULO_ID NOT IN(SELECT A.ARTICULO_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS A WHERE "
                    "A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID) ");
        q.setParam("LINEA_ARTICULO_ID", lineaId);
        q.setParam("TIENDA_LINEA_ID", FTiendaId);
        correr(q);
        articulos = ids(q, "ARTICULO_ID");
    }
    for (int a : articulos) {
        if (tieneFila(a, FTiendaId))
            confirmar(a, FTiendaId);
        else
            RegistrarDatosA("I", a, FTiendaId);
    }
}

namespace {

// Runs `work` under a savepoint of that name; a failure rolls back to it and is reported.
template <typename Work>
bool bajoPuntoDeGuardado(db::Transaction& tr, const char* nombre,
                         const std::function<void(const std::string&)>& avisar, Work&& work) {
    tr.savepoint(nombre);
    try {
        work();
        tr.releaseSavepoint(nombre);
        return true;
    } catch (const std::exception& ex) {
        if (tr.isActive()) {
            try {
                tr.rollbackToSavepoint(nombre);
                tr.releaseSavepoint(nombre);
            } catch (const std::exception&) {
                // The report below says what failed first.
            }
        }
        if (avisar) avisar(ex.what());
        return false;
    }
}

}  // namespace

bool ListaArticulos::RegistrarDatosG(const std::string& /*Opcion*/, int ID, int FTiendaId) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosG", e_.avisar, [&] {
        std::vector<int> lineas;
        {
            db::Query q(e_.tr,
                        "SELECT A.LINEA_ARTICULO_ID "
                        "FROM LINEAS_ARTICULOS A "
                        "WHERE A.GRUPO_LINEA_ID = :GRUPO_LINEA_ID ");
            q.setParam("GRUPO_LINEA_ID", ID);
            correr(q);
            lineas = ids(q, "LINEA_ARTICULO_ID");
        }
        for (int l : lineas) lineaArticulos(l, FTiendaId);
    });
}

bool ListaArticulos::RegistrarDatosL(const std::string& /*Opcion*/, int ID, int FTiendaId) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosL", e_.avisar, [&] { lineaArticulos(ID, FTiendaId); });
}

bool ListaArticulos::RegistrarDatosA(const std::string& Opcion, int ID, int FTiendaId) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosA", e_.avisar, [&] {
        db::Transaction& tr = e_.tr;
        bool miembro = false;
        if (const TablasVariantes* t = tablasVariantes(codigoTienda(FTiendaId))) {
            db::Query q(tr, std::string("SELECT B.ARTICULO_ID "
                                        "FROM ") +
                                t->enc +
                                " A "
                                "INNER JOIN " +
                                t->det +
                                " B ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) "
                                "WHERE B.ARTICULO_ID = :ARTICULO_ID "
                                "AND A.TIENDA_ID = :TIENDA_ID ");
            q.setParam("ARTICULO_ID", ID);
            q.setParam("TIENDA_ID", FTiendaId);
            correr(q);
            miembro = q.next() && q.field("ARTICULO_ID").asInt() > 0;
        }

        auto quitar = [&] {
            db::Query q(tr,
                        "DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID AND "
                        "A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
            q.setParam("ARTICULO_ID", ID);
            q.setParam("TIENDA_LINEA_ID", FTiendaId);
            correr(q);
        };

        if (!miembro) {
            if (Opcion != "I") {
                quitar();
                return;
            }
            if (tieneFila(ID, FTiendaId)) return;
            db::Query q(tr,
                        "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS "
                        "(ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, VALIDADO) "
                        "VALUES (:ZELTAR_CATEGORIA_ARTICULO_ID, :ARTICULO_ID, :TIENDA_LINEA_ID, :VALIDADO);");
            ++sentencias_;
            q.setParam("ZELTAR_CATEGORIA_ARTICULO_ID", GenCatId(tr));
            q.setParam("ARTICULO_ID", ID);
            q.setParam("TIENDA_LINEA_ID", FTiendaId);
            q.setNull("VALIDADO");
            correr(q);
            return;
        }

        // A variant member: recorded once as excluded by "VARIANTE", and kept out of the list.
        bool excluido = false;
        {
            db::Query q(tr,
                        "SELECT A.ARTICULO_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS A WHERE A.TIENDA_LINEA_ID = "
                        ":TIENDA_LINEA_ID AND ARTICULO_ID = :ARTICULO_ID ");
            q.setParam("TIENDA_LINEA_ID", FTiendaId);
            q.setParam("ARTICULO_ID", ID);
            correr(q);
            excluido = q.next();
        }
        if (!excluido) {
            const db::Timestamp ahora = e_.ahora ? e_.ahora() : db::serverNow(tr);
            db::Query q(tr,
                        "INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                        "USUARIO_CREADOR, FECHA_HORA_CREACION, "
                        "USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                        "VALUES (:ZELTAR_ARTICULO_EXC_ID, :ARTICULO_ID, :TIENDA_LINEA_ID, :USUARIO_CREADOR, "
                        ":FECHA_HORA_CREACION, "
                        ":USUARIO_ULT_MODIF, :FECHA_HORA_ULT_MODIF); ");
            ++sentencias_;
            q.setParam("ZELTAR_ARTICULO_EXC_ID", GenCatId(tr));
            q.setParam("ARTICULO_ID", ID);
            q.setParam("TIENDA_LINEA_ID", FTiendaId);
            q.setParam("USUARIO_CREADOR", "VARIANTE");
            q.setParam("FECHA_HORA_CREACION", ahora);
            q.setParam("USUARIO_ULT_MODIF", "VARIANTE");
            q.setParam("FECHA_HORA_ULT_MODIF", ahora);
            correr(q);
        }
        quitar();
    });
}

void BuscarArticulosLocales(EngineContext& ctx, int FTiendaId) {
    ListaArticulos lista({*ctx.trTrans,
                          [&ctx](const std::string& mensaje) { ctx.mEventos.add("Error al insertar datos. " + mensaje); },
                          [&ctx] { return ctx.horaEstacion(); }});
    lista.BuscarArticulosLocales(FTiendaId);
}

}  // namespace sorvex::engine
