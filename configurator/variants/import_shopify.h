#pragma once
// The Shopify and portal variant imports: one page of a Shopify shop's product list (products with
// their options and variants) turned into variant groups, in the list dialog's transaction, one commit
// per page. The Shopify download hands the pages over one at a time and asks each next page after the
// since_id mark the imports raise to the largest product id they read; without that the shop would
// send the same page again.
//
//   RestPrincipal rest(client, ui);
//   ListaVariantes lista(descriptorLista(TipoLista::Shopify), conexion, ui);
//   ConectaImportacionShopify(lista, rest);   // the list's import button now runs the download
//   lista.Importa();
//
// What a page holds that cannot be read (not JSON, no product list, a product without id, a database
// failure outside one product) drops the whole page with one message; a product whose header or
// options fail is rolled back with its message and not counted, and the page goes on with the next.
#include <cstdint>

#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/list.h"
#include "platform/ui/ui_services.h"

namespace sorvex::variants {

// The message of a page that was dropped whole.
inline constexpr std::string_view kPaginaShopifyIlegible =
    "La respuesta de Shopify no se pudo leer; no se importó ningún producto de esa página. ";

// Imports the page in lista.PaginaJSON for the account lista.TiendaLineaId: a header per product with
// options (found again by its name, in any letter case: vendor, product id and option positions are
// refreshed, no new attributes or values are added), an attribute per option with its position, a
// value per option value and a detail row per store variant (found again by its values, its article
// link kept); the rows of variants the store no longer has go, with their links. Raises
// lista.Contador by one per new header kept and `ultimoId` to the largest product id read.
void ImportaVariantesShopify(ListaVariantes& lista, ui::UiServices& ui, int64_t& ultimoId);

// The same for the portal's general list lista.PGeneralId: the group is named after the product's first
// variant, its attributes and values come from a new group's options, and its detail rows are the
// combinations of its values (the option matrix). The mark is the first variant's product_id.
void ImportaVariantesB2B(ListaVariantes& lista, ui::UiServices& ui, int64_t& ultimoId);

// Gives a Shopify or portal list its import run: the Shopify download of the list's account (the
// portal: of the first Shopify shop) handing each page to the list's import. Other lists are left as
// they are. `rest` must outlive the list's runs.
void ConectaImportacionShopify(ListaVariantes& lista, configurator::RestPrincipal& rest);

}  // namespace sorvex::variants
