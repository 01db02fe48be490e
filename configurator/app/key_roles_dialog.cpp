/*
 * Window for a store's key roles: pick a store and a key role, refresh the list of online
 * articles, save the role, link unrelated products by SKU, and export. Each control forwards to
 * the ClaveOrdaxisTienda model, and the window redraws from the model's public fields. A 100 ms
 * timer copies the status labels and the button flags, and each button operation redraws the list
 * when it finishes. AbreTfmClaveOrdaxisTienda fetches or creates the session's model and installs
 * a vincula callback bound to this dialog. It then calls inicia and exec, and clears the callback
 * afterwards.
 */
#include "configurator/app/key_roles_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/app/editable_grid.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/articles/key_role_link.h"

namespace sorvex::configurator::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// The view's length is passed explicitly because a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QPushButton* boton(const char* nombre, const char* texto, QWidget* padre) {
    auto* b = new QPushButton(QString::fromUtf8(texto), padre);
    b->setObjectName(QString::fromUtf8(nombre));
    return b;
}

}  // namespace

DialogoClaveOrdaxisTienda::DialogoClaveOrdaxisTienda(articles::ClaveOrdaxisTienda& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TfmClaveOrdaxisTienda"));
    setWindowTitle(QStringLiteral("Claves Artículos"));
    auto* raiz = new QVBoxLayout(this);

    auto* forma = new QFormLayout;
    tiendas_ = new QComboBox(this);
    tiendas_->setObjectName(QStringLiteral("dbcbTipoDocto"));
    // Each store item shows the name and carries the code as data; selection and lookup use the
    // code.
    for (const auto& t : articles::TiendasClaves()) tiendas_->addItem(q(t.nombre), q(t.codigo));
    forma->addRow(QStringLiteral("Tienda: "), tiendas_);
    roles_ = new QComboBox(this);
    roles_->setObjectName(QStringLiteral("dblcRolesClaves"));
    forma->addRow(QStringLiteral("Rol de clave:"), roles_);
    raiz->addLayout(forma);

    auto* botones = new QHBoxLayout;
    actualizar_ = boton("Button1", "Actualizar lista", this);
    grabarRol_ = boton("Button2", "Grabar Rol de clave", this);
    botones->addWidget(actualizar_);
    botones->addWidget(grabarRol_);
    botones->addStretch(1);
    raiz->addLayout(botones);
    evento_ = new QLabel(this);
    evento_->setObjectName(QStringLiteral("lEvento"));
    raiz->addWidget(evento_);

    auto* grupo = new QGroupBox(QStringLiteral("Vincular productos no relacionados (Amazon, Mercado Libre)"), this);
    auto* lg = new QVBoxLayout(grupo);
    auto* nota = new QLabel(
        QStringLiteral("Nota: El botón Vincular relacionará los productos no agregados en la lista de “Artículos a "
                       "sincronizar” con los productos Ordaxis que tengan el mismo SKU dentro del Rol grabado, esta "
                       "acción solo aplica para productos que no sean variantes de la tienda en línea. No se "
                       "reemplazarán los artículos ya asignados previamente. "),
        grupo);
    nota->setObjectName(QStringLiteral("Label68"));
    nota->setWordWrap(true);
    lg->addWidget(nota);
    creaProductos_ = new QCheckBox(QStringLiteral("Crear en Ordaxis los productos de la tienda web que no fueron "
                                                  "encontrados por SKU al vincular."),
                                   grupo);
    creaProductos_->setObjectName(QStringLiteral("cbCreaProductos"));
    lg->addWidget(creaProductos_);
    auto* lv = new QHBoxLayout;
    vincular_ = boton("Button3", "Vincular", grupo);
    label1_ = new QLabel(grupo);
    label1_->setObjectName(QStringLiteral("Label1"));
    lv->addWidget(vincular_);
    lv->addWidget(label1_, 1);
    lg->addLayout(lv);
    raiz->addWidget(grupo);

    auto* grupoLista = new QGroupBox(QStringLiteral("Artículos en línea"), this);
    auto* ll = new QHBoxLayout(grupoLista);
    // Four fixed read-only columns; muestraLista fills them in the same order as these headers.
    rejilla_ = new QTableWidget(0, 4, grupoLista);
    rejilla_->setObjectName(QStringLiteral("wwDBGrid5"));
    rejilla_->setHorizontalHeaderLabels(
        {QStringLiteral("SKU Web"), QStringLiteral("Artículo Web"), QStringLiteral("Clave Ordaxis"),
         QStringLiteral("Artículo Ordaxis")});
    rejilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla_->horizontalHeader()->setStretchLastSection(true);
    ll->addWidget(rejilla_, 1);
    auto* derecho = new QVBoxLayout;
    auto* exporta = boton("bgDerechoItems0", "Exportar a Excel ", grupoLista);
    derecho->addWidget(exporta);
    derecho->addStretch(1);
    ll->addLayout(derecho);
    raiz->addWidget(grupoLista, 1);

    // The model's labels and button states follow into the window whenever events are processed, the
    // long runs included.
    auto* reloj = new QTimer(this);
    // At 100 ms the timer also fires during long operations that process events, so progress texts
    // such as Label1 appear while a run is in progress.
    reloj->setInterval(100);
    connect(reloj, &QTimer::timeout, this, &DialogoClaveOrdaxisTienda::muestraEstado);
    reloj->start();

    // A database error of the store change (a lost connection) is shown; the window stays open.
    connect(tiendas_, &QComboBox::activated, this, [this](int i) {
        // The store code held as item data, not the visible name, goes to the model.
        conAviso(m_.ui(), [&] { m_.CambiaTienda(tiendas_->itemData(i).toString().toStdString()); });
    });
    connect(roles_, &QComboBox::activated, this,
            [this](int i) { conAviso(m_.ui(), [&] { m_.CambiaRol(roles_->itemData(i).toLongLong()); }); });
    // An operation's database error is shown; the list and the buttons then show the model as it is.
    auto corre = [this](auto&& operacion) {
        // All three buttons are disabled when the operation starts; muestraEstado sets them from
        // the model's Button flags again once it returns.
        actualizar_->setEnabled(false);
        grabarRol_->setEnabled(false);
        vincular_->setEnabled(false);
        conAviso(m_.ui(), operacion);
        muestraLista();
        muestraEstado();
    };
    connect(actualizar_, &QPushButton::clicked, this, [this, corre] { corre([this] { m_.ActualizaLista(); }); });
    connect(grabarRol_, &QPushButton::clicked, this, [this, corre] { corre([this] { m_.GrabaRol(); }); });
    connect(vincular_, &QPushButton::clicked, this,
            [this, corre] { corre([this] { m_.Vincular(creaProductos_->isChecked()); }); });
    // Export goes through conectaConAviso directly, so it neither disables the buttons nor redraws
    // the list.
    conectaConAviso(exporta, &QPushButton::clicked, this, m_.ui(), [this] { m_.Exporta(); });
    resize(820, 560);
}

void DialogoClaveOrdaxisTienda::muestraEstado() {
    evento_->setText(q(m_.lEvento));
    label1_->setText(q(m_.Label1));
    actualizar_->setEnabled(m_.Button1);
    grabarRol_->setEnabled(m_.Button2);
    vincular_->setEnabled(m_.Button3);
}

void DialogoClaveOrdaxisTienda::muestraLista() {
    // Setting the row count first drops surplus rows when the list shrinks; each cell gets a new
    // item, which the table takes over.
    rejilla_->setRowCount(static_cast<int>(m_.lista.size()));
    for (int i = 0; i < static_cast<int>(m_.lista.size()); ++i) {
        const auto& f = m_.lista[static_cast<size_t>(i)];
        int c = 0;
        for (const std::string* texto : {&f.skuWeb, &f.nombreWeb, &f.claveOrdaxis, &f.articulo})
            rejilla_->setItem(i, c++, new QTableWidgetItem(q(*texto)));
    }
}

void DialogoClaveOrdaxisTienda::muestraRoles() {
    // The role combo is rebuilt from the model; findData gives -1 when RolClaveId is not among the
    // roles, which leaves no role selected.
    roles_->clear();
    for (const auto& r : m_.roles) roles_->addItem(q(r.nombre), QVariant::fromValue<qlonglong>(r.id));
    roles_->setCurrentIndex(roles_->findData(QVariant::fromValue<qlonglong>(m_.RolClaveId)));
}

void DialogoClaveOrdaxisTienda::inicia(const std::string& tienda) {
    // Tienda is set before FormShow, and TiendaElegida is read only after it, to choose the store
    // item.
    m_.Tienda = tienda;
    m_.FormShow();
    tiendas_->setCurrentIndex(tiendas_->findData(q(m_.TiendaElegida)));
    // The "create products" option starts unchecked on every opening.
    creaProductos_->setChecked(false);
    muestraRoles();
    muestraLista();
    muestraEstado();
}

void AbreTfmClaveOrdaxisTienda(ContextoDialogo& c, const DatosDialogo& d) {
    SesionEmpresa& sesion = c.principal.sesion();
    // Created once per session with its connection, its UI and a new HttpClient; later openings
    // reuse it.
    auto& m = sesion.modelo<articles::ClaveOrdaxisTienda>([&] {
        return std::make_unique<articles::ClaveOrdaxisTienda>(sesion.conexion(), sesion.ui(), net::HttpClient{});
    });
    DialogoClaveOrdaxisTienda dlg(m, c.padre);
    // "Vincular" runs the link pass in the dialog's transaction and shows its log when the pass got
    // through to its commit.
    m.vincula = [&m, &dlg](bool creaProductos) {
        // Progress texts go to Label1, which the timer copies into the window.
        const auto r = articles::VinculaProductos(m.trTrans(), m.ui(), m.TiendaElegida, m.TiendaLineaId, creaProductos,
                                                  [&m](const std::string& texto) { m.Label1 = texto; });
        // When the pass did not reach completion, no log is shown.
        if (r.fin != articles::FinVinculacion::Completa) return;
        variants::LogVinculacion log;
        for (const auto& linea : r.log) log.agrega(linea);
        DialogoLog ver(log, &dlg);
        ver.exec();
    };
    dlg.inicia(d.tienda);
    dlg.exec();
    // Clearing the callback leaves the session model, which outlives dlg, with no reference to the
    // destroyed dialog.
    m.vincula = {};
}

}  // namespace sorvex::configurator::app
