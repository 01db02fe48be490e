#pragma once
// Indexes for the look-ups an article push makes once per article (the article's listing link and the
// run's catalogue snapshot, by key, by variant id or by product title) and an order pull once per order
// (the order's processed mark and its staged rows). Those tables hold rows per article and store, or
// per order ever pulled and never deleted, so without an index each look-up reads the whole table: a
// push of N articles reads N² rows, and an order costs more with every order the shop ever had. The
// changed-articles procedure looks, on every call, for the images changed since its cut-off among
// those of every article and account.
//
// All of them are on the system's own tables. None is on a table of the ERP's: an object of ours there
// would hold up an ERP upgrade that renames or drops a column it names, and creating it would wait
// behind any ERP user writing that table. The look-ups of customers and addresses by name use the
// ERP's own indexes, or read its customer table, whose size then sets their cost.
//
// They are not steps of the numbered ladder: they change no result, no column and no stored file, and
// the schema version stays the one the engine checks. The configurator keeps them instead, after the
// ladder's steps, on every connection: a fresh database gets them at once, and one that received its
// steps earlier gets them at the next start. The engine creates nothing.
#include <string>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema {

struct LookupIndex {
    const char* name;
    const char* table;
    const char* definition;  // what follows "ON <table>": "(COLUMNS)" or "COMPUTED BY (expression)"
};

// The look-up each one serves is in the READMEs of bench/article_data and bench/document_writer.
inline constexpr LookupIndex kLookupIndexes[] = {
    {"ZELTAR_ARTICULOS_ENVIADOS_IDX1", "ZELTAR_ARTICULOS_ENVIADOS", "(TIENDA_LINEA_ID, ARTICULO_ID)"},
    // An order's line finds its article by the listing's id in the store.
    {"ZELTAR_ARTICULOS_ENVIADOS_IDX2", "ZELTAR_ARTICULOS_ENVIADOS", "(TIENDA_LINEA_ID, ID_TIENDA)"},
    {"ZELTAR_PRODUCTOS_TEMP_IDX1", "ZELTAR_PRODUCTOS_TEMP", "COMPUTED BY (UPPER(SKU))"},
    {"ZELTAR_PRODUCTOS_TEMP_IDX2", "ZELTAR_PRODUCTOS_TEMP", "COMPUTED BY (UPPER(ID_SECUNDARIO))"},
    {"ZELTAR_PRODUCTOS_TEMP_IDX4", "ZELTAR_PRODUCTOS_TEMP", "COMPUTED BY (UPPER(ENC_VARIANTE))"},
    // The key first: an index led by the run and the store, which every row of the account's snapshot
    // shares, would be ANDed by the optimiser into the by-key look-up and read the whole snapshot.
    {"ZELTAR_PRODUCTOS_TEMP_IDX5", "ZELTAR_PRODUCTOS_TEMP", "(SKU, TIENDA, PROCESO)"},
    {"ZELTAR_VENTAS_PROCESADAS_IDX1", "ZELTAR_VENTAS_PROCESADAS", "(TIENDA_LINEA_ID, ID_TIENDA)"},
    {"ZELTAR_DOCTOS_DET_TEMP_IDX1", "ZELTAR_DOCTOS_DET_TEMP", "(PROCESO_ID, TIENDA_LINEA_ID, ID_TIENDA)"},
    // The changed-articles procedure finds the images changed since the cut-off by their date.
    {"ZELTAR_IMAGENES_ARTICULOS_IDX3", "ZELTAR_IMAGENES_ARTICULOS", "(FECHA_HORA_ULT_MODIF)"},
    // The list row of an article and account, looked up for every article at each list rebuild. With
    // the two single-column indexes alone, on statistics measured while the list was empty (a new
    // install), the optimiser ANDs the account's index, which covers the whole list.
    {"ZELTAR_CATEGORIAS_ARTICULO_IDX3", "ZELTAR_CATEGORIAS_ARTICULOS", "(ARTICULO_ID, TIENDA_LINEA_ID)"},
};

// Indexes an earlier configurator kept that no look-up may use any more; their names are not used
// again. ZELTAR_PRODUCTOS_TEMP_IDX3 was (PROCESO, TIENDA, SKU), the form _IDX5 replaces. The others
// stood on the ERP's customer tables: ZELTAR_CLIENTES_IDX1 on CLIENTES (UPPER(NOMBRE)), and
// ZELTAR_DIRS_CLIENTES_IDX1 / _IDX2 on DIRS_CLIENTES (UPPER(NOMBRE_CONSIG); CLIENTE_ID, NOMBRE_CONSIG).
inline constexpr const char* kRetiredLookupIndexes[] = {"ZELTAR_PRODUCTOS_TEMP_IDX3", "ZELTAR_CLIENTES_IDX1",
                                                        "ZELTAR_DIRS_CLIENTES_IDX1", "ZELTAR_DIRS_CLIENTES_IDX2"};

// "CREATE INDEX <name> ON <table> <definition>".
std::string createStatement(const LookupIndex& index);

// Drops every retired index present, each in a transaction of its own on trMetadatos' connection that
// never waits for a lock: one that cannot be dropped now (its table being written by another user, or
// the index in use) is left for the next call, without a box, and the start goes on at once. Then
// creates, in trMetadatos and one commit each, every index of kLookupIndexes that RDB$INDICES does not
// have; an index already there under that name is left as it is. The indexes that could not be
// created (users connected, no right to alter the table) are named in one error box and tried again
// at the next call; nothing else changes, since the database works without them. Then the selectivity
// of every index of the system's own tables (ZELTAR_) is measured again (SET STATISTICS), so that the
// optimiser's choices follow the tables as they grew; a failure there is passed over. Raises nothing.
// For a schema at kVersionMain: the main ladder calls it once all its steps are in.
void keepLookupIndexes(db::Transaction& trMetadatos, ui::UiServices& ui);

}  // namespace sorvex::schema
