#pragma once
// The article list of a store account (ZELTAR_CATEGORIAS_ARTICULOS), brought up to date with the
// account's selection: every active Ordaxis article (option 'T'), or the chosen line groups, lines
// and single articles less the excluded ones (option 'G'). Articles of an option-variant group of the
// account are left to the variant pushes: they are recorded as excluded (user "VARIANTE") and kept
// out of the list (Shopify account 1, WooCommerce account 1, Mercado Libre accounts 1-3).
//
// Rows are never rebuilt from scratch: a kept row keeps its id and the columns the configurator fills.
// VALIDADO is a mark-and-sweep flag: every row of the account is marked 'N', rows of the selection are
// confirmed 'S', new rows are inserted without a value (NULL) and survive the sweep, and the rows still
// 'N' are deleted. Everything runs in the caller's transaction; nothing is committed here.
//
// The engine's article pushes and the configurator's article-selection dialog use the same builder.
#include <functional>
#include <string>

#include "platform/db/db.h"

namespace sorvex::engine {

struct EngineContext;

class ListaArticulos {
public:
    struct Entorno {
        db::Transaction& tr;
        // Reports a group, line or article whose additions failed (they were rolled back to its
        // savepoint); the rebuild goes on with the next one.
        std::function<void(const std::string&)> avisar;
        // The workstation's clock, for the times of the exclusion rows.
        std::function<db::Timestamp()> ahora;
        // The account's store code when the caller knows it (the configurator's dialog); empty: read
        // from the account's row.
        std::string tienda{};
    };

    explicit ListaArticulos(Entorno entorno) : e_(std::move(entorno)) {}

    // Rebuilds the list of the account. A failure of the mark, option, single-article or sweep
    // statements raises to the caller.
    void BuscarArticulosLocales(int FTiendaId);

    // Adds the active, not excluded articles of one line group / one line. `Opcion` is not used.
    bool RegistrarDatosG(const std::string& Opcion, int ID, int FTiendaId);
    bool RegistrarDatosL(const std::string& Opcion, int ID, int FTiendaId);
    // Opcion 'I' adds article ID (unless it belongs to a variant group of the account), any other
    // value removes it.
    bool RegistrarDatosA(const std::string& Opcion, int ID, int FTiendaId);

    // Statements run so far (measurements).
    int sentencias() const { return sentencias_; }

private:
    void lineaArticulos(int lineaId, int FTiendaId);
    bool tieneFila(int articuloId, int FTiendaId);
    void confirmar(int articuloId, int FTiendaId);
    std::string codigoTienda(int FTiendaId);
    void correr(db::Query& q);

    Entorno e_;
    int sentencias_ = 0;
};

// The engine's rebuild inside a store run: main transaction, failures of one group, line or article
// as event-log lines ("Error al insertar datos. " + message), the workstation's clock.
void BuscarArticulosLocales(EngineContext& ctx, int FTiendaId);

}  // namespace sorvex::engine
