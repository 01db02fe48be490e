#pragma once
// The Amazon variant list's two runs. The import lists the seller's listings through the relay, asks
// for each listing's data and turns every child of a variation family into a detail row under a
// header for its parent. "Vincular" links the rows without article to the Ordaxis article whose key
// is the listing's SKU, takes that article out of the account's article list and logs each row.
#include <functional>

#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/list.h"

namespace sorvex::variants {

// The import, in the list's transaction, committed once at its end; raises lista.Contador once per
// header created. The account's child rows are marked unseen when it starts; a row the store no
// longer lists is deleted at the end when it has no article link, and only after a run that read a
// non-empty list and imported every listing. A listing that fails is undone alone, with a warning.
void ImportaVariantesAmazon(ListaVariantes& lista, configurator::RestPrincipal& rest);

// The link pass over the account's rows without article, in the list's transaction, committed once
// at its end; the log gets the lines of the pass. False (nothing kept, the error shown) when it failed.
bool VinculaVariantesAmazon(ListaVariantes& lista, ui::UiServices& ui, LogVinculacion& log);

// The "Vincular" button: the notice, the confirmation, the pass, the log shown (muestraLog) and the
// list reloaded. Does nothing while an import runs.
void Vincular(ListaVariantes& lista, ui::UiServices& ui, LogVinculacion& log, const std::function<void()>& muestraLog);

// Wires the list's import run to ImportaVariantesAmazon.
void ConectaImportacionAmazon(ListaVariantes& lista, configurator::RestPrincipal& rest);

}  // namespace sorvex::variants
