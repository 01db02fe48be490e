#pragma once
// The WooCommerce variant import: each page of the shop's products that the download hands over
// becomes variant groups of the list's account, a group per variable product (name and SKU) with its
// attributes, their values and one detail row per combination of the values.
#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/list.h"

namespace sorvex::variants {

// Imports the page in lista.PaginaJSON (a JSON list of products) for lista.TiendaLineaId in the list's
// transaction, committed at the end; raises lista.Contador once per group created. A product already
// grouped (same name and SKU, case ignored) keeps its attributes and values and only gets its detail
// rows brought in step with them. A product whose attributes cannot be stored leaves nothing behind
// and is not counted.
void ImportaVariantesWC(ListaVariantes& lista, ui::UiServices& ui);

// Wires the list's import run: the shop's download, each page into ImportaVariantesWC.
void ConectaImportacionWC(ListaVariantes& lista, configurator::RestPrincipal& rest);

}  // namespace sorvex::variants
