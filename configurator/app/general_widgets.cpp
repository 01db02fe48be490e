/*
 * Builds the controls of the four general-settings pages (schedules, general options, SMTP account
 * and notices, buyer messages) and binds them to ParametrosGenerales and to the two Horario models
 * of Frecuencias. Every bound box carries a "clave" property: muestra fills each one from the
 * parameter values, and copia writes each one back by walking the pages' children. The Aceptar
 * buttons copy, save and show again. The schedule grids refresh their hours when the focus enters
 * them and post them when it leaves. Every handler runs through `protege` when one is set, and
 * mostrando_ keeps a refill from writing back into the models.
 */
#include "configurator/app/general_widgets.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "configurator/app/form_captions.h"
#include "configurator/app/wheel_guard.h"
#include "configurator/main/general_tab.h"
#include "configurator/main/test_mail.h"

namespace sorvex::configurator::app {

namespace {

// Converts by explicit length, so the view needs no terminating zero.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// With auto-exclusive on, Qt ignores unchecking the checked button. Turning exclusivity off for
// the call lets the model show both rbCada and rbHoras unchecked.
void ponMarcado(QAbstractButton* b, bool marcado) {
    const bool exclusivo = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(marcado);
    b->setAutoExclusive(exclusivo);
}

// Shown under both the document-notice texts and the buyer-message texts.
constexpr const char* kMarcadores = "Puede usar en los textos: [CLAVE_CLIENTE], [NOMBRE_CLIENTE], [FOLIO_DOCTO] y [PLATAFORMA].";

}  // namespace

// The controls are built into the frames given in `m`, which then own them. paginas_ keeps those
// four frames for muestra, copia and the wheel guard. frecuencias and parametros are held by
// reference, so they must outlive this object.
GeneralWidgets::GeneralWidgets(Marcos m, Frecuencias& frecuencias, ParametrosGenerales& parametros,
                               ui::UiServices& ui, QObject* parent)
    : QObject(parent), frecuencias_(frecuencias), parametros_(parametros), ui_(ui) {
    articulos.modelo = &frecuencias.articulos;
    pedidos.modelo = &frecuencias.pedidos;
    paginas_ = {m.gbFrecuencia, m.pnlGenerales, m.tsSmtp, m.tsMensajes};

    auto nombrar = [](QWidget* w, const char* nombre) {
        w->setObjectName(QString::fromLatin1(nombre));
        return w;
    };
    // The caption is read back from the form right after addRow, so parametros.rotulos gets
    // "Servidor SMTP" for "Servidor SMTP:". Memo boxes and check boxes get no entry there.
    auto edit = [&](QFormLayout* f, const char* etiqueta, const char* clave, const char* nombre) {
        auto* e = new QLineEdit;
        nombrar(e, nombre);
        e->setProperty("clave", clave);
        f->addRow(QString::fromUtf8(etiqueta), e);
        parametros.rotulos[clave] = RotuloDeCampo(e);
        return e;
    };
    auto memo = [&](QFormLayout* f, const char* etiqueta, const char* clave, const char* nombre) {
        auto* e = new QPlainTextEdit;
        nombrar(e, nombre);
        e->setProperty("clave", clave);
        f->addRow(QString::fromUtf8(etiqueta), e);
        return e;
    };
    auto check = [&](QLayout* l, const char* texto, const char* clave, const char* nombre) {
        auto* b = new QCheckBox(QString::fromUtf8(texto));
        nombrar(b, nombre);
        b->setProperty("clave", clave);
        l->addWidget(b);
        return b;
    };
    // Adds a right-aligned Aceptar and Cancelar pair and returns the Aceptar button through
    // `destino` so the caller can connect it. Cancelar's name is derived from it, as
    // "btnAceptarCorreoCancelar", and it calls alCancelar only when one is set.
    auto botones = [&](QBoxLayout* l, const char* aceptar, QPushButton*& destino) {
        auto* panel = new QWidget;
        panel->setObjectName(QString::fromLatin1(aceptar) + QStringLiteral("Panel"));
        auto* fila = new QHBoxLayout(panel);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addStretch();
        destino = new QPushButton(QStringLiteral("Aceptar"));
        nombrar(destino, aceptar);
        auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
        cancelar->setObjectName(QString::fromLatin1(aceptar) + QStringLiteral("Cancelar"));
        fila->addWidget(destino);
        fila->addWidget(cancelar);
        l->addWidget(panel);
        connect(cancelar, &QPushButton::clicked, this, [this] { if (alCancelar) alCancelar(); });
        return panel;
    };

    // Schedules.
    auto* lf = new QVBoxLayout(m.gbFrecuencia);
    auto* grupos = new QHBoxLayout;
    lf->addLayout(grupos);
    // The suffixes keep the object names of the two blocks apart, as "rbCadaArt" and
    // "dbgHorasPed".
    construyeHorario(articulos, grupos, QStringLiteral("Artículos "), "Art");
    construyeHorario(pedidos, grupos, QStringLiteral("Pedidos "), "Ped");
    check(lf, "Sincronizar sólo los artículos con cambios en el periodo indicado desde el sincronizador",
          "ENVIA_SOLO_MODIF", "cbEnviaSoloModif");

    // Freight article, start option, buttons.
    auto* lg = new QVBoxLayout(m.pnlGenerales);
    auto* fg = new QFormLayout;
    lg->addLayout(fg);
    dblcFlete = new QComboBox;
    nombrar(dblcFlete, "dblcFlete");
    fg->addRow(QStringLiteral("Artículo flete:"), dblcFlete);
    check(lg,
          "Iniciar automáticamente la sincronización de artículos y documentos al ejecutar el sincronizador",
          "INICIO_ATM", "cbInicioAtm");
    pnlBotonesGenerales = botones(lg, "btnAceptarGenerales", btnAceptarGenerales);

    // SMTP account and mail notices.
    auto* ls = new QVBoxLayout(m.tsSmtp);
    pcCorreo = new QTabWidget;
    nombrar(pcCorreo, "pcCorreo");
    ls->addWidget(pcCorreo);
    auto* smtp = new QWidget;
    nombrar(smtp, "tsServidorSmtp");
    tsServidorSmtp = smtp;
    auto* fs = new QFormLayout(smtp);
    edit(fs, "Servidor SMTP:", "SERVIDOR_SMTP", "eServidorSmtp");
    edit(fs, "Correo:", "MAIL_EMISOR", "eCorreo");
    edit(fs, "Puerto:", "PUERTO", "ePuerto");
    edit(fs, "Username:", "USERNAME", "eUsername");
    // Only the echo is hidden; copia reads the password as text like any other box.
    edit(fs, "Contraseña: ", "PASS_EMISOR", "ePassEmisor")->setEchoMode(QLineEdit::Password);
    auto* cifrado = new QHBoxLayout;
    check(cifrado, "Activar SSL", "SSL", "cbSsl");
    check(cifrado, "Activar StartTLS", "TLS", "cbTls");
    fs->addRow(cifrado);
    Button5 = new QPushButton(QStringLiteral("Probar conexión"));
    nombrar(Button5, "Button5");
    fs->addRow(Button5);
    pcCorreo->addTab(smtp, QStringLiteral("Servidor SMTP"));
    auto* avisos = new QWidget;
    nombrar(avisos, "tsNotificaciones");
    auto* la = new QVBoxLayout(avisos);
    check(la, "Enviar notificación por correo electrónico al administrador de errores al sincronizar. ",
          "ENVIAR_NOTIFICACION", "cbEnviarNotificacion");
    auto* fa = new QFormLayout;
    la->addLayout(fa);
    edit(fa, "Dirección de correo:", "MAILS_RECEPTOR", "eMailsReceptor");
    fa->addRow(new QLabel(QStringLiteral("Ejemplo: ventas@empresa.com;compras@empresa.com;")));
    auto* fd = new QFormLayout;
    check(la, "Enviar notificación por correo electrónico al guardar un documento en Ordaxis", "NOTIFICA_DOCTOS",
          "cbNotificaDoctos");
    la->addLayout(fd);
    edit(fd, "Asunto:", "ASUNTO_DOCTOS", "eAsuntoDoctos");
    memo(fd, "Mensaje:", "MENSAJE_DOCTOS", "mMensajeDoctos");
    edit(fd, "Cc:", "CC_DOCTOS", "eCcDoctos");
    edit(fd, "Logo:", "URL_LOGO", "eUrlLogo");
    la->addWidget(new QLabel(QString::fromUtf8(kMarcadores)));
    pcCorreo->addTab(avisos, QStringLiteral("Notificaciones"));
    botones(ls, "btnAceptarCorreo", btnAceptarCorreo);

    // Buyer messages.
    auto* lm = new QVBoxLayout(m.tsMensajes);
    check(lm,
          "Enviar una notificación a la cuenta del comprador en Mercado libre al guardar un documento en Ordaxis",
          "NOTIFICA_DOCTOS_ML", "cbNotificaDoctosML");
    auto* fm = new QFormLayout;
    lm->addLayout(fm);
    edit(fm, "Asunto:", "ASUNTO_DOCTOS_ML", "eAsuntoDoctosML");
    auto* mensajeML = memo(fm, "Mensaje:", "MENSAJE_DOCTOS_ML", "mMensajeDoctosML");
    // At most 200 characters, as the engine sends them.
    connect(mensajeML, &QPlainTextEdit::textChanged, this, [mensajeML] {
        const QString t = mensajeML->toPlainText();
        // setPlainText emits textChanged again, and that second call finds 200 characters and
        // stops.
        if (t.size() > 200) mensajeML->setPlainText(t.left(200));
    });
    lm->addWidget(new QLabel(QString::fromUtf8(kMarcadores)));
    lm->addStretch();
    botones(lm, "btnAceptarMensajes", btnAceptarMensajes);

    // Runs the action through `protege` when the owner set one; otherwise any exception it throws
    // leaves the slot.
    auto ejecuta = [this](const std::function<void()>& a) {
        if (protege)
            protege(a);
        else
            a();
    };
    // copia runs first so the save sees what is typed, and muestra shows the values as the save
    // left them.
    connect(btnAceptarGenerales, &QPushButton::clicked, this, [this, ejecuta] {
        ejecuta([this] {
            copia();
            AceptarParametrosGenerales(frecuencias_, parametros_, ui_);
            muestra();
        });
    });
    // Both buttons copy all four pages, not only their own, before AceptarNotificaciones.
    for (QPushButton* b : {btnAceptarCorreo, btnAceptarMensajes}) {
        connect(b, &QPushButton::clicked, this, [this, ejecuta] {
            ejecuta([this] {
                copia();
                AceptarNotificaciones(parametros_, ui_);
                muestra();
            });
        });
    }
    // Entering or leaving a grid of hours, and leaving "Sincronizar cada".
    connect(qApp, &QApplication::focusChanged, this, [this, ejecuta](QWidget* antes, QWidget* ahora) {
        // A box opened or closed, or another program taken up, neither enters nor leaves a control:
        // the box a handler shows would otherwise run the handler again on its way in and out.
        if (!antes || !ahora || antes->window() != ahora->window()) return;
        auto dentro = [](QWidget* grid, QWidget* w) { return w && (w == grid || grid->isAncestorOf(w)); };
        for (Horas* h : {&articulos, &pedidos}) {
            // For each schedule, the focus entering its grid refreshes the hours and the focus
            // leaving posts them. A move that stays inside or outside the grid does neither.
            const bool estaba = dentro(h->grid, antes), esta = dentro(h->grid, ahora);
            // Leaving them for "Aceptar" leaves the check to the save, so a bad hour gives one box.
            if (estaba && !esta && ahora != btnAceptarGenerales) ejecuta([&] { saleDeHoras(*h); });
            if (!estaba && esta) ejecuta([&] { entraEnHoras(*h); });
            // SaleDeCada's answer decides whether the grid takes the focus. It is skipped when the
            // grid is disabled or the focus already went into it.
            if (antes == h->rbCada) {
                ejecuta([&] {
                    copiaHorario(*h);
                    const bool foco = SaleDeCada(*h->modelo);
                    muestraHorario(*h);
                    if (foco && h->grid->isEnabled() && !dentro(h->grid, ahora)) h->grid->setFocus();
                });
            }
        }
    });
    // The connection test uses the values as typed, unsaved, because copia writes them into
    // parametros_.valores first.
    connect(Button5, &QPushButton::clicked, this, [this, ejecuta] {
        ejecuta([this] {
            copia();
            PruebaCorreo(parametros_.valores, ui_, archivoCA);
        });
    });
    for (QWidget* pagina : paginas_) RuedaSoloConFoco(pagina);
}

// Builds one schedule group into `destino` and stores its controls in `h`. Each control's name is
// a prefix plus `sufijo`.
void GeneralWidgets::construyeHorario(Horas& h, QLayout* destino, const QString& titulo, const std::string& sufijo) {
    auto n = [&](QWidget* w, const char* prefijo) { w->setObjectName(QString::fromLatin1(prefijo) + q(sufijo)); };
    auto* gb = new QGroupBox(titulo);
    n(gb, "gb");
    auto* l = new QVBoxLayout(gb);
    auto* fila = new QHBoxLayout;
    h.rbCada = new QRadioButton(QStringLiteral("Sincronizar cada"));
    n(h.rbCada, "rbCada");
    h.eMinutos = new QLineEdit;
    n(h.eMinutos, "eMinutos");
    h.eMinutos->setMaximumWidth(80);
    // The box accepts as many characters as kMaximoMinutos has digits; a three-digit maximum gives
    // a three-character box.
    h.eMinutos->setMaxLength(static_cast<int>(std::to_string(kMaximoMinutos).size()));
    h.cbUnidad = new QComboBox;
    n(h.cbUnidad, "cbUnidad");
    h.cbUnidad->addItem(QStringLiteral("minutos"));
    // The unit list holds its single entry and stays disabled.
    h.cbUnidad->setEnabled(false);
    fila->addWidget(h.rbCada);
    fila->addWidget(h.eMinutos);
    fila->addWidget(h.cbUnidad);
    fila->addStretch();
    l->addLayout(fila);
    h.rbHoras = new QRadioButton(QStringLiteral("Sincronizar a las siguientes horas"));
    n(h.rbHoras, "rbHoras");
    l->addWidget(h.rbHoras);
    h.grid = new QTableWidget(0, 1);
    n(h.grid, "dbgHoras");
    h.grid->setHorizontalHeaderLabels({QStringLiteral("Hora")});
    h.grid->horizontalHeader()->setStretchLastSection(true);
    h.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->addWidget(h.grid);
    auto* botones = new QHBoxLayout;
    h.btnAgregar = new QPushButton(QStringLiteral("Agregar hora"));
    n(h.btnAgregar, "btnAgregarHora");
    h.btnEliminar = new QPushButton(QStringLiteral("Eliminar hora"));
    n(h.btnEliminar, "btnEliminarHora");
    h.lContador = new QLabel;
    n(h.lContador, "lSincronizaciones");
    botones->addWidget(h.btnAgregar);
    botones->addWidget(h.btnEliminar);
    botones->addStretch();
    botones->addWidget(h.lContador);
    l->addLayout(botones);
    destino->addWidget(gb);

    // The handlers capture a pointer to the Horas member, which lives as long as this object.
    Horas* ph = &h;
    auto ejecuta = [this](const std::function<void()>& a) {
        if (protege)
            protege(a);
        else
            a();
    };
    // ClicEnHoras answers whether the grid should take the focus once the model has the radio
    // state copied.
    connect(h.rbHoras, &QRadioButton::clicked, this, [this, ph, ejecuta] {
        ejecuta([&] {
            copiaHorario(*ph);
            const bool foco = ClicEnHoras(*ph->modelo);
            muestraHorario(*ph);
            if (foco && ph->grid->isEnabled()) ph->grid->setFocus();
        });
    });
    // setItem in muestraHorario emits itemChanged for each row, and mostrando_ drops those
    // signals. Grid row i maps to model row i because the grid is refilled from filas in order.
    connect(h.grid, &QTableWidget::itemChanged, this, [this, ph, ejecuta](QTableWidgetItem* item) {
        if (mostrando_) return;
        ejecuta([&] {
            frecuencias_.cambiaHora(*ph->modelo, static_cast<size_t>(item->row()), item->text().trimmed().toStdString());
        });
    });
    // The new hour is expected as the last row: it becomes current and opens in an editor so the
    // user can type at once.
    connect(h.btnAgregar, &QPushButton::clicked, this, [this, ph, ejecuta] {
        ejecuta([&] {
            copiaHorario(*ph);
            frecuencias_.agregaHora(*ph->modelo);
            muestraHorario(*ph);
            const int fila = ph->grid->rowCount() - 1;
            ph->grid->setCurrentCell(fila, 0);
            ph->grid->setFocus();
            ph->grid->editItem(ph->grid->item(fila, 0));
        });
    });
    // A current row of -1, or one past the model's rows, deletes nothing. The refresh that follows
    // is picked by which model ph points at.
    connect(h.btnEliminar, &QPushButton::clicked, this, [this, ph, ejecuta] {
        ejecuta([&] {
            frecuencias_.exigeHoras(*ph->modelo);
            copiaHorario(*ph);
            const int fila = ph->grid->currentRow();
            if (fila < 0 || fila >= static_cast<int>(ph->modelo->horas->filas.size())) return;
            frecuencias_.eliminaHora(*ph->modelo, static_cast<size_t>(fila));
            if (ph->modelo == &frecuencias_.articulos)
                frecuencias_.MuestraFrecuencias();
            else
                frecuencias_.MuestraFrecuenciasPedidos();
            muestraHorario(*ph);
        });
    });
}

// The refresh routine is chosen by whether h is the articles block or the orders block.
void GeneralWidgets::entraEnHoras(Horas& h) {
    frecuencias_.exigeHoras(*h.modelo);
    // Both schedules are shown again: what is typed in them goes to their models first.
    copiaHorario(articulos);
    copiaHorario(pedidos);
    if (&h == &articulos)
        frecuencias_.MuestraFrecuencias();
    else
        frecuencias_.MuestraFrecuenciasPedidos();
    muestraHorario(articulos);
    muestraHorario(pedidos);
}

// Both outcomes end in entraEnHoras, so the grid shows the model after the post. Any exception
// other than PostCancelado reaches ejecuta's caller.
void GeneralWidgets::saleDeHoras(Horas& h) {
    auto cuenta = [&] {
        entraEnHoras(h);
    };
    try {
        frecuencias_.postHoras(*h.modelo);
    } catch (const schema::PostCancelado&) {
        // Its message has been shown; the row stays for the user to fix.
        cuenta();
        return;
    }
    cuenta();
}

// mostrando_ covers the refill so itemChanged writes nothing back. A model without horas shows an
// empty grid. The grid and its two buttons are enabled together.
void GeneralWidgets::muestraHorario(Horas& h) {
    mostrando_ = true;
    const Horario& m = *h.modelo;
    ponMarcado(h.rbCada, m.cada);
    ponMarcado(h.rbHoras, m.aLasHoras);
    h.eMinutos->setText(q(m.minutos));
    h.grid->setEnabled(m.gridHabilitado);
    h.btnAgregar->setEnabled(m.gridHabilitado);
    h.btnEliminar->setEnabled(m.gridHabilitado);
    const int filas = m.horas ? static_cast<int>(m.horas->filas.size()) : 0;
    h.grid->setRowCount(filas);
    for (int i = 0; i < filas; ++i) h.grid->setItem(i, 0, new QTableWidgetItem(q(m.horas->filas[i].hora)));
    h.lContador->setText(q(m.contador));
    mostrando_ = false;
}

// Copies only the radio state and the minutes; hours reach the model cell by cell through
// itemChanged.
void GeneralWidgets::copiaHorario(Horas& h) {
    Horario& m = *h.modelo;
    m.cada = h.rbCada->isChecked();
    m.aLasHoras = h.rbHoras->isChecked();
    m.minutos = h.eMinutos->text().trimmed().toStdString();
}

// The combo's first entry is empty and stands for no freight article. When no article is set, that
// entry is chosen; an id missing from the list gives index -1, and the combo shows nothing.
void GeneralWidgets::muestra() {
    mostrando_ = true;
    const auto& v = parametros_.valores;
    dblcFlete->clear();
    dblcFlete->addItem(QString());
    for (const auto& a : parametros_.articulosFlete) dblcFlete->addItem(q(a.nombre), QVariant::fromValue<qlonglong>(a.articuloId));
    dblcFlete->setCurrentIndex(v.fleteArticuloId ? dblcFlete->findData(QVariant::fromValue<qlonglong>(*v.fleteArticuloId)) : 0);
    for (QWidget* pagina : paginas_) {
        for (auto* w : pagina->findChildren<QWidget*>()) {
            const QVariant clave = w->property("clave");
            if (!clave.isValid()) continue;
            const std::string k = clave.toString().toStdString();
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // Blob keys get PonLargoColumna's 0, which means no limit (32767); other keys get
                // largoValor. A key not found keeps whatever limit the box had.
                for (const auto& c : kClavesConfig)
                    if (c.nombre == k) PonLargoColumna(e, c.blob ? 0 : parametros_.largoValor);
                e->setText(q(v.textoDe(k)));
            }
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(q(v.textoDe(k)));
            if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(v.estaMarcado(k));
        }
    }
    // Cleared before muestraHorario, which sets and clears the flag itself.
    mostrando_ = false;
    muestraHorario(articulos);
    muestraHorario(pedidos);
}

// The empty first entry carries no data, so choosing it resets fleteArticuloId. Text is stored
// untrimmed.
void GeneralWidgets::copia() {
    auto& v = parametros_.valores;
    const QVariant id = dblcFlete->currentData();
    if (id.isValid())
        v.fleteArticuloId = id.toLongLong();
    else
        v.fleteArticuloId.reset();
    // Every bound control on all four pages is written, whichever page is showing.
    for (QWidget* pagina : paginas_) {
        for (auto* w : pagina->findChildren<QWidget*>()) {
            const QVariant clave = w->property("clave");
            if (!clave.isValid()) continue;
            const std::string k = clave.toString().toStdString();
            if (auto* e = qobject_cast<QLineEdit*>(w)) v.texto[k] = e->text().toStdString();
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) v.texto[k] = e->toPlainText().toStdString();
            if (auto* b = qobject_cast<QCheckBox*>(w)) v.marcado[k] = b->isChecked();
        }
    }
    copiaHorario(articulos);
    copiaHorario(pedidos);
}

}  // namespace sorvex::configurator::app
