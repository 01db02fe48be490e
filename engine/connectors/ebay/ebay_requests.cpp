/*
 * Builds the XML request bodies for the eBay listing, seller-list, order and token-status calls.
 * The m* functions hold template texts with bracketed placeholders. prepara cleans a template,
 * drops elements that a caller's flags leave out, fills the placeholders through LlenaPlantilla
 * and cleans again. Values are prepared first: free text is XML-escaped, prices and quantities are
 * formatted, and times become UTC stamps with milliseconds. The GetOrders and GetTokenStatus texts
 * are built inline and filled without the removal step.
 */
#include "engine/connectors/ebay/ebay_requests.h"

#include <ctime>
#include <initializer_list>
#include <stdexcept>

#include "platform/text/trim.h"
#include "shared/ebay_api.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::ebay {

namespace {

// Joins the lines with CRLF between them and none after the last one, so a template reads as one
// multi-line text.
std::string lineas(std::initializer_list<std::string_view> ls) {
    std::string out;
    bool primera = true;
    for (std::string_view l : ls) {
        if (!primera) out += "\r\n";
        out += l;
        primera = false;
    }
    return out;
}

// Template text as it reads after its first cleaning: an element a setting leaves out is removed in
// this form.
constexpr std::string_view kDescripcionRevise = "<Description>[DESCRIPCION]</Description>";
constexpr std::string_view kImagenesRevise =
    "<PictureDetails><GalleryType>Gallery</GalleryType>[IMAGENES]</PictureDetails>";
// Removed when no page is given, so the request then has no PageNumber element at all.
constexpr std::string_view kPaginaSellerList = "<PageNumber>[PAGINA]</PageNumber>";

// Steps of every template: clean, remove, fill, clean again.
std::string prepara(std::string texto, const std::vector<std::string_view>& quitar,
                    const std::vector<std::pair<std::string, std::string>>& valores) {
    // The first cleaning puts the template into the form the removal constants are written in.
    // Removal then runs before filling, so text inside a filled value is never matched and
    // removed.
    LimpiarCadena(texto);
    for (std::string_view q : quitar) texto = ReemplazaTodo(texto, q, "");
    std::string lleno = LlenaPlantilla(texto, valores);
    // The second cleaning also passes over the substituted values.
    LimpiarCadena(lleno);
    return lleno;
}

// Each URL is escaped and wrapped in its own PictureURL. An empty list gives empty text, which
// leaves PictureDetails with only GalleryType.
std::string imagenes(const std::vector<std::string>& urls) {
    std::string out;
    for (const std::string& u : urls) out += "<PictureURL>" + EscapaXml(u) + "</PictureURL>";
    return out;
}

// tm_year counts from 1900 and tm_mon from zero, hence the offsets. Milliseconds print as three
// zero-padded digits, so 7 becomes .007, and the trailing Z marks UTC.
std::string fecha(const std::tm& utc, int milisegundos) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milisegundos);
    return buf;
}

}  // namespace

// SolicitudAddItem fills the bracketed placeholders; every other value in the listing is fixed
// text.
std::string mCrearArtEbay() {
    return lineas({
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<AddItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">",
        "\t<RequesterCredentials>",
        "\t\t<eBayAuthToken>[ACCESS_TOKEN]</eBayAuthToken>",
        "\t</RequesterCredentials>",
        "\t<ErrorLanguage>es_ES</ErrorLanguage>",
        "\t<WarningLevel>High</WarningLevel>",
        "\t<Item>",
        "\t\t<ConditionID>4000</ConditionID>",
        "\t\t<Country>MX</Country>",
        "\t\t<Currency>USD</Currency>",
        "\t\t<Description>",
        "      [DESCRIPCION]",
        "    </Description>",
        "\t\t<DispatchTimeMax>1</DispatchTimeMax>",
        "\t\t<ListingDuration>GTC</ListingDuration>",
        "\t\t<ListingType>FixedPriceItem</ListingType>",
        "\t\t<PaymentMethods>VisaMC</PaymentMethods>",
        "\t\t<PictureDetails>",
        "\t\t\t<GalleryType>Gallery</GalleryType>",
        "\t\t\t[IMAGENES]",
        "\t\t</PictureDetails>",
        "\t\t<Location>[CIUDAD]</Location>",
        "\t\t<PrimaryCategory>",
        "\t\t\t<CategoryID>[CATEGORIA_ID]</CategoryID>",
        "\t\t</PrimaryCategory>",
        "\t\t<ReturnPolicy>",
        "\t\t\t<ReturnsAcceptedOption>ReturnsAccepted</ReturnsAccepte",
        "dOption>",
        "\t\t\t<RefundOption>MoneyBack</RefundOption>",
        "\t\t\t<ReturnsWithinOption>Days_30</ReturnsWithinOption>",
        "\t\t\t<ShippingCostPaidByOption>Buyer</ShippingCostPaidByOption>",
        "\t\t</ReturnPolicy>",
        "\t\t<Quantity>[UNIDADES]</Quantity>",
        "\t\t<ShippingDetails>",
        "\t\t\t<ShippingType>Flat</ShippingType>",
        "\t\t\t<ShippingServiceOptions>",
        "\t\t\t\t<ShippingServicePriority>1</ShippingServicePriority>",
        "\t\t\t\t<ShippingService>USPSMedia</ShippingService>",
        "\t\t\t\t<ShippingServiceCost>2.50</ShippingServiceCost>",
        "\t\t\t\t<ShippingServiceAdditionalCost>0.50</Shipping",
        "ServiceAdditionalCost>",
        "\t\t\t</ShippingServiceOptions>",
        "\t\t</ShippingDetails>",
        "\t\t<SKU>[CLAVE_ARTICULO]</SKU>",
        "\t\t<StartPrice currencyID=\"USD\">[PRECIO]</StartPrice>",
        "\t\t<Title>[ARTICULO]</Title>",
        "\t</Item>",
        "</AddItemRequest>",
    });
}

// Filled by SolicitudReviseItem, which can drop the whole Description and PictureDetails elements
// through the removal constants.
std::string mUpdateArtEbay() {
    return lineas({
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<ReviseItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">",
        "\t<RequesterCredentials>",
        "\t\t<eBayAuthToken>[ACCESS_TOKEN]</eBayAuthToken>",
        "\t</RequesterCredentials>",
        "\t<ErrorLanguage>es_ES</ErrorLanguage>",
        "\t<WarningLevel>High</WarningLevel>",
        "\t<Item>",
        "\t\t<ItemID>[ID_EN_TIENDA]</ItemID>",
        "\t\t<Title>[ARTICULO]</Title>",
        "\t\t<Quantity>[UNIDADES]</Quantity>",
        "\t\t<Description>[DESCRIPCION]</Descr",
        "iption>",
        "\t\t<StartPrice currencyID=\"MXN\">[PRECIO]</StartPrice>",
        "\t\t<PictureDetails>",
        "\t\t\t<GalleryType>Gallery</GalleryType>",
        "\t\t\t[IMAGENES]",
        "\t\t</PictureDetails>",
        "\t</Item>",
        "</ReviseItemRequest>",
    });
}

// Filled by SolicitudGetSellerList, which drops the PageNumber element when no page is given.
std::string mListaArtsEbay() {
    return lineas({
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<GetSellerListRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">",
        "\t<RequesterCredentials>",
        "\t\t<eBayAuthToken>[ACCESS_TOKEN]</eBayAuthToken>",
        "\t</RequesterCredentials>",
        "\t<ErrorLanguage>es_ES</ErrorLanguage>",
        "\t<GranularityLevel>Coarse</GranularityLevel>",
        "\t<EndTimeFrom>[FECHA_INI]</EndTimeFrom>",
        "\t<EndTimeTo>[FECHA_FIN]</EndTimeTo>",
        "\t<IncludeWatchCount>true</IncludeWatchCount>",
        "\t<Pagination>",
        "\t\t<EntriesPerPage>[ART_X_PAG]</EntriesPerPage>",
        "\t\t<PageNumber>[PAGINA]</PageNumber>",
        "\t</Pagination>",
        "</GetSellerListRequest>",
    });
}

// Makes a single left-to-right pass. Keys are tried only at a '[', in the order given, and the
// first match is replaced; inserted values are not rescanned. With {"[A]","x"}, "[A][B]" becomes
// "x[B]", and a value that contains "[A]" stays literal. Empty keys and keys not starting with '['
// never match, and an unknown bracketed name is copied unchanged.
std::string LlenaPlantilla(std::string_view plantilla, const std::vector<std::pair<std::string, std::string>>& valores) {
    std::string out;
    out.reserve(plantilla.size());
    size_t i = 0;
    while (i < plantilla.size()) {
        const std::pair<std::string, std::string>* hallado = nullptr;
        if (plantilla[i] == '[') {
            for (const auto& v : valores)
                if (!v.first.empty() && plantilla.compare(i, v.first.size(), v.first) == 0) {
                    hallado = &v;
                    break;
                }
        }
        if (hallado) {
            out += hallado->second;
            i += hallado->first.size();
        } else {
            out += plantilla[i++];
        }
    }
    return out;
}

// Rounds half up to two decimals, so 10.005 is sent as 10.01.
std::string FormatoPrecio(const db::Decimal& precio) { return precio.roundHalfUp(2).toString(); }

// Trailing zeros are stripped only after a decimal point, so "3.500" becomes "3.5", "2.000"
// becomes "2" and "10" keeps its zero.
std::string FormatoUnidades(const db::Decimal& unidades) {
    // Negative quantities are sent as 0.
    if (unidades.isNegative()) return "0";
    std::string t = unidades.toString();
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    return t;
}

std::string FechaEbay(std::chrono::system_clock::time_point t) {
    // The time is split into whole seconds since the epoch and a millisecond remainder.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t s = static_cast<std::time_t>(ms / 1000);
    int resto = static_cast<int>(ms % 1000);
    // Integer division truncates toward zero, so before the epoch the remainder is negative.
    // Borrowing one second keeps it in 0..999; for example, -1 ms becomes second -1 plus 999 ms.
    if (resto < 0) {
        resto += 1000;
        --s;
    }
    std::tm utc{};
    // gmtime_r is the POSIX reentrant form and writes into the local utc rather than a shared
    // buffer.
    gmtime_r(&s, &utc);
    return fecha(utc, resto);
}

std::string FechaEbayLocal(const db::Timestamp& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // With tm_isdst set to -1, mktime decides whether daylight saving applies. The fields are read
    // as local wall time and converted to epoch seconds.
    tm.tm_isdst = -1;
    const std::time_t s = std::mktime(&tm);
    // mktime returns -1 when it cannot represent the time, and that becomes invalid_argument
    // quoting the timestamp.
    if (s == static_cast<std::time_t>(-1)) throw std::invalid_argument("Fecha no válida: " + local.toString());
    std::tm utc{};
    gmtime_r(&s, &utc);
    // Dividing fraction10k by 10 truncates to whole milliseconds; for example, 1239 gives .123.
    return fecha(utc, local.fraction10k / 10);
}

// Nothing is removed here. City and category are fixed, and the token and every free-text value
// are XML-escaped before insertion.
std::string SolicitudAddItem(const DatosPublicacion& d, const std::string& token) {
    return prepara(mCrearArtEbay(), {},
                   {{"[ARTICULO]", EscapaXml(d.articulo)},
                    {"[PRECIO]", FormatoPrecio(d.precio)},
                    {"[DESCRIPCION]", EscapaXml(d.descripcion)},
                    {"[ACCESS_TOKEN]", EscapaXml(token)},
                    {"[CIUDAD]", "Mexico"},
                    {"[UNIDADES]", FormatoUnidades(d.unidades)},
                    {"[CATEGORIA_ID]", "171219"},
                    {"[IMAGENES]", imagenes(d.imagenes)},
                    {"[CLAVE_ARTICULO]", EscapaXml(d.clave)}});
}

// sinDescripcion and sinImagenes drop the whole Description or PictureDetails element, so the
// request has no such element rather than an empty one.
std::string SolicitudReviseItem(const DatosPublicacion& d, const std::string& token, bool sinDescripcion,
                                bool sinImagenes) {
    std::vector<std::string_view> quitar;
    if (sinDescripcion) quitar.push_back(kDescripcionRevise);
    if (sinImagenes) quitar.push_back(kImagenesRevise);
    // The store id is trimmed before escaping, so surrounding spaces do not reach ItemID.
    return prepara(mUpdateArtEbay(), quitar,
                   {{"[ACCESS_TOKEN]", EscapaXml(token)},
                    {"[ARTICULO]", EscapaXml(d.articulo)},
                    {"[PRECIO]", FormatoPrecio(d.precio)},
                    {"[DESCRIPCION]", EscapaXml(d.descripcion)},
                    {"[UNIDADES]", FormatoUnidades(d.unidades)},
                    {"[IMAGENES]", imagenes(d.imagenes)},
                    {"[ID_EN_TIENDA]", EscapaXml(text::trim(d.idEnTienda))}});
}

std::string SolicitudGetSellerList(const std::string& token, int pagina, std::chrono::system_clock::time_point ahora) {
    using namespace std::chrono;
    std::vector<std::string_view> quitar;
    // A page of zero or less removes the PageNumber element, which leaves [PAGINA] with nothing to
    // match.
    if (pagina <= 0) quitar.push_back(kPaginaSellerList);
    // The EndTime window runs from ahora to 24 × 119 hours later, with 50 listings per page.
    return prepara(mListaArtsEbay(), quitar,
                   {{"[ACCESS_TOKEN]", EscapaXml(token)},
                    {"[FECHA_INI]", FechaEbay(ahora)},
                    {"[FECHA_FIN]", FechaEbay(ahora + hours(24 * 119))},
                    {"[ART_X_PAG]", "50"},
                    {"[PAGINA]", std::to_string(pagina)}});
}

std::string SolicitudGetOrders(const std::string& token, const db::Timestamp& desde, const db::Timestamp& hasta,
                               int pagina) {
    // Fixed text up to and including "<PageNumber>", the page, then the closing tags.
    std::string texto =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<GetOrdersRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
        "<RequesterCredentials><eBayAuthToken>[ACCESS_TOKEN]</eBayAuthToken></RequesterCredentials>"
        "<ErrorLanguage>es_ES</ErrorLanguage>"
        "<CreateTimeFrom>[FECHA_INI]</CreateTimeFrom>"
        "<CreateTimeTo>[FECHA_FIN]</CreateTimeTo>"
        "<OrderRole>Seller</OrderRole>"
        "<Pagination><EntriesPerPage>50</EntriesPerPage><PageNumber>";
    // Pages below 1 are sent as 1, so unlike GetSellerList this request always has a PageNumber.
    texto += std::to_string(pagina < 1 ? 1 : pagina);
    texto += "</PageNumber>";
    texto += " </Pagination>";
    texto += "</GetOrdersRequest>";
    // Only the token and the two dates are filled. desde and hasta are local timestamps that
    // FechaEbayLocal converts to UTC, throwing invalid_argument when mktime rejects them.
    std::string lleno = LlenaPlantilla(texto, {{"[ACCESS_TOKEN]", EscapaXml(token)},
                                              {"[FECHA_INI]", FechaEbayLocal(desde)},
                                              {"[FECHA_FIN]", FechaEbayLocal(hasta)}});
    // Cleaned once, after filling, because there is no removal step to prepare for.
    LimpiarCadena(lleno);
    return lleno;
}

std::string SolicitudGetTokenStatus(const std::string& token) {
    // Only the token is filled, and as with GetOrders the text is cleaned once after filling.
    std::string texto = LlenaPlantilla(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<GetTokenStatusRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
        "<RequesterCredentials><eBayAuthToken>[ACCESS_TOKEN]</eBayAuthToken></RequesterCredentials>"
        "<ErrorLanguage>es_ES</ErrorLanguage>"
        "</GetTokenStatusRequest>",
        {{"[ACCESS_TOKEN]", EscapaXml(token)}});
    LimpiarCadena(texto);
    return texto;
}

}  // namespace sorvex::engine::ebay
