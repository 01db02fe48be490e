/*
 * Sends the configurator's HTTP requests through one client and copies each reply into the
 * object's buffer (gRespuesta for the body, gRespuestaPost for the status) via envia, which every
 * method uses. Callers can therefore read the last body from the return value or from the buffer.
 * The Get* primitives return the body only on status 200. They differ in the headers they send and
 * in whether a failure shows a box, raises or is swallowed. The three downloads read a store row
 * from the caller's transaction, size the run from a count request, then fetch page after page and
 * hand each body to the caller's import callback: Shopify pages by since_id through
 * gSinceIdShopify, which the callback must raise, PrestaShop by an offset the run advances itself,
 * and WooCommerce by page number.
 */
#include "configurator/rest/rest_helpers.h"

#include <charconv>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "shared/service_addresses.h"
#include "shared/shopify_token.h"
#include "shared/text_cleaning.h"

namespace sorvex::configurator {
namespace {

using json = nlohmann::json;

// Trims every byte at or below the space (controls, tabs, CR, LF, blanks) from both ends; the
// unsigned cast keeps bytes above 127, such as UTF-8 letters, from comparing as negative and being
// trimmed. Example: "\t 42\r\n" gives "42".
std::string_view recorta(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// A whole number as text (blanks around it allowed); nullopt otherwise.
std::optional<int64_t> entero(std::string_view texto) {
    texto = recorta(texto);
    // One leading plus is dropped because from_chars accepts a minus sign but not a plus, so " +12
    // " becomes "12" and gives 12.
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    int64_t n = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    // Empty text, a value outside int64_t (reported as result_out_of_range) or trailing characters
    // as in "12a" all give nullopt, so "3 pages" is never read as 3.
    if (texto.empty() || ec != std::errc() || fin != texto.data() + texto.size()) return std::nullopt;
    return n;
}

// Parsing without exceptions: malformed text gives a discarded value, which callers test with
// is_discarded or which fails every is_object check, instead of throwing.
json parsea(const std::string& texto) { return json::parse(texto, nullptr, false); }

// Every value put into a query goes through this, so '+', '&' and '=' in keys, secrets or Base64
// text reach the server unchanged.
std::string pe(std::string_view v) { return net::percentEncode(v); }

// A store's "message": the two client-credential messages read as one plain text.
std::string mensajeTienda(std::string mensaje) {
    // Only these two exact texts are replaced; any other message, even one differing by letter
    // case or a trailing space, is returned as it came.
    if (mensaje == "invalid client_id or client_secret." ||
        mensaje == "The following parameters are required: grant_type, client_id, client_secret. Missing "
                   "parameters: client_id, client_secret")
        return std::string(textos::kCredencialesNoValidas);
    return mensaje;
}

// The account fields one store query reads; esOauth is filled only by DescargaVariantesWC's own
// query, since leeTienda copies five columns.
struct FilaTienda {
    std::string secret, key, accessToken, url, tipoAcceso, esOauth;
    bool hallada = false;
};

// Runs sql with whatever the callback binds and copies the first row's columns in select order
// (secret, key, token, url, access type); with no row hallada stays false and every field is
// empty, which the caller sees as missing credentials.
FilaTienda leeTienda(db::Transaction& tr, const std::string& sql, const std::function<void(db::Query&)>& parametros) {
    FilaTienda f;
    db::Query q(tr, sql);
    parametros(q);
    q.execute();
    if (q.next()) {
        f.hallada = true;
        f.secret = q.field(0).asString();
        f.key = q.field(1).asString();
        f.accessToken = q.field(2).asString();
        f.url = q.field(3).asString();
        f.tipoAcceso = q.field(4).asString();
    }
    return f;
}

}  // namespace

RestPrincipal::RestPrincipal(net::HttpClient client, ui::UiServices& ui) : client_(std::move(client)), ui_(ui) {}

net::HttpResponse RestPrincipal::envia(net::HttpRequest request) {
    // Emptying the buffer before sending means a send that raises leaves gRespuesta empty and
    // gRespuestaPost at 0, so no earlier reply can be mistaken for this one.
    gRespuesta.clear();
    gRespuestaPost = 0;
    ultima_ = {};
    ultima_ = client_.send(request);
    // Status and body are copied only after send has returned.
    gRespuestaPost = ultima_.status;
    gRespuesta = ultima_.body;
    return ultima_;
}

std::string RestPrincipal::GetGenericoAviso(const std::string& url) {
    try {
        const auto r = envia({.method = "GET", .url = url, .headers = {"Content-Type:application/json"}});
        if (r.status == 200) return gRespuesta;
        // The warning names the status but not the URL, so no credential carried in a query
        // reaches the box.
        ui_.warning("Código: " + std::to_string(r.status) + ".\r Problema: " + std::string(textos::kDatosNoEncontrados));
    } catch (const std::exception&) {
        // A request that could not be made gives an empty body; the callers treat it as no data.
    }
    return {};
}

std::string RestPrincipal::GetGenericoPostSimple(const std::string& url, const std::string& cuerpo) {
    const auto r = envia({.method = "POST",
                          .url = url,
                          .headers = {"Content-Type: application/x-www-form-urlencoded"},
                          .body = cuerpo});
    // On another status the buffer still holds the reply's body while the result is empty.
    return r.status == 200 ? gRespuesta : std::string();
}

net::HttpResponse RestPrincipal::getShopify(const std::string& url, const std::string& token) {
    return envia({.method = "GET",
                  .url = url,
                  .headers = {"Content-Type:application/json", "X-Shopify-Access-Token:" + token}});
}

std::string RestPrincipal::GetGenericoShopifyToken(const std::string& url, const std::string& token) {
    return getShopify(url, token).status == 200 ? gRespuesta : std::string();
}

RestPrincipal::PaginasWooCommerce RestPrincipal::GetPaginasWooCommerce(const std::string& url, bool conAviso) {
    const auto r = envia({.method = "GET", .url = url, .headers = {"Content-Type:application/json"}});
    PaginasWooCommerce p;
    if (r.status == 200) p.cuerpo = gRespuesta;
    if (r.status != 200 && conAviso) {
        const json j = parsea(r.body);
        std::string texto;
        // A body that is not JSON is shown whole after "Error 1001 - "; JSON without a "message"
        // member leaves the problem text empty.
        if (j.is_discarded()) {
            texto = "Error 1001 - " + r.body;
        } else if (j.is_object() && j.contains("message")) {
            texto = mensajeTienda(j["message"].is_string() ? j["message"].get<std::string>() : j["message"].dump());
        }
        ui_.information(std::string(textos::kErrorAccesoSinSalto) + "Código: " + std::to_string(r.status) +
                        ".\r Problema: " + texto);
    }
    // Read whatever the status, so a refused reply can still carry page counts; absent headers
    // give empty strings, which entero later turns into nullopt.
    p.totalPaginas = r.header("X-WP-TotalPages").value_or("");
    p.total = r.header("X-WP-Total").value_or("");
    return p;
}

std::string RestPrincipal::GetGenerico(const std::string& url) {
    const auto r = envia({.method = "GET", .url = url, .headers = {"Content-Type:application/json"}});
    return r.status == 200 ? gRespuesta : std::string();
}

std::string RestPrincipal::GetGenericoRelay(const std::string& url) {
    try {
        // No header of ours is sent; a transport failure is caught below and shown with the
        // exception text, not the URL.
        const auto r = envia({.method = "GET", .url = url});
        return r.status == 200 ? gRespuesta : std::string();
    } catch (const std::exception& e) {
        ui_.information(std::string(textos::kErrorGeneral) + e.what());
    }
    return {};
}

std::string RestPrincipal::ObtenerAtributosPS(db::Transaction& tr, const std::string& url, const std::string& clave,
                                              std::string_view modo, int64_t tiendaId) {
    try {
        // The key is sent as the Basic user name with an empty password (key followed by ':'), so
        // it never appears in the URL.
        const auto r = envia({.method = "GET", .url = url, .headers = {"Authorization: Basic " + base64Encode(clave + ":")}});
        // A refused or missing resource returns empty without a box.
        if (r.status != 200) return {};
        if (modo == "Atributo") {
            // json::parse and at() raise on a non-JSON body or a missing member; the catch below
            // turns either into the general error box.
            const json j = json::parse(gRespuesta);
            const json& nombre = j.at("product_option_value").at("name");
            return nombre.is_string() ? nombre.get<std::string>() : std::string();
        }
        if (modo != "NombresAtributos") return {};
        const json j = json::parse(gRespuesta);
        std::string nombres;
        bool primero = true;
        for (const json& valor : j.at("combination").at("associations").at("product_option_values")) {
            const json& id = valor.at("id");
            // The id may come as a number or as text; text goes through entero, so "5" or " 5 "
            // gives 5, while "5a" raises into the general error.
            const auto atributo = id.is_number_integer() ? std::optional<int64_t>(id.get<int64_t>())
                                                         : entero(id.is_string() ? id.get<std::string>() : id.dump());
            if (!atributo) throw std::runtime_error("'" + id.dump() + "' no es un identificador de atributo válido");
            std::string nombre;
            db::Query q(tr,
                        "SELECT NOMBRE FROM ZELTAR_ATRIBUTOS_PS_VALORES WHERE TIENDA_ID = :TIENDA_ID "
                        "AND ATRIBUTO_PS_ID = :ATRIBUTO_PS_ID ");
            q.setParam("TIENDA_ID", tiendaId);
            q.setParam("ATRIBUTO_PS_ID", *atributo);
            q.execute();
            // No matching row leaves nombre empty but still adds its separator: values 3 and 6
            // with only 3 named give "Rojo - ".
            if (q.next()) nombre = q.field(0).asString();
            // The separator goes before every name but the first; an empty associations list
            // returns "".
            nombres += primero ? nombre : " - " + nombre;
            primero = false;
        }
        return nombres;
    } catch (const std::exception& e) {
        ui_.information(std::string(textos::kErrorGeneral) + e.what());
    }
    return {};
}

std::string RestPrincipal::problema(const net::HttpResponse& r, bool conError1001) const {
    const json j = parsea(r.body);
    if (j.is_object() && j.contains("message")) {
        const json& m = j["message"];
        // A non-string message shows the whole body after "Error 1001 - " when conError1001 is set
        // (Shopify pages), otherwise its JSON text; a reply without any message falls back to the
        // Host-Header header, empty when absent.
        if (!m.is_string()) return conError1001 ? "Error 1001 - " + r.body : m.dump();
        return mensajeTienda(m.get<std::string>());
    }
    return r.header("Host-Header").value_or("");
}

std::string RestPrincipal::textoRechazo(long estado, const std::string& problema) {
    return std::string(textos::kErrorAcceso) + "Código: " + std::to_string(estado) + ".\r Problema: " + problema;
}

void RestPrincipal::muestraRechazo(long estado, const std::string& problema) {
    ui_.information(textoRechazo(estado, problema));
}

bool RestPrincipal::DescargaProductosShopify(db::Transaction& tr, int64_t tiendaLineaId, std::string_view modo,
                                             const ImportaPaginaShopify& importa) {
    // B2B ignores tiendaLineaId: the query takes the first row with TIENDA 'S' and the callback
    // binds no parameter.
    const bool b2b = modo == "B2B";
    const FilaTienda f = leeTienda(
        tr,
        b2b ? "SELECT FIRST 1 SECRET, KEY, ACCESS_TOKEN, URL, TIPO_ACCESO FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S' "
            : "SELECT SECRET, KEY, ACCESS_TOKEN, URL, TIPO_ACCESO FROM ZELTAR_TIENDAS_LINEA "
              "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ",
        [&](db::Query& q) {
            if (!b2b) q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
        });
    std::string token;
    if (f.tipoAcceso == "T") token = f.accessToken;
    else if (f.tipoAcceso == "C") token = GenerarTokenShopify(client_, f.url, f.key, f.secret);
    // An access type other than 'T' or 'C', an empty stored token, a token request that yields
    // nothing, or no row at all leaves token or tipoAcceso empty, and the run stops before any
    // product request.
    if (token.empty() || f.tipoAcceso.empty()) {
        ui_.information(std::string(textos::kSinCredencialesShopify));
        return false;
    }

    const std::string base = "https://" + shopifyHost(f.url) + "/admin/api/" + std::string(kShopifyApiVersion);
    int64_t conteo = 0;
    {
        // Without the count the run cannot know its pages: a refused or unreachable count ends it,
        // saying why.
        net::HttpResponse r;
        try {
            r = getShopify(base + "/products/count.json", token);
        } catch (const net::TransportError& e) {
            throw std::runtime_error(std::string(textos::kSinConexionShopify) + "\r" + e.what());
        }
        if (r.status != 200) throw std::runtime_error(textoRechazo(r.status, problema(r, true)));
        const json j = parsea(gRespuesta);
        // A count that is missing or not numeric leaves 0, which still gives two passes.
        if (j.is_object() && j.contains("count") && j["count"].is_number()) conteo = j["count"].get<int64_t>();
    }
    // Two passes more than the full pages: 250 products give 250 / 100 + 2 = 4 requests, and 0
    // products give 2. Once since_id has passed the last id, the extra passes fetch nothing new.
    const int64_t pasadas = conteo / 100 + 2;
    // since_id restarts at 0 on every run; importa raises it in place, and each following request
    // starts after it.
    gSinceIdShopify = 0;
    bool resultado = true;
    for (int64_t pasada = 0; pasada < pasadas; ++pasada) {
        net::HttpResponse r;
        try {
            r = getShopify(base + "/products.json?fields=id,handle,title,vendor,id,options,variants&since_id=" +
                               std::to_string(gSinceIdShopify) + "&limit=100",
                           token);
        } catch (const std::exception&) {
            // A page that cannot be fetched is reported and skipped; since_id is unchanged, so the
            // next pass asks for the same range again.
            ui_.information(std::string(textos::kSinConexionShopify));
            resultado = false;
            continue;
        }
        if (r.status == 200) {
            importa(gRespuesta, gSinceIdShopify);
        } else {
            muestraRechazo(r.status, problema(r, true));
            resultado = false;
        }
    }
    return resultado;
}

bool RestPrincipal::DescargaVariantesWC(db::Transaction& tr, int64_t tiendaLineaId, const ImportaPagina& importa,
                                        const EtiquetaEstado& etiqueta) {
    // The label is set and events processed before the store query, so the dialog shows the search
    // has started.
    if (etiqueta) etiqueta(std::string(textos::kBuscandoVariantes));
    ui_.processEvents();
    FilaTienda f;
    {
        db::Query q(tr, "SELECT SECRET, KEY, ACCESS_TOKEN, URL, ES_OAUTH FROM ZELTAR_TIENDAS_LINEA "
                        "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
        q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
        q.execute();
        if (q.next()) {
            f.secret = q.field(0).asString();
            f.key = q.field(1).asString();
            f.accessToken = q.field(2).asString();
            f.url = q.field(3).asString();
            f.esOauth = q.field(4).asString();
        }
    }
    // Only 'S' selects the relay; 'N', an empty value or a missing row use the shop's own REST
    // API.
    const bool relevo = f.esOauth == "S";
    const std::string credenciales = "consumer_key=" + pe(f.key) + "&consumer_secret=" + pe(f.secret);
    // The relay gets the shop URL as Base64 and the key and secret as separate parameters, each
    // percent-encoded because Base64 can hold '+' and '='.
    const std::string consultaRelevo =
        "?Tienda=" + pe(cifraBase64(f.url)) + "&KEY=" + pe(f.key) + "&SECRET=" + pe(f.secret);
    const std::string relevoBase = std::string(kRelayWooCommerce) + "v1/";

    int64_t paginas = 0;
    if (!relevo) {
        const auto p = GetPaginasWooCommerce(f.url + "wp-json/wc/v3/products?per_page=100&" + credenciales);
        // Pages are the X-WP-TotalPages header plus one: "3" gives 4 pages, and a missing or
        // non-numeric header gives 1 + 1 = 2.
        paginas = entero(p.totalPaginas).value_or(1) + 1;
    } else {
        std::string conteo = GetGenericoAviso(relevoBase + "paginas.php" + consultaRelevo);
        // An empty reply from paginas.php, including one refused with a warning, falls back to
        // paginas_1.php.
        if (conteo.empty()) conteo = GetGenericoAviso(relevoBase + "paginas_1.php" + consultaRelevo);
        // The relay returns a product count, not pages: "100" gives 100 / 100 + 1 = 2 pages, "99"
        // gives 1, and text that is not a number gives 1 / 100 + 1 = 1.
        paginas = entero(conteo).value_or(1) / 100 + 1;
    }

    bool resultado = true;
    for (int64_t pagina = 1; pagina <= paginas; ++pagina) {
        const std::string url = relevo ? relevoBase + "productos_1.php" + consultaRelevo + "&P=" + std::to_string(pagina)
                                       : f.url + "wp-json/wc/v3/products?page=" + std::to_string(pagina) +
                                             "&per_page=100&" + credenciales;
        // envia is called directly, so a transport failure on a page raises out of the run instead
        // of being reported.
        const auto r = envia({.method = "GET", .url = url, .headers = {"Content-Type:application/json"}});
        if (r.status == 200) {
            importa(gRespuesta);
        } else {
            muestraRechazo(r.status, problema(r, false));
            resultado = false;
        }
        // Processing events after every page keeps the window responsive during long runs.
        ui_.processEvents();
    }
    return resultado;
}

bool RestPrincipal::DescargaVariantesPS(db::Transaction& tr, const ImportaPagina& importa,
                                        const EtiquetaEstado& etiqueta) {
    // Each label change is followed by processEvents, so the dialog repaints between the blocking
    // requests.
    const auto rotulo = [&](const std::string& texto) {
        if (etiqueta) etiqueta(texto);
        ui_.processEvents();
    };
    try {
        // The first label is empty, clearing whatever the dialog showed before.
        rotulo({});
        std::string url, token;
        {
            // The first row with TIENDA 'PS' supplies the relay's Tienda value; with no row, url
            // and token stay empty.
            db::Query q(tr, "SELECT TIENDA_LINEA_ID, URL, ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA  WHERE TIENDA = :TIENDA ");
            q.setParam("TIENDA", std::string("PS"));
            q.execute();
            if (q.next()) {
                url = q.field(1).asString();
                token = q.field(2).asString();
            }
        }
        // The token becomes the user part of the shop URL, and Base64 plus percent-encoding turn
        // the whole into one query value.
        const std::string tienda = pe(cifraBase64("https://" + token + "@" + url));
        const std::string base = std::string(kRelayPrestaShop);

        int64_t conteo = 0;
        {
            const auto r = envia({.method = "GET", .url = base + "conteoArticulos.php?Tienda=" + tienda});
            // A refused count parses an empty string, which is discarded, so conteo stays 0, the
            // counting label is skipped and at most one page is requested.
            const json j = parsea(r.status == 200 ? gRespuesta : std::string());
            if (!j.is_discarded()) {
                rotulo(std::string(textos::kContandoArticulos));
                if (j.is_object() && j.contains("products") && j["products"].is_array())
                    conteo = static_cast<int64_t>(j["products"].size());
            }
        }
        rotulo("Total artículos: " + std::to_string(conteo));

        // Fifty products per page: 120 gives 120 / 50 + 1 = 3 requests at most, and the loop can
        // end sooner on "[]".
        const int64_t paginas = conteo / 50 + 1;
        int64_t inicio = 0;
        for (int64_t pagina = 1; pagina <= paginas; ++pagina) {
            rotulo("Página: " + std::to_string(pagina) + " de " + std::to_string(paginas));
            const auto r = envia({.method = "GET",
                                  .url = base + "datosArt.php?Tienda=" + tienda + "&ini=" + std::to_string(inicio)});
            if (r.status != 200) {
                ui_.information(std::string(textos::kErrorAccesoPrestaShop) + "Código: " + std::to_string(r.status) +
                                ".\r Problema: Error 1001 - " + r.body);
                return false;
            }
            // A reply that is exactly "[]" apart from surrounding whitespace means the offset is
            // past the last product; the run ends as a success without calling importa.
            if (recorta(gRespuesta) == "[]") return true;
            // The page is copied because importa could send requests through this object, and
            // envia would empty gRespuesta before the offset is counted.
            const std::string pagTexto = gRespuesta;
            importa(pagTexto);
            const json j = parsea(pagTexto);
            // The offset grows by the products actually received, so pages of 40 move it 0, 40, 80
            // even though the page count was computed with 50.
            if (j.is_object() && j.contains("products") && j["products"].is_array())
                inicio += static_cast<int64_t>(j["products"].size());
        }
    } catch (const std::exception&) {
        ui_.information(std::string(textos::kSinConexionPrestaShop));
        return false;
    }
    return true;
}

}  // namespace sorvex::configurator
