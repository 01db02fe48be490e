/*
 * Builds one store account's settings page from a DescriptorTienda and keeps it in step with a
 * PaginaCuenta reached through the modelo callback. Widgets bound to a table column carry a
 * "columna" property, WooCommerce billing-field edits a "campo" property, and catalogue combos a
 * "catalogo" property. muestra, muestraEstado and copia walk every named child and act on these
 * properties. A user action goes through aplica, which copies the widgets into the model, runs a
 * page rule, and shows the model again. mostrando_ is held while the page writes its own widgets,
 * so the signals those writes fire reach no rule or warehouse handler.
 */
#include "configurator/app/store_page_widget.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QApplication>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "configurator/app/form_captions.h"
#include "configurator/app/wheel_guard.h"
#include "configurator/main/page_rules.h"

namespace sorvex::configurator::app {

using schema::Familia;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Each Familia has a case; a value outside the enum falls through to an empty name.
QString nombreTienda(Familia f) {
    switch (f) {
        case Familia::WooCommerce: return QStringLiteral("WooCommerce");
        case Familia::Magento: return QStringLiteral("Magento");
        case Familia::Shopify: return QStringLiteral("Shopify");
        case Familia::PrestaShop: return QStringLiteral("PrestaShop");
        case Familia::Amazon: return QStringLiteral("Amazon");
        case Familia::ClaroShop: return QStringLiteral("ClaroShop");
        case Familia::Ebay: return QStringLiteral("eBay");
        case Familia::Linio: return QStringLiteral("Linio");
        case Familia::MercadoLibre: return QStringLiteral("Mercado Libre");
    }
    return {};
}

bool en(Familia f, std::initializer_list<Familia> fs) { return std::find(fs.begin(), fs.end(), f) != fs.end(); }

// A mapped combo: shown text with its code as item data.
QComboBox* comboCodigos(QWidget* padre, const std::string& nombre,
                        std::initializer_list<std::pair<const char*, const char*>> items) {
    auto* c = new QComboBox(padre);
    c->setObjectName(q(nombre));
    for (const auto& [texto, codigo] : items) c->addItem(QString::fromUtf8(texto), QString::fromUtf8(codigo));
    // Starts with no selection; ponTextoCombo later picks the item whose data equals the stored
    // code.
    c->setCurrentIndex(-1);
    return c;
}

QComboBox* comboCatalogo(QWidget* padre, const std::string& nombre, const char* catalogo) {
    auto* c = new QComboBox(padre);
    c->setObjectName(q(nombre));
    // Left empty; llenaCombos fills it from the catalogue this property names.
    c->setProperty("catalogo", catalogo);
    return c;
}

}  // namespace

PaginaTiendaWidget::PaginaTiendaWidget(const schema::DescriptorTienda& desc, bool aceptar, QWidget* parent)
    : QWidget(parent), d(desc) {
    // The page's object name is "ts" plus the account code, e.g. "tsO".
    setObjectName(q("ts" + d.codigo));
    construye(aceptar);
}

void PaginaTiendaWidget::construye(bool aceptar) {
    const auto& c = d.c;
    const Familia f = d.familia;
    const std::string k = d.codigo;
    const QString tienda = nombreTienda(f);
    auto* raiz = new QVBoxLayout(this);
    auto* columnas = new QHBoxLayout;
    raiz->addLayout(columnas);

    // Marks a widget as bound to a column, which muestra and copia then read and write against the
    // account row.
    auto enlazado = [](QWidget* w, const char* columna) {
        w->setProperty("columna", columna);
        return w;
    };
    auto edit = [&](QFormLayout* form, const QString& etiqueta, const char* columna, const std::string& nombre) {
        auto* e = new QLineEdit;
        // The default name is "e" + column + code, e.g. column URL on account "O" gives "eURLO".
        e->setObjectName(q(nombre.empty() ? std::string("e") + columna + k : nombre));
        enlazado(e, columna);
        form->addRow(etiqueta, e);
        return e;
    };
    auto check = [&](QLayout* l, const QString& texto, const char* columna, const std::string& nombre = {}) {
        // A long caption wraps in a label beside the box, so the column keeps its width.
        const bool larga = texto.size() > 60;
        auto* b = new QCheckBox(larga ? QString() : texto);
        b->setObjectName(q(nombre.empty() ? std::string("chk") + columna + k : nombre));
        // A null column leaves the box unbound, so copia and muestraEstado treat it as page state.
        if (columna) enlazado(b, columna);
        if (!larga) {
            l->addWidget(b);
            return b;
        }
        b->setToolTip(texto);
        auto* fila = new QWidget;
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        auto* etiqueta = new QLabel(texto);
        etiqueta->setWordWrap(true);
        etiqueta->setBuddy(b);
        h->addWidget(b, 0, Qt::AlignTop);
        h->addWidget(etiqueta, 1);
        l->addWidget(fila);
        return b;
    };
    // Radios of one group share a container, so they exclude each other only.
    auto radios = [&](QLayout* l, std::initializer_list<std::pair<std::string, QString>> items) {
        auto* caja = new QWidget;
        auto* v = new QVBoxLayout(caja);
        v->setContentsMargins(0, 0, 0, 0);
        for (const auto& [nombre, texto] : items) {
            // A radio whose name is empty in the descriptor is left out of the group.
            if (nombre.empty()) continue;
            auto* r = new QRadioButton(texto);
            r->setObjectName(q(nombre));
            v->addWidget(r);
        }
        l->addWidget(caja);
        return caja;
    };

    // Credentials.
    auto* gbCred = new QGroupBox(QStringLiteral("Credenciales"));
    gbCred->setObjectName(q("gbCredenciales" + k));
    auto* cred = new QFormLayout(gbCred);
    auto* habilitar = new QCheckBox(QStringLiteral("Habilitar"));
    habilitar->setObjectName(q("chkHabilitar" + k));
    enlazado(habilitar, "HABILITAR");
    cred->addRow(habilitar);
    // Each store names its credentials its own way, and keeps them in its own columns: Magento's user
    // goes to SECRET and its password to KEY, Linio's client id to SECRET, and the tokens of
    // PrestaShop and Shopify to ACCESS_TOKEN, the one the engine reads.
    struct Credencial {
        const char* etiqueta;
        const char* columna;
    };
    // Built once; a family without an entry gets only the Habilitar box from this map.
    static const std::map<Familia, std::vector<Credencial>> credenciales = {
        {Familia::WooCommerce, {{"URL Tienda:", "URL"}, {"Secret:", "SECRET"}, {"Key:", "KEY"}}},
        {Familia::Magento, {{"URL Tienda:", "URL"}, {"Usuario: ", "SECRET"}, {"Contraseña:", "KEY"}}},
        {Familia::Shopify, {{"Nombre de la Tienda:", "URL"}}},
        {Familia::PrestaShop, {{"URL Tienda:", "URL"}, {"Token: ", "ACCESS_TOKEN"}}},
        {Familia::Linio, {{"URL de la Tienda:", "URL"}, {"Cliente ID:", "SECRET"}, {"Key:", "KEY"}}},
        {Familia::MercadoLibre, {{"Cliente ID:", "CLIENTE_IDENTIFICADOR"}, {"Secret:", "SECRET"}}},
    };
    // Amazon and eBay get their tokens from their buttons; ClaroShop has no credentials.
    if (const auto it = credenciales.find(f); it != credenciales.end())
        for (const auto& [etiqueta, columna] : it->second) edit(cred, QString::fromUtf8(etiqueta), columna, {});
    // Shopify adds the access-type combo, then the token edit under a label named lAcceso, so
    // muestraEstado can change that label's text by name.
    if (f == Familia::Shopify) {
        cred->addRow(QStringLiteral("Tipo de acceso: "),
                     comboCodigos(gbCred, c.tipoAcceso, {{"Token", "T"}, {"Credenciales del cliente", "C"}}));
        auto* lAcceso = new QLabel(QStringLiteral("Token: "));
        lAcceso->setObjectName(q("lAcceso" + k));
        auto* token = new QLineEdit;
        token->setObjectName(q("eToken" + k));
        enlazado(token, "ACCESS_TOKEN");
        lAcceso->setBuddy(token);
        cred->addRow(lAcceso, token);
        edit(cred, QStringLiteral("Cliente ID: "), "KEY", "eClienteId" + k);
        edit(cred, QStringLiteral("Secreto: "), "SECRET", "eSecreto" + k);
    }
    if (f == Familia::WooCommerce) {
        check(cred, QStringLiteral("Utiliza OAuth  para conexión"), "ES_OAUTH");
        // The particular billing fields: the shop's own names of RFC and COLONIA.
        for (const char* campo : {"RFC", "COLONIA"}) {
            auto* e = new QLineEdit;
            e->setObjectName(q(std::string("eCampo") + campo + k));
            // A "campo" property instead of "columna": these edits are read from and written to
            // the matching entry of p.campos as its nombreWeb, not to the account row.
            e->setProperty("campo", campo);
            cred->addRow(QString::fromLatin1(campo) + QStringLiteral(":"), e);
        }
    }
    if (f == Familia::Amazon || f == Familia::Ebay) {
        // Starts empty; muestraEstado fills it from the state's texto under its lVerificacion
        // name.
        auto* l = new QLabel;
        l->setObjectName(q("lVerificacion" + k));
        cred->addRow(l);
    }
    columnas->addWidget(gbCred);

    // Documents.
    auto* gbDoc = new QGroupBox(QStringLiteral("Documentos"));
    gbDoc->setObjectName(q("gbDocumentos" + k));
    auto* doc = new QVBoxLayout(gbDoc);
    {
        auto* form = new QFormLayout;
        doc->addLayout(form);
        QComboBox* tipo = nullptr;
        // The families get different document types: Mercado Libre and Amazon four, Shopify and
        // Magento three, the rest Orden de venta and Pedido.
        if (en(f, {Familia::MercadoLibre, Familia::Amazon}))
            tipo = comboCodigos(gbDoc, c.tipoDocto,
                                {{"Orden de venta", "O"}, {"Venta mostrador", "V"}, {"Pedido", "P"}, {"Remisión", "R"}});
        else if (en(f, {Familia::Shopify, Familia::Magento}))
            tipo = comboCodigos(gbDoc, c.tipoDocto, {{"Orden de venta", "O"}, {"Venta mostrador", "V"}, {"Pedido", "P"}});
        else
            tipo = comboCodigos(gbDoc, c.tipoDocto, {{"Orden de venta", "O"}, {"Pedido", "P"}});
        form->addRow(QStringLiteral("Tipo de documento:"), tipo);
        // ClaroShop picks its customer only from the combo; the other pages put the new/consignee
        // radios above the combo.
        if (f == Familia::ClaroShop) {
            form->addRow(QStringLiteral("Cliente:"), comboCatalogo(gbDoc, c.cliCombo, "clientes"));
        } else {
            radios(doc, {{c.cliNuevo, QStringLiteral("Crear cliente nuevo")},
                         {c.cliConsig, QStringLiteral("Crear consignatario dentro del cliente:")}});
            doc->addWidget(comboCatalogo(gbDoc, c.cliCombo, "clientes"));
        }
        // The counter-sale customer rows exist only when the descriptor's pasos.clientePV is set.
        if (d.pasos.clientePV) {
            radios(doc, {{c.vmNuevo, QStringLiteral("Crear cliente nuevo")}, {c.vmConsig, QStringLiteral("Cliente eventual")}});
            doc->addWidget(comboCatalogo(gbDoc, c.vmCombo, "clientes"));
        }
        auto* form2 = new QFormLayout;
        doc->addLayout(form2);
        form2->addRow(QStringLiteral("Almacén:"), comboCatalogo(gbDoc, c.almacen, "almacenes"));
        // The help picture beside the price list (the discounts by customer type), and on the pages with
        // an occasional customer the information picture beside it.
        static const std::map<std::string, std::string> ayudas = {
            {"O", "Image2"}, {"G", "Image3"}, {"S", "Image4"}, {"PS", "Image5"},  {"AM", "Image6"},
            {"E", "Image7"}, {"L", "Image8"}, {"M", "Image12"}, {"M2", "Image13"}, {"M3", "Image14"}};
        static const std::map<std::string, std::string> informaciones = {
            {"M", "Image9"}, {"M2", "Image10"}, {"M3", "Image11"}};
        auto* filaPrecio = new QHBoxLayout;
        filaPrecio->addWidget(comboCatalogo(gbDoc, c.precio, "precios"), 1);
        // A button is added only when the account code is in the map. For "M" both Image12 "?" and
        // Image9 "i" are added; for "O" only Image2; for "O2" neither.
        auto imagen = [&](const std::map<std::string, std::string>& nombres, const char* texto, Dialogo dialogo) {
            const auto it = nombres.find(k);
            if (it == nombres.end()) return;
            auto* b = new QToolButton;
            b->setObjectName(q(it->second));
            b->setText(QString::fromLatin1(texto));
            b->setToolTip(QString::fromUtf8(TituloDialogo(dialogo).data()));
            filaPrecio->addWidget(b);
            // A click opens the button's dialog through alAbrirDialogo, and only when that
            // callback is set.
            connect(b, &QToolButton::clicked, this, [this, dialogo] { if (alAbrirDialogo) alAbrirDialogo(dialogo); });
        };
        imagen(ayudas, "?", Dialogo::TfmAyuda);
        imagen(informaciones, "i", Dialogo::TfmMnsjClienteEv);
        form2->addRow(QStringLiteral("Lista de precios:"), filaPrecio);
        // The currency row exists only when the descriptor names a currency combo.
        if (!c.moneda.empty()) form2->addRow(QStringLiteral("Moneda:"), comboCatalogo(gbDoc, c.moneda, "monedas"));
    }
    {
        const QString titulo = en(f, {Familia::MercadoLibre, Familia::Amazon, Familia::Magento})
                                   ? QStringLiteral("Orden de venta / Venta mostrador ")
                                   : QStringLiteral("Orden de venta ");
        auto* gbPV = new QGroupBox(titulo);
        gbPV->setObjectName(q(GrupoPuntoVenta(d)));
        auto* form = new QFormLayout(gbPV);
        form->addRow(QStringLiteral("Caja:"), comboCatalogo(gbPV, c.caja, "cajas"));
        form->addRow(QStringLiteral("Cajero:"), comboCatalogo(gbPV, c.cajero, "cajeros"));
        // The pages with counter sales keep the payment form in a group of its own.
        const bool adicional = en(f, {Familia::Shopify, Familia::MercadoLibre, Familia::Amazon});
        if (!c.formaCobro.empty() && !adicional)
            form->addRow(QStringLiteral("Forma de cobro:"), comboCatalogo(gbPV, c.formaCobro, "formasCobro"));
        doc->addWidget(gbPV);
        if (adicional && !c.formaCobro.empty()) {
            auto* gbAd = new QGroupBox(QStringLiteral("Datos adicionales para la Venta mostrador"));
            gbAd->setObjectName(q(GrupoAdicional(d)));
            auto* fa = new QFormLayout(gbAd);
            fa->addRow(QStringLiteral("Forma de cobro:"), comboCatalogo(gbAd, c.formaCobro, "formasCobro"));
            doc->addWidget(gbAd);
        }
        auto* gbPed = new QGroupBox(en(f, {Familia::MercadoLibre, Familia::Amazon}) ? QStringLiteral("Pedidos / Remisiones")
                                                                                : QStringLiteral("Pedidos"));
        gbPed->setObjectName(q(GrupoPedidos(d)));
        auto* fp = new QFormLayout(gbPed);
        // Bound to SERIE_PEDIDO, so copia stores the combo's shown text in that column, not an
        // item code.
        auto* serie = comboCatalogo(gbPed, "dbcSeriePedido" + k, "seriesPedido");
        enlazado(serie, "SERIE_PEDIDO");
        fp->addRow(QStringLiteral("Serie de pedidos:"), serie);
        if (en(f, {Familia::MercadoLibre, Familia::Amazon})) {
            auto* rem = comboCatalogo(gbPed, "dbcSerieRem" + k, "seriesRemision");
            enlazado(rem, "SERIE_REM");
            fp->addRow(QStringLiteral("Serie de remisiones:"), rem);
        }
        doc->addWidget(gbPed);
    }
    if (f == Familia::MercadoLibre) {
        auto* gbFull = new QGroupBox(QStringLiteral("Mercado Full"));
        gbFull->setObjectName(q("gbFull" + k));
        auto* ff = new QFormLayout(gbFull);
        auto* full = new QCheckBox(QStringLiteral("Usar Mercado Full"));
        full->setObjectName(q("chkUSA_MERCADO_FULL" + k));
        enlazado(full, "USA_MERCADO_FULL");
        ff->addRow(full);
        ff->addRow(QStringLiteral("Almacén:"), comboCatalogo(gbFull, c.almFull, "almacenes"));
        ff->addRow(QStringLiteral("Cliente:"), comboCatalogo(gbFull, c.cliFull, "clientes"));
        doc->addWidget(gbFull);
    }
    columnas->addWidget(gbDoc);

    // Articles.
    auto* gbArt = new QGroupBox(QStringLiteral("Artículos"));
    gbArt->setObjectName(q("gbArticulos" + k));
    auto* art = new QVBoxLayout(gbArt);
    radios(art, {{c.almPedidos, QStringLiteral("El almacén de pedidos")},
                 {c.almTodos, QStringLiteral("Todos los almacenes")},
                 {c.almLista, QStringLiteral("Una lista de almacenes:")}});
    // ClaroShop gets no stock radios; WooCommerce alone gets the individual/block sending choice.
    if (f != Familia::ClaroShop)
        radios(art, {{c.stockExist, QStringLiteral("Existentes")}, {c.stockDisp, QStringLiteral("Disponibles")}});
    if (f == Familia::WooCommerce)
        radios(art, {{"rbIndividual" + k, QStringLiteral("Enviar artículos de forma individual")},
                     {c.bloques, QStringLiteral("Enviar artículos por bloques")}});
    if (en(f, {Familia::WooCommerce, Familia::Shopify, Familia::PrestaShop, Familia::Amazon, Familia::MercadoLibre})) {
        auto* t = new QComboBox(gbArt);
        t->setObjectName(q("dbcTitulo" + k));
        for (const auto& item : kItemsTitulo) t->addItem(QString::fromUtf8(item.texto), QString::fromUtf8(item.codigo));
        art->addWidget(new QLabel(QStringLiteral("Título del artículo:")));
        art->addWidget(t);
    }
    if (f != Familia::ClaroShop) {
        auto* t = new QComboBox(gbArt);
        t->setObjectName(q("dbcDescripcion" + k));
        for (const auto& item : kItemsTitulo) t->addItem(QString::fromUtf8(item.texto), QString::fromUtf8(item.codigo));
        art->addWidget(new QLabel(QStringLiteral("Descripción del artículo:")));
        art->addWidget(t);
    }
    if (en(f, {Familia::WooCommerce, Familia::Magento, Familia::PrestaShop, Familia::Linio, Familia::Ebay}))
        check(art, QStringLiteral("Administrar descripción en ") + tienda, "NO_SINC_DESCRI_ART", "chkDescripcion" + k);
    if (en(f, {Familia::WooCommerce, Familia::Magento, Familia::Shopify, Familia::PrestaShop, Familia::Linio,
               Familia::MercadoLibre, Familia::Ebay}))
        check(art, QStringLiteral("Administrar imágenes en ") + tienda, "NO_SINC_IMAGEN_ART");
    if (f == Familia::Magento) {
        check(art, QStringLiteral("Administrar existencias en Magento"), "STOCK_EN_TIENDA");
        check(art, QStringLiteral("Administrar precios en Magento"), "PRECIO_EN_TIENDA");
    }
    if (f == Familia::Shopify)
        check(art, QStringLiteral("Enviar las existencias de cada almacén a la ubicación del mismo nombre"),
              "STOCK_X_ALMACEN");
    if (f == Familia::MercadoLibre) {
        check(art, QStringLiteral("Administrar existencias en Mercado Libre"), "STOCK_EN_TIENDA");
        check(art, QStringLiteral("Crear productos en Ordaxis a partir de los pedidos en Mercado Libre."),
              "CREA_PROD_DESDE_PEDIDO");
    }
    if (en(f, {Familia::MercadoLibre, Familia::Amazon}))
        check(art, QStringLiteral("Registrar la comisión de la venta como descuento extra"), "APLICA_DESCTO_EXTRA");
    if (f != Familia::ClaroShop) {
        check(art, QStringLiteral("Comprometer unidades al generar el pedido"), "COMPROMETER_UNIDADES");
        if (f != Familia::Amazon)  // Amazon's sits with its other order options below
            check(art, QStringLiteral("Registrar series y lotes por antigüedad al pedido"), "REGISTRAR_SERIE_LOTE_PEDIDO");
    }
    if (en(f, {Familia::Shopify, Familia::MercadoLibre}))
        check(art, QStringLiteral("Crear artículos en ") + tienda, "CREAR_PRODUCTOS_TIENDA");
    if (f == Familia::Shopify) {
        check(art, QStringLiteral("Administrar precios en Shopify"), "PRECIO_EN_TIENDA");
        check(art, QStringLiteral("Permitir variantes parciales"), "VARIANTES_PARCIALES");
        check(art,
              QStringLiteral("Usar dirección principal del cliente enventual para facturación y la dirección del "
                             "consignatario para envío"),
              "CONSERVAR_DIR_PRINCIPAL", CheckConservarDireccion(d));
    }
    if (f == Familia::MercadoLibre) {
        check(art, QStringLiteral("Administrar precios en  Mercado Libre"), "PRECIO_EN_TIENDA");
        // Account 1 takes no suffix, giving "dbcbReutilizarSkuML"; account 2 gives
        // "dbcbReutilizarSkuML2".
        const std::string n = d.cuenta == 1 ? "" : std::to_string(d.cuenta);
        check(art, QStringLiteral("Reutilizar en variantes los SKU de los artículos a sincronizar"), "REUTILIZAR_SKU_VAR",
              "dbcbReutilizarSkuML" + n);
    }
    if (f == Familia::Amazon) {
        check(art, QStringLiteral("Administrar precios en  Amazon"), "PRECIO_EN_TIENDA");
        check(art, QStringLiteral("Administrar existencias en Amazon"), "STOCK_EN_TIENDA");
        check(art, QStringLiteral("Crear productos en Ordaxis a partir de los pedidos en Amazon."), "CREA_PROD_DESDE_PEDIDO");
        check(art, QStringLiteral("Registrar series y lotes por antigüedad al pedido"), "REGISTRAR_SERIE_LOTE_PEDIDO");
    }
    gridAlmacenes = new QTableWidget(0, 1, gbArt);
    gridAlmacenes->setObjectName(q(GridAlmacenes(d)));
    gridAlmacenes->setHorizontalHeaderLabels({QStringLiteral("Almacén")});
    gridAlmacenes->horizontalHeader()->setStretchLastSection(true);
    gridAlmacenes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridAlmacenes->setSelectionBehavior(QAbstractItemView::SelectRows);
    art->addWidget(gridAlmacenes);
    auto* filaAlm = new QHBoxLayout;
    comboAlmacen = comboCatalogo(gbArt, c.almacenGrid, "almacenesLista");
    // sinEstado keeps copia and muestraEstado off this combo, so only muestraAlmacenes and its own
    // handler set it.
    comboAlmacen->setProperty("sinEstado", true);
    btnAgregaAlmacen = new QPushButton(QStringLiteral("Agregar"));
    btnAgregaAlmacen->setObjectName(q("btnAgregaAlmacen" + k));
    btnEliminaAlmacen = new QPushButton(QStringLiteral("Eliminar"));
    btnEliminaAlmacen->setObjectName(q("btnEliminaAlmacen" + k));
    filaAlm->addWidget(comboAlmacen, 1);
    filaAlm->addWidget(btnAgregaAlmacen);
    filaAlm->addWidget(btnEliminaAlmacen);
    art->addLayout(filaAlm);
    lAlmacenes = new QLabel(QStringLiteral("0 almacenes"));
    lAlmacenes->setObjectName(q("lAlmacenes" + k));
    art->addWidget(lAlmacenes);
    columnas->addWidget(gbArt);

    // The buttons that open the account's dialogs.
    auto* gbDialogos = new QGroupBox(QStringLiteral("Configuración"));
    gbDialogos->setObjectName(q("gbDialogos" + k));
    auto* dialogos = new QHBoxLayout(gbDialogos);
    // Only the entries whose tienda equals this account's code get a button.
    for (const auto& b : BotonesDialogo()) {
        if (b.tienda != k) continue;
        auto* boton = new QPushButton(QString::fromUtf8(b.texto.data(), static_cast<int>(b.texto.size())));
        boton->setObjectName(QString::fromLatin1(b.boton.data(), static_cast<int>(b.boton.size())));
        dialogos->addWidget(boton);
        // The lambda holds a reference to the entry and passes it to alPulsarDialogo on each
        // click, if that callback is set.
        connect(boton, &QPushButton::clicked, this, [this, &b] {
            if (alPulsarDialogo) alPulsarDialogo(b);
        });
    }
    dialogos->addStretch();
    raiz->addWidget(gbDialogos);

    if (aceptar) {
        auto* botones = new QHBoxLayout;
        botones->addStretch();
        // Some codes have fixed button names, and any other code gets "btnAceptar" + code: "S2"
        // gives btnGuardarSHCta2, "G" gives Button20, "L" gives btnAceptarL.
        static const std::map<std::string, std::string> nombres = {
            {"O", "Button11"},          {"O2", "Button37"},          {"O3", "btnGuardaWOCta3"},
            {"O4", "btnGuardaWOCta4"},  {"G", "Button20"},           {"S", "btnGuardarSH"},
            {"S2", "btnGuardarSHCta2"}, {"S3", "btnGuardarSHCta3"},  {"PS", "Button31"}};
        btnAceptar = new QPushButton(QStringLiteral("Aceptar"));
        const auto it = nombres.find(k);
        btnAceptar->setObjectName(q(it != nombres.end() ? it->second : "btnAceptar" + k));
        btnCancelar = new QPushButton(QStringLiteral("Cancelar"));
        btnCancelar->setObjectName(q("btnCancelar" + k));
        botones->addWidget(btnAceptar);
        botones->addWidget(btnCancelar);
        raiz->addLayout(botones);
        connect(btnAceptar, &QPushButton::clicked, this, [this] { if (alAceptar) alAceptar(); });
        connect(btnCancelar, &QPushButton::clicked, this, [this] { if (alCancelar) alCancelar(); });
    }

    // Called after every widget exists, because the rules find their widgets by object name.
    enlazaReglas();
    // Before any connection a Shopify page shows the access a new account starts with: the token.
    if (f == Familia::Shopify) {
        // A fresh state is laid out by DisposicionAcceso, with true as its last argument, and
        // shown before any model exists.
        schema::EstadoPagina disenio;
        DisposicionAcceso(d, disenio, true);
        muestraEstado(disenio);
    }

    // The warehouse grid edits the model's list at once, as a data-aware grid does.
    connect(btnAgregaAlmacen, &QPushButton::clicked, this, [this] {
        protege([this] {
            // With no modelo callback, or a null page from it, the click does nothing.
            if (auto* p = modelo ? modelo() : nullptr) {
                p->agregaAlmacen(*ui);
                muestraAlmacenes(*p);
            }
        });
    });
    // The combo also changes when muestraAlmacenes selects it; mostrando_ stops that from choosing
    // the warehouse again.
    connect(comboAlmacen, &QComboBox::currentTextChanged, this, [this](const QString& texto) {
        if (mostrando_) return;
        protege([&] {
            if (auto* p = modelo ? modelo() : nullptr) {
                p->eligeAlmacen(texto.toStdString());
                muestraAlmacenes(*p);
            }
        });
    });
    // setCurrentCell inside muestraAlmacenes fires this too; the mostrando_ guard keeps the
    // refusal display from calling mueveAlmacen back.
    connect(gridAlmacenes, &QTableWidget::currentCellChanged, this, [this](int fila, int, int, int) {
        if (mostrando_) return;
        protege([&] {
            if (auto* p = modelo ? modelo() : nullptr) {
                p->mueveAlmacen(fila, *ui);
                muestraAlmacenes(*p);  // a refused move shows the row it stayed on
            }
        });
    });
    auto eliminaAlmacen = [this] {
        protege([this] {
            if (auto* p = modelo ? modelo() : nullptr) {
                p->eliminaAlmacen();
                muestraAlmacenes(*p);
            }
        });
    };
    connect(btnEliminaAlmacen, &QPushButton::clicked, this, eliminaAlmacen);
    // A widget shortcut: Delete acts only while the grid has the focus, and does the same as the
    // Eliminar button.
    auto* suprimir = new QShortcut(QKeySequence(Qt::Key_Delete), gridAlmacenes, nullptr, nullptr, Qt::WidgetShortcut);
    connect(suprimir, &QShortcut::activated, this, eliminaAlmacen);
    RuedaSoloConFoco(this);
}

void PaginaTiendaWidget::aplica(const std::function<void(PaginaCuenta&)>& regla) {
    // Ignored while the page writes its own widgets, so a signal from that writing runs no rule.
    if (mostrando_) return;
    auto ejecuta = [&] {
        if (auto* p = modelo ? modelo() : nullptr) {
            // The copy comes first so the rule sees what is on screen; muestra then redraws
            // values, state and warehouses from the changed model.
            copia(*p);
            regla(*p);
            muestra(*p);
        }
    };
    // Without protege the step runs directly.
    if (protege)
        protege(ejecuta);
    else
        ejecuta();
}

void PaginaTiendaWidget::enlazaReglas() {
    const auto& c = d.c;
    auto hijo = [this](const std::string& nombre) -> QWidget* {
        // An empty name gives nullptr, and qobject_cast of nullptr is nullptr, so an unnamed
        // descriptor control gets no connection.
        return nombre.empty() ? nullptr : findChild<QWidget*>(q(nombre));
    };
    auto enfoca = [this, hijo](const std::string& nombre) {
        QWidget* w = hijo(nombre);
        // The focus moves only to a widget that is visible and enabled; otherwise it stays where
        // it went.
        if (w && w->isVisible() && w->isEnabled()) w->setFocus(Qt::OtherFocusReason);
    };
    // Document type: drop-down closed with a choice, and the combo left (focusChanged below).
    if (auto* tipo = qobject_cast<QComboBox*>(hijo(c.tipoDocto)))
        connect(tipo, &QComboBox::activated, this, [this] {
            aplica([this](PaginaCuenta& p) { ReglaTipoDocumento(d, p.estado, false); });
        });
    for (const std::string& radio : {c.cliNuevo, c.cliConsig})
        if (auto* r = qobject_cast<QRadioButton*>(hijo(radio)))
            connect(r, &QRadioButton::clicked, this,
                    [this] { aplica([this](PaginaCuenta& p) { ReglaClientePedidos(d, p.estado); }); });
    for (const std::string& radio : {c.vmNuevo, c.vmConsig})
        if (auto* r = qobject_cast<QRadioButton*>(hijo(radio)))
            connect(r, &QRadioButton::clicked, this, [this] {
                bool aviso = false;
                // The flag is set inside the rule; the dialog opens after aplica returns, so the
                // page is already redrawn behind it.
                aplica([&](PaginaCuenta& p) { aviso = ReglaClienteVentaMostrador(d, p.estado).avisoClienteEventual; });
                if (aviso && alAbrirDialogo) alAbrirDialogo(Dialogo::TfmMnsjClienteEv);
            });
    for (const std::string& radio : {c.almPedidos, c.almTodos, c.almLista})
        if (auto* r = qobject_cast<QRadioButton*>(hijo(radio)))
            connect(r, &QRadioButton::clicked, this, [this, enfoca] {
                std::string foco;
                aplica([&](PaginaCuenta& p) { foco = ReglaAlmacenes(d, p.estado).foco; });
                if (!foco.empty()) enfoca(foco);
            });
    // Every box bound to PRECIO_EN_TIENDA gets the rule, whatever its object name, so each
    // family's own price box is covered.
    for (auto* b : findChildren<QCheckBox*>())
        if (b->property("columna").toString() == QStringLiteral("PRECIO_EN_TIENDA"))
            connect(b, &QCheckBox::clicked, this, [this](bool marcado) {
                aplica([&](PaginaCuenta& p) { ReglaPreciosEnTienda(d, p.estado, marcado); });
            });
    // Leaving a control or a group: the document combo's rule, and the focus order.
    connect(qApp, &QApplication::focusChanged, this, [this, hijo, enfoca](QWidget* antes, QWidget* ahora) {
        if (!antes || !isAncestorOf(antes)) return;
        if (antes == hijo(d.c.tipoDocto))
            aplica([this](PaginaCuenta& p) { ReglaTipoDocumento(d, p.estado, true); });
        // The walk goes up from the widget that lost the focus. It stops at the first ancestor
        // that also holds the new focus, because the focus stayed inside it. Otherwise it moves
        // the focus to the first FocoAlSalir target found. E.g. from a combo in gbDoc to a box in
        // gbArt, the combo and then gbDoc are asked.
        for (QWidget* w = antes; w && w != this; w = w->parentWidget()) {
            if (ahora && (w == ahora || w->isAncestorOf(ahora))) break;
            const std::string foco = FocoAlSalir(d, w->objectName().toStdString());
            if (!foco.empty()) {
                enfoca(foco);
                break;
            }
        }
    });
}

void PaginaTiendaWidget::llenaCombos(const Catalogos& cat) {
    // The catalogue names used by comboCatalogo map to the lists in cat; a combo naming none of
    // them is skipped.
    const std::map<std::string, const std::vector<std::string>*> listas = {
        {"precios", &cat.precios},           {"cajas", &cat.cajas},
        {"cajeros", &cat.cajeros},           {"clientes", &cat.clientes},
        {"seriesPedido", &cat.seriesPedido}, {"seriesRemision", &cat.seriesRemision},
        {"almacenes", &cat.almacenes},       {"almacenesLista", &cat.almacenesLista},
        {"formasCobro", &cat.formasCobro},   {"monedas", &cat.monedas}};
    for (auto* combo : findChildren<QComboBox*>()) {
        const QString catalogo = combo->property("catalogo").toString();
        if (catalogo.isEmpty()) continue;
        const auto it = listas.find(catalogo.toStdString());
        if (it == listas.end()) continue;
        // Each combo is refilled with a leading empty item, so index 0 means no choice; the
        // code-mapped combos have no catalogue and are not touched.
        combo->clear();
        combo->addItem(QString());
        for (const auto& n : *it->second) combo->addItem(q(n));
    }
}

namespace {

// A mapped combo selects the item of the code (none for an unknown code); a list shows the name,
// also one the list does not hold.
void ponTextoCombo(QComboBox* combo, const QString& texto) {
    // A combo counts as mapped when its first item has data; catalogue combos, refilled without
    // data, count as lists.
    const bool mapeado = combo->count() > 0 && combo->itemData(0).isValid();
    int i = mapeado ? combo->findData(texto) : combo->findText(texto);
    // A list combo shows a name it lacks by appending it, e.g. a stored warehouse gone from the
    // catalogue; an unknown code in a mapped combo gives -1, no selection.
    if (!mapeado && i < 0 && !texto.isEmpty()) {
        combo->addItem(texto);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

void ponMarcado(QAbstractButton* b, bool marcado) {
    // Auto-exclusion is lifted for the call because Qt ignores setChecked(false) on the checked
    // button of an auto-exclusive group.
    const bool exclusivo = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(marcado);
    b->setAutoExclusive(exclusivo);
}

}  // namespace

void PaginaTiendaWidget::muestraAlmacenes(PaginaCuenta& p) {
    mostrando_ = true;
    // Rows are rebuilt from p.almacenes.filas each time, with mostrando_ held so the grid and
    // combo signals are ignored.
    gridAlmacenes->setRowCount(static_cast<int>(p.almacenes.filas.size()));
    for (size_t i = 0; i < p.almacenes.filas.size(); ++i)
        gridAlmacenes->setItem(static_cast<int>(i), 0, new QTableWidgetItem(q(p.almacenes.filas[i].almacen)));
    // A current row of -1 means none, and the combo is cleared; otherwise the combo shows that
    // row's warehouse.
    if (p.almacenes.actual >= 0) {
        gridAlmacenes->setCurrentCell(p.almacenes.actual, 0);
        ponTextoCombo(comboAlmacen, q(p.almacenes.filas[p.almacenes.actual].almacen));
    } else {
        comboAlmacen->setCurrentIndex(-1);
    }
    lAlmacenes->setText(q(p.contador));
    mostrando_ = false;
}

void PaginaTiendaWidget::muestra(PaginaCuenta& p) {
    // Held only over the binding loop; muestraEstado and muestraAlmacenes set and clear the flag
    // themselves.
    mostrando_ = true;
    llenaCombos(p.catalogos);
    for (auto* w : findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;
        const QVariant columna = w->property("columna");
        if (const QVariant campo = w->property("campo"); campo.isValid()) {
            auto* le = qobject_cast<QLineEdit*>(w);
            // The length limit comes from p.largoCampos for every billing field.
            PonLargoColumna(le, p.largoCampos);
            // Cleared first, so the edit stays empty when no entry of p.campos matches its field.
            le->clear();
            for (const auto& c : p.campos)
                if (c.campo == campo.toString().toStdString()) le->setText(q(c.nombreWeb));
        } else if (columna.isValid()) {
            const std::string col = columna.toString().toStdString();
            const std::string valor = p.cuenta.fila.texto(col);
            if (auto* le = qobject_cast<QLineEdit*>(w)) {
                const auto largo = p.cuenta.largos.find(col);
                // A column missing from the length map gets 0.
                PonLargoColumna(le, largo != p.cuenta.largos.end() ? largo->second : 0);
                le->setText(q(valor));
            }
            // Only "S" checks the box; any other text, empty included, leaves it unchecked.
            if (auto* cb = qobject_cast<QCheckBox*>(w)) cb->setChecked(valor == "S");
            if (auto* co = qobject_cast<QComboBox*>(w)) ponTextoCombo(co, q(valor));
        }
    }
    mostrando_ = false;
    muestraEstado(p.estado);
    muestraAlmacenes(p);
}

void PaginaTiendaWidget::muestraEstado(const schema::EstadoPagina& e) {
    mostrando_ = true;
    for (auto* w : findChildren<QWidget*>()) {
        const std::string nombre = w->objectName().toStdString();
        if (nombre.empty()) continue;
        const bool enlazado = w->property("columna").isValid() || w->property("campo").isValid();
        // Bound and sinEstado widgets take no value from the state, but still get its enabled and
        // visible entries below.
        if (enlazado || w->property("sinEstado").toBool()) {
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            // Only names present in the state's maps are touched; any other widget keeps what it
            // shows.
            if (const auto it = e.marcado.find(nombre); it != e.marcado.end()) ponMarcado(b, it->second);
        } else if (auto* co = qobject_cast<QComboBox*>(w)) {
            if (const auto it = e.texto.find(nombre); it != e.texto.end()) ponTextoCombo(co, q(it->second));
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (const auto it = e.texto.find(nombre); it != e.texto.end()) l->setText(q(it->second));
        }
        if (const auto it = e.habilitado.find(nombre); it != e.habilitado.end()) w->setEnabled(it->second);
        if (const auto it = e.visible.find(nombre); it != e.visible.end()) {
            w->setVisible(it->second);
            // The field's label goes with it.
            if (auto* form = qobject_cast<QFormLayout*>(w->parentWidget() ? w->parentWidget()->layout() : nullptr))
                if (auto* etiqueta = form->labelForField(w)) etiqueta->setVisible(it->second);
        }
    }
    mostrando_ = false;
}

// Mirrors muestra: bound widgets write the account row, "campo" edits write nombreWeb, and unbound
// checkable buttons and combos go into the page state by object name.
void PaginaTiendaWidget::copia(PaginaCuenta& p) const {
    for (auto* w : findChildren<QWidget*>()) {
        const std::string nombre = w->objectName().toStdString();
        if (nombre.empty() || w->property("sinEstado").toBool()) continue;
        const QVariant columna = w->property("columna");
        if (const QVariant campo = w->property("campo"); campo.isValid()) {
            for (auto& c : p.campos)
                if (c.campo == campo.toString().toStdString())
                    c.nombreWeb = qobject_cast<QLineEdit*>(w)->text().toStdString();
        } else if (columna.isValid()) {
            const std::string col = columna.toString().toStdString();
            if (auto* le = qobject_cast<QLineEdit*>(w)) {
                p.cuenta.fila.pon(col, le->text().toStdString());
                // When RotuloDeCampo gives a non-empty text, it is kept as the column's label in
                // rotulos.
                if (const std::string rotulo = RotuloDeCampo(le); !rotulo.empty()) p.cuenta.rotulos[col] = rotulo;
            }
            // A bound check box is stored as "S" or "N", the pair muestra reads back.
            if (auto* cb = qobject_cast<QCheckBox*>(w)) p.cuenta.fila.pon(col, std::string(cb->isChecked() ? "S" : "N"));
            // A bound combo stores its shown text, not item data.
            if (auto* co = qobject_cast<QComboBox*>(w)) p.cuenta.fila.pon(col, co->currentText().toStdString());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            p.estado.marcado[nombre] = b->isChecked();
        } else if (auto* co = qobject_cast<QComboBox*>(w)) {
            const QVariant codigo = co->currentData();
            // An unbound combo stores its code when mapped, else its text; e.g. document type
            // "Pedido" is stored as "P".
            p.estado.texto[nombre] = (codigo.isValid() ? codigo.toString() : co->currentText()).toStdString();
        }
    }
}

}  // namespace sorvex::configurator::app
