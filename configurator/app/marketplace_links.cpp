#include "configurator/app/marketplace_links.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>

#include <memory>

#include "configurator/tokens/amazon_auth_mariadb.h"
#include "configurator/tokens/marketplace_tokens.h"
#include "configurator/tokens/token_settings.h"

namespace sorvex::configurator::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class NavegadorQt : public UrlOpener {
public:
    void abre(const std::string& url) override {
        // Only https addresses, already percent-encoded by the caller.
        const QUrl direccion(q(url), QUrl::StrictMode);
        if (direccion.scheme() != QStringLiteral("https")) throw std::runtime_error("Dirección no segura");
        if (!QDesktopServices::openUrl(direccion)) throw std::runtime_error("No se pudo abrir el navegador");
    }
};

// What the links keep for the window's life. The link models are made for each press, on the page
// models as they are then (a new connection loads new ones); only the eBay session id lives on.
class Vinculos : public QObject {
public:
    Vinculos(QObject* padre, Principal& principal, PaginasTienda& paginas, RestPrincipal& rest)
        : QObject(padre), principal(principal), paginas(paginas), rest(rest),
          servicio(AjustesAutorizacionPrograma(principal.archivoConexion())) {}

    void ebay(bool verificar) {
        VinculoEbay v(rest, navegador, paginas.cargada("E"), CertificadoEbay(principal.archivoConexion()));
        v.gSessionIDEbay = sesionEbay;
        if (verificar)
            v.btnAceptTokenClick();
        else
            v.Button23Click();
        sesionEbay = v.gSessionIDEbay;
    }
    void amazon(bool verificar) {
        VinculoAmazon v(rest, navegador, servicio, paginas.cargada("AM"), principal.archivoConexion());
        if (verificar)
            v.btnVerificaTokenAMClick(principal.trAux());
        else
            v.btnGeneraTokenAMClick(principal.trAux());
    }

    Principal& principal;
    PaginasTienda& paginas;
    RestPrincipal& rest;
    NavegadorQt navegador;
    AmazonAuthMariaDb servicio;
    std::string sesionEbay;
};

// Runs `accion` inside the page's guard.
void protegido(PaginaTiendaWidget* w, const std::function<void()>& accion) {
    if (w->protege)
        w->protege(accion);
    else
        accion();
}

// Runs `accion` on the page's model: the widgets copied in first, the model shown after. A page never
// loaded (no connection) says so and changes nothing.
void enPagina(TfmPrincipal& ventana, PaginasTienda& paginas, const std::string& codigo,
              const std::function<void()>& accion) {
    PaginaTiendaWidget* w = ventana.pagina(codigo);
    protegido(w, [&] {
        PaginaCuenta& p = paginas.cargada(codigo);
        w->copia(p);
        accion();
        w->muestra(p);
    });
}

// Shopify's access rule acts on controls only: on a page never loaded it switches them all the same.
void reglaAcceso(TfmPrincipal& ventana, PaginasTienda& paginas, const std::string& codigo, QComboBox* combo,
                 bool alCerrar) {
    PaginaTiendaWidget* w = ventana.pagina(codigo);
    protegido(w, [&] {
        if (paginas.grupo(codigo).cargado()) {
            PaginaCuenta& p = paginas.pagina(codigo);
            w->copia(p);
            ReglaTipoAcceso(p.d, p.estado, alCerrar);
            w->muestra(p);
            return;
        }
        schema::EstadoPagina estado;
        estado.texto[w->d.c.tipoAcceso] = combo->currentData().toString().toStdString();
        ReglaTipoAcceso(w->d, estado, alCerrar);
        w->muestraEstado(estado);
    });
}

QPushButton* boton(PaginaTiendaWidget* w, const std::string& codigo, const QString& texto, const std::string& nombre) {
    auto* grupo = w->findChild<QGroupBox*>(q("gbCredenciales" + codigo));
    auto* b = new QPushButton(texto);
    b->setObjectName(q(nombre));
    if (grupo && qobject_cast<QFormLayout*>(grupo->layout()))
        static_cast<QFormLayout*>(grupo->layout())->addRow(b);
    return b;
}

}  // namespace

void EnlazaVinculos(TfmPrincipal& ventana, Principal& principal, PaginasTienda& paginas, RestPrincipal& rest) {
    auto* v = new Vinculos(&ventana, principal, paginas, rest);

    // eBay: "Verificar" stays disabled until a sign-in session is open.
    PaginaTiendaWidget* e = ventana.pagina("E");
    QPushButton* generarE = boton(e, "E", QStringLiteral("Generar Token"), "Button23");
    QPushButton* verificarE = boton(e, "E", QStringLiteral("Verificar"), "btnAceptToken");
    verificarE->setEnabled(false);
    QObject::connect(generarE, &QPushButton::clicked, v,
                     [&ventana, &paginas, v] { enPagina(ventana, paginas, "E", [v] { v->ebay(false); }); });
    QObject::connect(verificarE, &QPushButton::clicked, v,
                     [&ventana, &paginas, v] { enPagina(ventana, paginas, "E", [v] { v->ebay(true); }); });

    // Amazon: "Verificar" can be pressed any time after the owner consented, also in a later run.
    PaginaTiendaWidget* am = ventana.pagina("AM");
    QPushButton* generarAM = boton(am, "AM", QStringLiteral("Generar Token"), "btnGeneraTokenAM");
    QPushButton* verificarAM = boton(am, "AM", QStringLiteral("Verificar"), "btnVerificaTokenAM");
    QObject::connect(generarAM, &QPushButton::clicked, v,
                     [&ventana, &paginas, v] { enPagina(ventana, paginas, "AM", [v] { v->amazon(false); }); });
    QObject::connect(verificarAM, &QPushButton::clicked, v,
                     [&ventana, &paginas, v] { enPagina(ventana, paginas, "AM", [v] { v->amazon(true); }); });

    // Shopify's access type: closing the drop-down and leaving the combo switch the credential fields.
    for (const std::string codigo : {"S", "S2", "S3"}) {
        PaginaTiendaWidget* s = ventana.pagina(codigo);
        auto* combo = s->findChild<QComboBox*>(q(s->d.c.tipoAcceso));
        if (!combo) continue;
        QObject::connect(combo, &QComboBox::activated, v, [&ventana, &paginas, codigo, combo] {
            reglaAcceso(ventana, paginas, codigo, combo, true);
        });
        QObject::connect(qApp, &QApplication::focusChanged, v, [&ventana, &paginas, codigo, combo](QWidget* antes, QWidget*) {
            if (antes == combo) reglaAcceso(ventana, paginas, codigo, combo, false);
        });
    }
}

}  // namespace sorvex::configurator::app
