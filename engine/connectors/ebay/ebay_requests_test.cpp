/*
 * Tests for the eBay request builders. Each test builds a request, parses it with pugixml and
 * reads elements by path. They check that split template lines join into well-formed XML, that
 * values are escaped and never filled a second time, and that ReviseItem drops elements according
 * to the account's settings. They also check the gallery-only picture block, dot decimals under a
 * comma locale, the seller-list window and paging, and the conversion of GetOrders' local period
 * to UTC with milliseconds.
 */
#include "engine/connectors/ebay/ebay_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <locale>

#include <pugixml.hpp>

#include "tests/support/comma_locale.h"

namespace sorvex::engine::ebay::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Parses from text, so each test value is exactly the decimal written, with no binary rounding.
db::Decimal D(const char* t) { return db::Decimal::parse(t); }

// The request parsed; fails the test when it is not well-formed.
struct Xml {
    pugi::xml_document doc;
    explicit Xml(const std::string& text) {
        const auto r = doc.load_string(text.c_str());
        EXPECT_TRUE(r) << r.description() << "\n" << text;
    }
    pugi::xml_node root() const { return doc.document_element(); }
    std::string at(const char* path) const { return root().first_element_by_path(path).text().get(); }
    bool has(const char* path) const { return static_cast<bool>(root().first_element_by_path(path)); }
};

// The id carries spaces on both sides so ReviseItem's trimming can be seen. The first picture
// address holds "&", so it must be escaped to survive parsing. A price of 12.5 should come out as
// "12.50" and units of 7.50 as "7.5".
DatosPublicacion articulo() {
    DatosPublicacion d;
    d.articulo = "Taladro";
    d.descripcion = "Taladro percutor";
    d.clave = "TAL-1";
    d.idEnTienda = " 110000000007 ";
    d.precio = D("12.5");
    d.unidades = D("7.50");
    d.imagenes = {"https://img.example.com/a.jpg?x=1&y=2", "https://img.example.com/b.jpg"};
    return d;
}

TEST(EbayRequests, AddItemTemplateJoinsItsSplitLinesIntoAWellFormedRequest) {
    // The raw template holds a tag name broken by CR LF. The request parsing and showing
    // "ReturnsAccepted" proves the cleaning step joined it back.
    EXPECT_THAT(mCrearArtEbay(), HasSubstr("<ReturnsAcceptedOption>ReturnsAccepted</ReturnsAccepte\r\ndOption>"));
    const Xml x(SolicitudAddItem(articulo(), "tok"));
    EXPECT_EQ(std::string(x.root().name()), "AddItemRequest");
    EXPECT_EQ(x.at("Item/ReturnPolicy/ReturnsAcceptedOption"), "ReturnsAccepted");
    EXPECT_EQ(x.at("Item/ShippingDetails/ShippingServiceOptions/ShippingServiceAdditionalCost"), "0.50");
    EXPECT_EQ(x.at("RequesterCredentials/eBayAuthToken"), "tok");
    EXPECT_EQ(x.at("ErrorLanguage"), "es_ES");
    EXPECT_EQ(x.at("Item/Title"), "Taladro");
    // The spaces around the value belong to the template's own layout inside Description; only the
    // value between them is inserted.
    EXPECT_EQ(x.at("Item/Description"), "      Taladro percutor    ");
    EXPECT_EQ(x.at("Item/SKU"), "TAL-1");
    EXPECT_EQ(x.at("Item/StartPrice"), "12.50");
    // AddItem's template has the currency written in; compare ReviseItem's "MXN" checked below.
    EXPECT_EQ(std::string(x.root().first_element_by_path("Item/StartPrice").attribute("currencyID").value()), "USD");
    EXPECT_EQ(x.at("Item/Quantity"), "7.5");
    EXPECT_EQ(x.at("Item/Location"), "Mexico");
    EXPECT_EQ(x.at("Item/PrimaryCategory/CategoryID"), "171219");
    std::vector<std::string> fotos;
    for (auto p : x.root().first_element_by_path("Item/PictureDetails").children("PictureURL")) fotos.push_back(p.text().get());
    EXPECT_EQ(fotos, articulo().imagenes);
}

TEST(EbayRequests, ValuesArriveAsTheirOwnTextAndAreNeverFilledAgain) {
    // Each name mixes XML specials, quotes, or placeholder text. The description adds
    // "[ACCESS_TOKEN]" and the token is "t&k". Each must come back unchanged from both AddItem and
    // ReviseItem, which shows it was escaped and was not filled again by the one-pass replacement.
    for (const char* nombre : {"A & B <x>", "Precio [PRECIO] y [UNIDADES]", "x<y", "Con \"comillas\" y 'apóstrofo'"}) {
        SCOPED_TRACE(nombre);
        DatosPublicacion d = articulo();
        d.articulo = nombre;
        d.descripcion = std::string(nombre) + " [ACCESS_TOKEN]";
        d.clave = nombre;
        for (const std::string& req : {SolicitudAddItem(d, "t&k"), SolicitudReviseItem(d, "t&k", false, false)}) {
            const Xml x(req);
            EXPECT_EQ(x.at("Item/Title"), nombre);
            EXPECT_THAT(x.at("Item/Description"), HasSubstr(std::string(nombre) + " [ACCESS_TOKEN]"));
            EXPECT_EQ(x.at("RequesterCredentials/eBayAuthToken"), "t&k");
        }
        EXPECT_EQ(Xml(SolicitudAddItem(d, "t")).at("Item/SKU"), nombre);
    }
}

TEST(EbayRequests, ReviseItemLeavesOutDescriptionAndPicturesByTheAccountsSettings) {
    struct Case {
        bool sinDesc, sinImg;
    };
    // All four combinations of the two settings. Removing elements must leave the XML well-formed
    // and leave no placeholder behind.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.sinDesc) + std::to_string(c.sinImg));
        const std::string req = SolicitudReviseItem(articulo(), "tok", c.sinDesc, c.sinImg);
        const Xml x(req);
        EXPECT_EQ(std::string(x.root().name()), "ReviseItemRequest");
        EXPECT_EQ(x.at("Item/ItemID"), "110000000007");
        EXPECT_EQ(x.has("Item/Description"), !c.sinDesc);
        EXPECT_EQ(x.has("Item/PictureDetails"), !c.sinImg);
        EXPECT_EQ(std::string(x.root().first_element_by_path("Item/StartPrice").attribute("currencyID").value()), "MXN");
        // No "[" remains anywhere. This holds only because articulo() has no bracket in its
        // values.
        EXPECT_THAT(req, Not(HasSubstr("[")));
    }
}

TEST(EbayRequests, WithoutPicturesTheAddItemHoldsOnlyTheGalleryType) {
    DatosPublicacion d = articulo();
    d.imagenes.clear();
    const Xml x(SolicitudAddItem(d, "tok"));
    const auto pics = x.root().first_element_by_path("Item/PictureDetails");
    ASSERT_TRUE(pics);
    // With no addresses, the PictureDetails block keeps only its fixed GalleryType child, and not
    // a single empty PictureURL.
    EXPECT_EQ(std::string(pics.first_child().name()), "GalleryType");
    EXPECT_FALSE(pics.child("PictureURL"));
}

TEST(EbayRequests, NumbersUseADotOnAnyLocale) {
    // A numpunct with "," as the decimal point and "." as the thousands separator, grouping every
    // three digits. It is installed as the global C++ locale next to the support object's
    // comma-decimal locale, so the formatting cannot take its separators from either one.
    struct Numbered : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const sorvex::test::LocaleComaDecimal coma;
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";
    const std::locale antes = std::locale::global(std::locale(std::locale::classic(), new Numbered));

    struct Case {
        const char* precio;
        const char* textoPrecio;
        const char* unidades;
        const char* textoUnidades;
    };
    // 1234.005 rounds half away from zero to "1234.01", and 99.994 rounds down to "99.99". -3
    // units give "0", 1000 gets no separator, and 0.125 keeps all three decimals.
    const Case cases[] = {{"12.5", "12.50", "-3", "0"},   {"1234.005", "1234.01", "7.50", "7.5"},
                          {"0", "0.00", "1000", "1000"}, {"99.994", "99.99", "0.125", "0.125"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precio);
        EXPECT_EQ(FormatoPrecio(D(c.precio)), c.textoPrecio);
        EXPECT_EQ(FormatoUnidades(D(c.unidades)), c.textoUnidades);
        DatosPublicacion d = articulo();
        d.precio = D(c.precio);
        d.unidades = D(c.unidades);
        const Xml x(SolicitudAddItem(d, "tok"));
        EXPECT_EQ(x.at("Item/StartPrice"), c.textoPrecio);
        EXPECT_EQ(x.at("Item/Quantity"), c.textoUnidades);
    }
    // Puts the previous global locale back. Failed EXPECTs inside the loop do not return early, so
    // this line always runs.
    std::locale::global(antes);
}

TEST(EbayRequests, TheFirstSellerListRequestHasNoPageNumberAndTheWindowHoldsEveryActiveListing) {
    // The extra 42 ms shows that milliseconds reach the request as ".042".
    const auto ahora = std::chrono::system_clock::time_point(std::chrono::seconds(1797184800)) +
                       std::chrono::milliseconds(42);  // 2026-12-13T18:00:00.042Z
    const Xml primera(SolicitudGetSellerList("tok", 0, ahora));
    EXPECT_EQ(primera.at("Pagination/EntriesPerPage"), "50");
    EXPECT_FALSE(primera.has("Pagination/PageNumber"));
    EXPECT_TRUE(primera.has("Pagination"));
    EXPECT_EQ(primera.at("EndTimeFrom"), "2026-12-13T18:00:00.042Z");
    // The window end is 119 days after `ahora`, with the same time of day and milliseconds.
    EXPECT_EQ(primera.at("EndTimeTo"), "2027-04-11T18:00:00.042Z");  // 119 days later
    EXPECT_FALSE(primera.has("StartTimeFrom"));
    EXPECT_EQ(primera.at("GranularityLevel"), "Coarse");

    // Any page above zero carries PageNumber; the page size stays at 50.
    const Xml tercera(SolicitudGetSellerList("tok", 3, ahora));
    EXPECT_EQ(tercera.at("Pagination/PageNumber"), "3");
    EXPECT_EQ(tercera.at("Pagination/EntriesPerPage"), "50");
}

TEST(EbayRequests, GetOrdersCarriesTheRunsPeriodInUtcWithMilliseconds) {
    // Saves TZ so it can be restored afterwards. With "CST+6" the local times are six hours behind
    // UTC all year, so the expected values do not depend on the machine's zone.
    const char* antes = std::getenv("TZ");
    const std::string guardado = antes ? antes : "";
    setenv("TZ", "CST+6", 1);  // six hours behind UTC, no summer time
    tzset();
    const std::string req = SolicitudGetOrders("tok", db::Timestamp{2026, 12, 1, 0, 0, 0, 0},
                                               db::Timestamp{2026, 12, 13, 23, 59, 59, 9990}, 1);
    const Xml x(req);
    // Local midnight plus six hours gives 06:00 UTC. The end time of 23:59:59 crosses into the
    // next UTC day at 05:59:59, and its fraction 9990 comes out as ".999".
    EXPECT_EQ(x.at("CreateTimeFrom"), "2026-12-01T06:00:00.000Z");
    EXPECT_EQ(x.at("CreateTimeTo"), "2026-12-14T05:59:59.999Z");
    EXPECT_EQ(x.at("OrderRole"), "Seller");
    EXPECT_EQ(x.at("Pagination/EntriesPerPage"), "50");
    EXPECT_EQ(x.at("Pagination/PageNumber"), "1");
    // GetOrders is built from fixed text, so its exact ending, including the space before
    // </Pagination>, is checked as a string.
    EXPECT_THAT(req, HasSubstr("<PageNumber>1</PageNumber> </Pagination></GetOrdersRequest>"));
    // A timestamp given only as a date also builds a well-formed request, and a two-digit page
    // number passes through unchanged.
    EXPECT_EQ(Xml(SolicitudGetOrders("tok", {2026, 12, 1}, {2026, 12, 2}, 12)).at("Pagination/PageNumber"), "12");
    // Restores TZ, or removes it if it was unset, and re-reads it with tzset so later tests see
    // the original zone.
    if (antes)
        setenv("TZ", guardado.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace sorvex::engine::ebay::test
