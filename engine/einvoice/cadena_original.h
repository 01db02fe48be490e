#pragma once
// The "cadena original" texts of a CFDI 3.3 invoice and of a payment receipt: the values of chosen
// attributes in a fixed order between "|" separators, the text an invoice seal signs. One character
// off, and the stamping service refuses the seal.
//
// A string starts "|", each non-empty value adds "|" and the value (an absent attribute reads empty
// and is left out), and the closing value "|" ends it, so a document without any value read gives
// "|||". Values are the attribute texts exactly as the document holds them. The string is then
// normalised: backspace, line feed and carriage return become a blank, blanks next to a separator
// vanish and every run of blanks shrinks to one.
//
// The builders read through the CFDI binding and create nothing in the document: an absent element
// contributes nothing.
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/ui/ui_services.h"

namespace sorvex::einvoice {

// Each optional attribute the published CFDI 3.3 and payments 1.0 rules carry is given, when present,
// at its published place (a stamping service recomputes the string by those rules): the root's
// Descuento after SubTotal, TipoCambio after Moneda and Confirmacion after LugarExpedicion; the
// receiver's ResidenciaFiscal and NumRegIdTrib between its Nombre and UsoCFDI; a concept's Descuento
// after its Importe. A document without them gives the string without them.
//
// Builds the cadena original of an invoice or other sales document into `cadena`. tipoDocto "F" adds
// the payment conditions after the certificate number, "D" the relation type and the related UUIDs
// after the place of issue. A concept gives its eight attributes and its discount, then every
// transferred tax of its taxes in list order (base, tax, factor type and, unless the factor is
// "Exento", rate and amount), then every withheld tax (base, tax, factor type, rate, amount), then the
// entry number of each of its customs items, then its property account's number.
// An error (a root that is not a CFDI 3.3 "Comprobante") reaches the caller; `cadena` then holds the
// values appended so far, not normalised.
void GeneraCadenaOriginalCFDI(pugi::xml_document& CFDIxml, std::string_view tipoDocto, std::string& cadena);

// Builds the cadena original of a payment receipt with its payment complement (the first
// "Complemento") into `cadena`; a payment's TipoCambioP follows its MonedaP, a related document's
// TipoCambioDR its MonedaDR. serieCre "@" or empty leaves the receipt's series out; `ref` of blanks
// only leaves every operation number out; a related document's series "@" is left out. Any error is
// shown in an information box "Error general al generar la cadena original. Error: " + its text, and
// `cadena` keeps the values appended so far, not normalised.
void GeneraCadenaOriginalCreditos(pugi::xml_document& CFDIxml, std::string_view serieCre, std::string_view ref,
                                  std::string& cadena, ui::UiServices& ui);

// Replaces `old` by `nuevo` in `texto` until `old` no longer occurs (a replacement may create a new
// occurrence, which is replaced in turn): "a    b" with two blanks by one gives "a b". Empty `old`
// returns the text as it is. A `nuevo` that holds `old` would never end: std::invalid_argument.
// Unlike sorvex::ReemplazaTodo (shared/text_cleaning.h), which fills templates in one pass.
std::string ReemplazaTodo(std::string_view nuevo, std::string_view old, std::string texto);

}  // namespace sorvex::einvoice
