// The descriptor table of the sixteen store accounts.
#include <algorithm>

#include "configurator/schema/store_settings.h"

namespace sorvex::schema {

namespace {

using Cols = std::vector<std::string>;

// Appends b to the end of a, keeping b's order; the column order therefore follows the order of
// the calls.
void agrega(Cols& a, const Cols& b) { a.insert(a.end(), b.begin(), b.end()); }

// The columns of every account. ClaroShop gets only these 14.
const Cols kBase = {"HABILITAR",        "TIENDA",      "CALCULAR_EXISTENCIA", "OPCION_ALMACEN", "INDICAR_DESCRIPCION",
                    "CLIENTE_ID",       "SERIE_PEDIDO", "ALMACEN_ID",         "VENDER_SIN_EXISTENCIA",
                    "OPCION_SINCRONIZAR", "PRECIO_EMPRESA_ID", "CAJA_ID", "CAJERO_ID", "TIPO_DOCTO"};
// Added for every family except ClaroShop.
const Cols kNoClaro = {"CLIENTE_IDENTIFICADOR", "URL", "OPCION_CLIENTE_PED", "ACCESS_TOKEN", "NO_SINC_IMAGEN_ART",
                       "NO_SINC_DESCRI_ART", "TIPO_STOCK", "COMPROMETER_UNIDADES", "REGISTRAR_SERIE_LOTE_PEDIDO"};
// Shared by MercadoLibre and Amazon, after their own extra columns.
const Cols kMercadoComun = {"STOCK_EN_TIENDA", "USA_MERCADO_FULL", "ALMACEN_ID_FULL", "CLIENTE_ID_FULL",
                            "FORMA_COBRO_ID", "CREA_PROD_DESDE_PEDIDO", "TITULO_ARTICULO", "APLICA_DESCTO_EXTRA",
                            "SERIE_REM", "PRECIO_EN_TIENDA", "MONEDA_ID", "OPCION_CLIENTE_VM", "CLIENTE_ID_VM"};

// Builds the list in this order: the base columns, the non-ClaroShop columns, SECRET and KEY for
// every family except ClaroShop and PrestaShop, then the family's own columns. For example,
// PrestaShop gets 14 + 9 + 3 = 26 columns and Linio, which takes the default branch, 14 + 9 + 2 =
// 25.
Cols columnas(Familia f, const std::string& codigo) {
    Cols c = kBase;
    if (f == Familia::ClaroShop) return c;
    agrega(c, kNoClaro);
    if (f != Familia::PrestaShop) agrega(c, {"SECRET", "KEY"});
    switch (f) {
        case Familia::Ebay: agrega(c, {"TOKEN"}); break;
        case Familia::WooCommerce: agrega(c, {"ARTICULOS_BLOQUES", "ES_OAUTH", "TITULO_ARTICULO"}); break;
        case Familia::Magento: agrega(c, {"STOCK_EN_TIENDA", "FORMA_COBRO_ID", "PRECIO_EN_TIENDA"}); break;
        case Familia::PrestaShop: agrega(c, {"TOKEN", "STOCK_X_ALMACEN", "TITULO_ARTICULO"}); break;
        case Familia::Shopify:
            agrega(c, {"TOKEN", "STOCK_X_ALMACEN", "FORMA_COBRO_ID", "TITULO_ARTICULO", "PRECIO_EN_TIENDA",
                       "CREAR_PRODUCTOS_TIENDA", "VARIANTES_PARCIALES", "CONSERVAR_DIR_PRINCIPAL", "TIPO_ACCESO"});
            break;
        case Familia::MercadoLibre:
            // Only the first MercadoLibre account, code "M", gets these four columns. That gives
            // "M" 14 + 9 + 2 + 4 + 13 + 2 = 44 columns and "M2" or "M3" 40.
            if (codigo == "M") agrega(c, {"TOKEN", "STOCK_X_ALMACEN", "ARTICULOS_BLOQUES", "ES_OAUTH"});
            agrega(c, kMercadoComun);
            agrega(c, {"CREAR_PRODUCTOS_TIENDA", "REUTILIZAR_SKU_VAR"});
            break;
        case Familia::Amazon:
            agrega(c, {"TOKEN", "STOCK_X_ALMACEN", "ARTICULOS_BLOQUES", "ES_OAUTH"});
            agrega(c, kMercadoComun);
            break;
        default: break;
    }
    return c;
}

// The suffix is added to every name: "" gives "rbExisteAlmpedML" for account 1, "_Cta2" gives
// "rbExisteAlmpedML_Cta2". bloques, tipoAcceso and descripcion are not set here.
ControlesCuenta controlesMercado(const std::string& s) {
    ControlesCuenta c;
    c.almPedidos = "rbExisteAlmpedML" + s;
    c.almTodos = "rbExisteAlmTodML" + s;
    c.almLista = "rbExisteAlmListdML" + s;
    c.stockExist = "rbArtExistML" + s;
    c.stockDisp = "rbArtDisML" + s;
    c.cliConsig = "rbCreaConsigM" + s;
    c.cliCombo = "dblClieConsigML" + s;
    c.cliNuevo = "rbCreaCliM" + s;
    c.vmConsig = "rbCreaConsigMVM" + s;
    c.vmCombo = "dblClieConsigMLVM" + s;
    c.vmNuevo = "rbCreaCliMVM" + s;
    c.almacen = "dblAlmacenesVM" + s;
    c.precio = "dblPrecioListaMercado" + s;
    c.caja = "dblCajaM" + s;
    c.cajero = "dblCajeroM" + s;
    c.moneda = "dblMonedaGralML" + s;
    c.almFull = "dblAlmacenFullML" + s;
    c.cliFull = "dblClienteFullML" + s;
    c.tipoDocto = "dbcTipoDoctoMercado" + s;
    c.formaCobro = "dblFormaCobro" + s;
    c.almacenGrid = "dblkpcAlmacenM" + s;
    return c;
}

// Here the suffix has no underscore: "Cta2" gives "rbAlmPedSHCta2". Among these builders, only
// this one sets tipoAcceso; it sets no moneda, full or counter-sale controls.
ControlesCuenta controlesShopify(const std::string& s) {
    ControlesCuenta c;
    c.almPedidos = "rbAlmPedSH" + s;
    c.almTodos = "rbTodAlmSH" + s;
    c.almLista = "rbLisAlmSH" + s;
    c.stockExist = "rbArtExistSH" + s;
    c.stockDisp = "rbArtDisSH" + s;
    c.cliConsig = "rbCreaConsigPSH" + s;
    c.cliCombo = "dblcCliSH" + s;
    c.cliNuevo = "rbCreaCliPSH" + s;
    c.almacen = "dblcAlmacenPSH" + s;
    c.precio = "dblcPreLisSH" + s;
    c.caja = "dblcCajaOSH" + s;
    c.cajero = "dblcCajeroOSH" + s;
    c.tipoDocto = "dbcbTipoDoctoSH" + s;
    c.formaCobro = "dblFormaCobroSH" + s;
    c.tipoAcceso = "dbcbTipoAccesoSH" + s;
    c.almacenGrid = "dblcAlmSH" + s;
    return c;
}

// Account 1 uses its own fixed control names, while accounts 2 to 4 build them from "Cta" plus the
// number. Only the WooCommerce accounts set bloques, and none of them set formaCobro.
ControlesCuenta controlesWoo(int cuenta) {
    ControlesCuenta c;
    if (cuenta == 1) {
        c.almPedidos = "RadioButton20";
        c.almTodos = "RadioButton21";
        c.almLista = "RadioButton22";
        c.stockExist = "rbArtExistWO";
        c.stockDisp = "rbArtDisWO";
        c.cliConsig = "RadioButton26";
        c.cliCombo = "wwDBLookupCombo32";
        c.cliNuevo = "RadioButton27";
        c.bloques = "RadioButton40";
        c.almacen = "wwDBLookupCombo34";
        c.precio = "wwDBLookupCombo35";
        c.caja = "wwDBLookupCombo36";
        c.cajero = "wwDBLookupCombo37";
        c.tipoDocto = "wwDBComboBox7";
        c.almacenGrid = "wwDBLookupCombo3";
        return c;
    }
    const std::string s = "Cta" + std::to_string(cuenta);
    c.almPedidos = "rbAlmacenPedWO" + s;
    c.almTodos = "rbAlmacenesTodosWO" + s;
    c.almLista = "rbAlmacenesListaWO" + s;
    c.stockExist = "rbArtExistentesWO" + s;
    c.stockDisp = "rbArtDisponiblesWO" + s;
    c.cliConsig = "rbCreaConsigWO" + s;
    c.cliCombo = "dblConsigPedidoWO" + s;
    c.cliNuevo = "rbCreaClientePedWO" + s;
    c.bloques = "rbEnvioxBloquesWo" + s;
    c.almacen = "dblAlmacenPedWO" + s;
    c.precio = "dblPrecioListaWO" + s;
    c.caja = "dblCajaWO" + s;
    c.cajero = "dblCajasWO" + s;
    c.tipoDocto = "dbcTipoDoctoWO" + s;
    c.almacenGrid = "dblkpcAlmacenEC" + s;
    return c;
}

// eBay, Linio, ClaroShop and Magento use numbered controls.
ControlesCuenta numerados(const std::vector<std::string>& n) {
    // Reads positions 0 to 13 without a bounds check, so every caller passes exactly 14 names in
    // this order. ClaroShop passes empty names at positions 3, 4, 5 and 7, and sets sinStock and
    // sinRadiosCliente in its steps.
    ControlesCuenta c;
    c.almPedidos = n[0];
    c.almTodos = n[1];
    c.almLista = n[2];
    c.stockExist = n[3];
    c.stockDisp = n[4];
    c.cliConsig = n[5];
    c.cliCombo = n[6];
    c.cliNuevo = n[7];
    c.almacen = n[8];
    c.precio = n[9];
    c.caja = n[10];
    c.cajero = n[11];
    c.tipoDocto = n[12];
    c.almacenGrid = n[13];
    return c;
}

// The order of the entries here is the order descriptores() returns: WooCommerce 1 to 4, Magento,
// Shopify 1 to 3, PrestaShop, ClaroShop, eBay, Linio, MercadoLibre 1 to 3 and Amazon, which makes
// sixteen with unique codes.
std::vector<DescriptorTienda> construye() {
    std::vector<DescriptorTienda> v;
    // Fills the common fields and the column list, then returns a reference into v. That reference
    // is only valid until the next push_back, which may reallocate, so each block finishes with d
    // before calling nuevo again.
    auto nuevo = [&](std::string codigo, Familia f, int cuenta, std::string tr, std::string nombre) -> DescriptorTienda& {
        DescriptorTienda d;
        d.codigo = codigo;
        d.familia = f;
        d.cuenta = cuenta;
        d.transaccion = std::move(tr);
        d.nombre = std::move(nombre);
        d.columnas = columnas(f, codigo);
        v.push_back(std::move(d));
        return v.back();
    };

    for (int n = 1; n <= 4; ++n) {
        const std::string cta = n == 1 ? "" : "Cta" + std::to_string(n);
        // The codes are "O", "O2", "O3" and "O4". The transactions are "trTransEC" and
        // "trTransECCta2" to "trTransECCta4".
        auto& d = nuevo(n == 1 ? "O" : "O" + std::to_string(n), Familia::WooCommerce, n, "trTransEC" + cta,
                        n == 1 ? "WooCommerce" : "WooCommerce cuenta " + std::to_string(n));
        d.c = controlesWoo(n);
        d.pasos.tituloTrasSincroniza = true;
        d.camposParticulares = {"RFC", "COLONIA"};
        d.tablaCampos = "ZELTAR_CAMPOS_PARTICULARES_WC";
        d.exito = n == 1 ? "Woocommerce: La información se guardo correctamente."
                         : "Woocommerce cuenta " + std::to_string(n) + ": La información se guardo correctamente.";
        d.fallo = "Error al guardar datos.";
        // Account 4 alone among the WooCommerce accounts does not translate index errors.
        d.traduceErrorIndice = n != 4;
    }
    {
        auto& d = nuevo("G", Familia::Magento, 1, "trTransECM", "Magento");
        d.nombresFormaCobro = true;
        d.c = numerados({"RadioButton23", "RadioButton24", "RadioButton25", "rbArtExistECM", "rbArtDisECM",
                         "RadioButton30", "dblClienteECM", "RadioButton29", "dblAlmacenECM", "dbLPrecioLisECM",
                         "dblCajaECM", "wwDBLookupCombo41", "dbcTipoDoctoECM", "dblkpcAlmacenECM"});
        // numerados leaves formaCobro empty, so Magento's payment-form control is set after it.
        d.c.formaCobro = "dblFormaCobroECM";
        d.pasos.ventaMostrador = true;
        d.pasos.formaCobroLibre = true;
        d.exito = "Magento: La información se guardo correctamente.";
        d.fallo = "Error al guardar datos.";
    }
    for (int n = 1; n <= 3; ++n) {
        const std::string cta = n == 1 ? "" : "Cta" + std::to_string(n);
        auto& d = nuevo(n == 1 ? "S" : "S" + std::to_string(n), Familia::Shopify, n, "trTransSH" + cta,
                        n == 1 ? "Shopify" : "Shopify cuenta " + std::to_string(n));
        d.nombresFormaCobro = true;
        d.c = controlesShopify(cta);
        d.pasos.ventaMostrador = true;
        d.pasos.referencias = {"ShopifyID"};
        d.pasos.mensajeReferencias = "Registre en Ordaxis la referencia “ShopifyID” para la forma de cobro seleccionada..";
        d.pasos.tituloSiempre = true;
        d.pasos.descripcionAlFinal = true;
        // Account 1 picks its access type with a combo, the others per row. Only account 1 gets
        // the particular fields and their table.
        d.pasos.acceso = n == 1 ? PasosCheck::Acceso::Combo : PasosCheck::Acceso::Fila;
        if (n == 1) {
            d.camposParticulares = {"SUCURSAL", "FECHA ENTREGA"};
            d.tablaCampos = "ZELTAR_CAMPOS_PARTICULARES_SH";
        }
        // Unlike the WooCommerce messages, these end with a trailing space.
        d.exito = (n == 1 ? std::string("Shopify") : "Shopify cuenta " + std::to_string(n)) +
                  ": La información se guardo correctamente. ";
        d.fallo = "Error al guardar datos de Shopify.";
    }
    {
        auto& d = nuevo("PS", Familia::PrestaShop, 1, "trTransPS", "PrestaShop");
        d.c = numerados({"rbAlmPedPS", "rbTodAlmPS", "rbLisAlmPS", "rbArtExistPS", "rbArtDisPS", "rbCreaConsigPPS",
                         "dblcCliPS", "rbCreaCliPPS", "dblcAlmacenPPS", "dblcPreLisPS", "dblcCajaOPS", "dblcCajeroOPS",
                         "dbcbTipoDoctoPS", "dblcAlmPS"});
        d.pasos.tituloTrasSincroniza = true;
        d.exito = "PrestaShop: La información se guardo correctamente. ";
        d.fallo = "Error al guardar datos de Presta Shop.";
    }
    // The marketplace accounts, in the order the marketplace saver posts them.
    {
        // The marketplace accounts share the transaction "trTrans", so the loop at the end
        // replaces their exito and fallo with common messages.
        auto& d = nuevo("C", Familia::ClaroShop, 1, "trTrans", "ClaroShop");
        d.c = numerados({"RadioButton11", "RadioButton12", "RadioButton13", "", "", "", "wwDBLookupCombo6", "",
                         "wwDBLookupCombo8", "wwDBLookupCombo19", "wwDBLookupCombo20", "wwDBLookupCombo21",
                         "wwDBComboBox3", "dblkpcAlmacenC"});
        d.pasos.soloCuatroLookups = true;
        d.pasos.sinRadiosCliente = true;
        d.pasos.sinStock = true;
    }
    {
        auto& d = nuevo("E", Familia::Ebay, 1, "trTrans", "eBay");
        d.c = numerados({"RadioButton14", "RadioButton15", "RadioButton16", "rbArtExistEB", "rbArtDisEB",
                         "RadioButton36", "wwDBLookupCombo9", "RadioButton35", "wwDBLookupCombo11",
                         "wwDBLookupCombo22", "wwDBLookupCombo23", "wwDBLookupCombo24", "wwDBComboBox4",
                         "dblkpcAlmacenE"});
        d.pasos.soloCuatroLookups = true;
    }
    {
        auto& d = nuevo("L", Familia::Linio, 1, "trTrans", "Linio");
        d.c = numerados({"RadioButton5", "RadioButton6", "RadioButton7", "rbArtExistLI", "rbArtDisLI", "RadioButton38",
                         "wwDBLookupCombo0", "RadioButton37", "wwDBLookupCombo2", "wwDBLookupCombo25",
                         "wwDBLookupCombo26", "wwDBLookupCombo27", "wwDBComboBox5", "dblkpcAlmacenL"});
        d.pasos.soloCuatroLookups = true;
    }
    for (int n = 1; n <= 3; ++n) {
        // The suffix is "_Cta2" or "_Cta3", which controlesMercado adds to every control name.
        const std::string s = n == 1 ? "" : "_Cta" + std::to_string(n);
        auto& d = nuevo(n == 1 ? "M" : "M" + std::to_string(n), Familia::MercadoLibre, n, "trTrans",
                        n == 1 ? "Mercado libre" : "Mercado libre cuenta " + std::to_string(n));
        d.nombresCompletos = true;
        d.c = controlesMercado(s);
        d.pasos.clientePV = true;
        d.pasos.monedaLookup = true;
        d.pasos.mercadoFull = true;
        d.pasos.ventaMostrador = true;
        d.pasos.referencias = {"MercadoLibreID", "MercadoPagoID"};
        d.pasos.mensajeReferencias =
            "Registre en Ordaxis las referencias “MercadoPagoID” y “MercadoLibreID” para la forma de cobro seleccionada..";
        // Account 3 asks for the title and the description always, instead of only on sale like
        // accounts 1 and 2.
        d.pasos.tituloEnVenta = n != 3;
        d.pasos.tituloSiempre = n == 3;
        d.pasos.descripcionSiempre = n == 3;
        d.pasos.precioMoneda = true;
        d.pasos.mensajeMoneda = "Para la opción: Administrar precios en Mercado Libre, indique la moneda a usar.";
    }
    {
        auto& d = nuevo("AM", Familia::Amazon, 1, "trTrans", "Amazon");
        d.nombresCompletos = true;
        // Among the sixteen accounts, only Amazon sets fueraDelUpdate, naming three of its
        // columns.
        d.fueraDelUpdate = {"CLIENTE_IDENTIFICADOR", "TOKEN", "ACCESS_TOKEN"};
        ControlesCuenta& c = d.c;
        c.almPedidos = "rbAlmacenPedidosAM";
        c.almTodos = "rbTodosAlmacenesAM";
        c.almLista = "rcListaAlmacenesAM";
        c.stockExist = "rbExsistenteAM";
        c.stockDisp = "rbDisponibleAM";
        c.cliConsig = "rbCreaConsigAM";
        c.cliCombo = "dblClienteEventualAM";
        c.vmConsig = "rbClienteEventualpvAM";
        c.vmCombo = "dblClienteEventualpvAM";
        c.almacen = "dblAlmacenPedAM";
        c.precio = "dblPrecioListaAM";
        c.caja = "dblCajaAM";
        c.cajero = "dblCajeroAM";
        c.moneda = "dblMonedasAM";
        c.tipoDocto = "dbcTipoDoctoAM";
        c.formaCobro = "dblFormaCobroAM";
        c.almacenGrid = "dblAlmacenGridNombreAM";
        d.pasos.clientePV = true;
        d.pasos.unRadioCliente = true;
        d.pasos.monedaLookup = true;
        d.pasos.ventaMostrador = true;
        d.pasos.referencias = {"AmazonOrderId", "AmazonFechaCompra"};
        d.pasos.mensajeReferencias =
            "Registre en Ordaxis las referencias “AmazonOrderId” y “AmazonFechaCompra” para la forma de cobro seleccionada.";
        d.pasos.tituloEnVenta = true;
        d.pasos.precioMoneda = true;
        d.pasos.mensajeMoneda = "Para la opción: Administrar precios en Amazon, indique la moneda a usar.";
        // With this, the accounts that do not translate index errors are WooCommerce 4 and Amazon;
        // every other account keeps traduceErrorIndice at its default, which this file does not
        // set.
        d.traduceErrorIndice = false;
    }
    // Runs after all entries exist. Shopify, Amazon and MercadoLibre get "dbcDescripcion" plus
    // their code, for example "dbcDescripcionS2" or "dbcDescripcionAM". Every "trTrans" account
    // gets the shared messages, overwriting anything set above.
    for (auto& d : v) {
        if (d.familia == Familia::Shopify || d.familia == Familia::Amazon || d.familia == Familia::MercadoLibre)
            d.c.descripcion = "dbcDescripcion" + d.codigo;
        if (d.transaccion == "trTrans") {
            d.exito = "La información se guardo correctamente.";
            d.fallo = "Error al guardar datos.";
        }
    }
    return v;
}

}  // namespace

const std::vector<DescriptorTienda>& descriptores() {
    // The table is built once, on the first call, and lives until the program ends, so the
    // returned references stay valid throughout.
    static const std::vector<DescriptorTienda> tabla = construye();
    return tabla;
}

// A linear search by code. Codes are unique in the table, so the first match is the only one. An
// unknown code throws std::out_of_range with the code in its message.
const DescriptorTienda& descriptor(std::string_view codigo) {
    for (const auto& d : descriptores())
        if (d.codigo == codigo) return d;
    throw std::out_of_range("Código de tienda desconocido: " + std::string(codigo));
}

}  // namespace sorvex::schema
