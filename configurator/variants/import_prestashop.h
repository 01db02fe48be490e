#pragma once
// The PrestaShop variant import: each page of the store's products that the download hands over
// becomes variant groups of the PrestaShop account, a group per product with combinations and a
// detail row per stock entry of the product, named after its option values, which the store's
// webservice is asked for once per account.
#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/list.h"

namespace sorvex::variants {

// Imports the page in lista.PaginaJSON ({"products": [...]}) for lista.TiendaLineaId in the list's
// transaction, committed at the end; raises lista.Contador once per group created and shows each
// product's name in the list's label. A group whose combination ids did not change keeps its detail
// rows and their article links; otherwise its rows are built again. A product that fails leaves
// nothing behind and is not counted.
void ImportaVariantesPS(ListaVariantes& lista, configurator::RestPrincipal& rest);

// Wires the list's import run: the store's download, each page into ImportaVariantesPS.
void ConectaImportacionPS(ListaVariantes& lista, configurator::RestPrincipal& rest);

}  // namespace sorvex::variants
