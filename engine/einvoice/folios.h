#pragma once
// Folio, series and taxpayer-id helpers of the invoice data module. Texts are UTF-8 and counted in
// characters; "digits" are 0-9 only.
#include <string>
#include <string_view>

namespace sorvex::einvoice {

// A folio of nine characters: the series (the characters that are not digits, counted wherever they
// stand, taken from the front and upper-cased, a-z only) followed by the rest right-aligned over
// zeros. "a12" gives "A00000012", "" gives "000000000"; a series longer than three characters gives
// empty text. A number part longer than its room keeps its last characters that fit.
std::string Rellena(std::string_view cadena);

// Splits a folio into its digits (sFolio, without leading zeros) and its other characters (sSerie):
// "F1A2" gives "12" and "FA". A folio without digits, or with more than a 32-bit integer holds,
// throws std::invalid_argument; sFolio and sSerie then hold the split characters.
void GetFolSer(std::string_view folio, std::string& sFolio, std::string& sSerie);

// Splits a folio into its series (as Rellena takes it; "@" when there is none) and its number.
// True when the number is not 0; any failure (an empty or non-numeric rest) gives false with the
// number 0 and never throws. The number is read the same way whatever the process's locale.
bool SeparaSerieFolioNum(std::string_view folio, std::string& serie, double& folioNum);

// A taxpayer id (or any text) upper-cased, accented letters included, without "-" and blanks.
std::string FormatoRfc(std::string_view Rfc);
std::string ValidaCadena(std::string_view Cadena);

}  // namespace sorvex::einvoice
