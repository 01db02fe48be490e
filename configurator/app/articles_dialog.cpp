#include "configurator/app/articles_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/search_dialog.h"
#include "configurator/app/selection_frame.h"

#include <QKeyEvent>

namespace sorvex::configurator::app {

namespace {

using articles::Rejilla;

std::vector<ColumnaRejilla> columnasLista(const articles::VistaTienda& v) {
    std::vector<ColumnaRejilla> out;
    for (const auto& c : v.columnas)
        out.push_back({c.campo, c.titulo, c.campo == "CLAVE_CATEGORIA" || c.campo == "CLASIFICADOR"});
    return out;
}

}  // namespace

DialogoArticulos::DialogoArticulos(articles::SeleccionArticulos& modelo, QWidget* padre) : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Artículos a sincronizar"));
    auto* raiz = new QVBoxLayout(this);

    const MarcoSeleccion marco = armaMarcoSeleccion(this, raiz, false);
    todos_ = marco.todos;
    grupo_ = marco.grupo;
    pestanas_ = marco.pestanas;

    struct Pestana {
        const char* titulo;
        articles::ConjuntoFilas* conjunto;
        std::vector<ColumnaRejilla> columnas;
    };
    const std::vector<ColumnaRejilla> nombre = {{"NOMBRE", "Nombre", false}};
    const std::vector<ColumnaRejilla> articulo = {{"CLAVE_ARTICULO", "Artículo", false}, {"NOMBRE", "Nombre", false}};
    const Pestana pestanas[] = {
        {"Grupos de líneas", &m_.gruposLineas, nombre},
        {"Líneas de artículos", &m_.lineasArt, nombre},
        {"Artículos", &m_.articulos, articulo},
        {"Excluir artículos", &m_.articulosExc, articulo},
        {"Lista de artículos", &m_.listaArt, {}},
        {"Lista Líneas", &m_.listaLinea, {{"NOMBRE", "Línea", false}, {"INFO_ADICIONAL_1", "Tipo de producto", true}}},
    };
    for (size_t i = 0; i < 6; ++i) {
        auto* pagina = new QWidget(pestanas_);
        auto* lp = new QVBoxLayout(pagina);
        auto* vista = new QTableView(pagina);
        vista->setObjectName(QStringLiteral("wwDBGrid%1").arg(i == 0 ? 4 : i == 1 ? 1 : i == 2 ? 2 : i == 3 ? 3 : i + 1));
        modelos_[i] = new ModeloConjunto(*pestanas[i].conjunto, pestanas[i].columnas, vista);
        vista->setModel(modelos_[i]);
        vista->horizontalHeader()->setStretchLastSection(true);
        vistas_[i] = vista;
        lp->addWidget(vista, 1);
        if (i == 4) {
            panelCategorias_ = new QGroupBox(
                QStringLiteral("Asignación de categorías en base al nombre del artículo"), pagina);
            panelCategorias_->setObjectName(QStringLiteral("PanelCategorias"));
            panel8_ = new QGroupBox(QStringLiteral("Asignación de parámetros en base a la clave del artículo."), pagina);
            panel8_->setObjectName(QStringLiteral("Panel8"));
            lp->addWidget(panelCategorias_);
            lp->addWidget(panel8_);
        }
        pestanas_->addTab(pagina, QString::fromUtf8(pestanas[i].titulo));
        if (i == 5) tabListaLineas_ = pagina;
    }

    QPushButton* aceptar = marco.aceptar;
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (!m_.Aceptar()) {
            for (size_t i = 0; i < 4; ++i)
                if (!m_.rejilla(static_cast<Rejilla>(i)).foco().empty()) enfoca(m_.rejilla(static_cast<Rejilla>(i)).foco());
        }
        refresca();
    });
    connect(todos_, &QRadioButton::clicked, this, [this] {
        m_.eligeTodos(true);
        refresca();
    });
    connect(grupo_, &QRadioButton::clicked, this, [this] {
        m_.eligeTodos(false);
        refresca();
    });
    vistas_[2]->installEventFilter(this);
    vistas_[3]->installEventFilter(this);
    connect(pestanas_, &QTabWidget::currentChanged, this, [this](int i) {
        if (pestanas_->widget(i) == tabListaLineas_) m_.EntraListaLineas();
        refresca();
    });
}

void DialogoArticulos::inicia(const std::string& tienda, int tiendaLineaId) {
    m_.Tienda = tienda;
    m_.TiendaLineaId = tiendaLineaId;
    m_.Inicializa();
    pestanas_->setCurrentIndex(0);
    refresca();
}

void DialogoArticulos::refresca() {
    const articles::VistaTienda v = m_.vista();
    modelos_[4]->setColumnas(columnasLista(v));
    for (auto* modelo : modelos_) modelo->recarga();
    todos_->setChecked(m_.todos());
    grupo_->setChecked(!m_.todos());
    for (size_t i = 0; i < 4; ++i) vistas_[i]->setEnabled(m_.rejillasHabilitadas());
    panelCategorias_->setVisible(v.panelCategorias);
    panel8_->setVisible(v.parametrosShopify);
    panel8_->setFixedHeight(v.alturaPanel8);
    const int indice = pestanas_->indexOf(tabListaLineas_);
    pestanas_->setTabVisible(indice, v.listaLineas);
}

void DialogoArticulos::enfoca(const std::string& celda) {
    const Rejilla r = celda == "dblkpcGruposLineas" ? Rejilla::Grupos
                      : celda == "dblkpcLineasArt"  ? Rejilla::Lineas
                      : celda.back() == '1'         ? Rejilla::Excluidos
                                                    : Rejilla::Articulos;
    pestanas_->setCurrentIndex(static_cast<int>(r));
    vistas_[static_cast<size_t>(r)]->setFocus();
}

bool DialogoArticulos::eventFilter(QObject* objeto, QEvent* evento) {
    // F4 in a key or name cell of the article grids: the look-up with the cell's text; its result goes
    // into the cell, and leaving the cell resolves it.
    if (evento->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(evento)->key() != Qt::Key_F4 ||
        !m_.rejillasHabilitadas())
        return QDialog::eventFilter(objeto, evento);
    const Rejilla r = objeto == vistas_[2] ? Rejilla::Articulos : Rejilla::Excluidos;
    QTableView* vista = vistas_[static_cast<size_t>(r)];
    const QModelIndex celda = vista->currentIndex();
    const bool porClave = !celda.isValid() || celda.column() == 0;
    const std::string texto = celda.isValid() ? celda.data().toString().toStdString() : std::string();
    const std::string elegido =
        DialogoBusqueda::busca(porClave ? busquedaPorClave() : busquedaPorNombre(),
                               porClave ? articles::BusquedaArticulo::Por::Clave : articles::BusquedaArticulo::Por::Nombre,
                               m_.transaccion(), texto, this);
    if (!(porClave ? m_.dejaCeldaClave(r, elegido) : m_.dejaCeldaNombre(r, elegido))) vista->setFocus();
    refresca();
    return true;
}

void DialogoArticulos::done(int resultado) {
    // Closing by any way rolls back what "Aceptar" did not commit.
    m_.Cierra();
    QDialog::done(resultado);
}

AcercaDe::AcercaDe(QWidget* padre) : QDialog(padre, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TForm3"));
    QPixmap arte(367, 243);
    {
        QPainter p(&arte);
        QLinearGradient fondo(0, 0, 367, 243);
        fondo.setColorAt(0, QColor(18, 52, 86));
        fondo.setColorAt(1, QColor(32, 128, 160));
        p.fillRect(arte.rect(), fondo);
        p.setPen(Qt::white);
        QFont letra = p.font();
        letra.setPointSize(28);
        letra.setBold(true);
        p.setFont(letra);
        p.drawText(QRect(0, 60, 367, 60), Qt::AlignCenter, QStringLiteral("Sorvex"));
        letra.setPointSize(11);
        letra.setBold(false);
        p.setFont(letra);
        p.drawText(QRect(0, 130, 367, 30), Qt::AlignCenter, QStringLiteral("ConfigSorvex"));
    }
    auto* imagen = new QLabel(this);
    imagen->setObjectName(QStringLiteral("Image1"));
    imagen->setPixmap(arte);
    imagen->setScaledContents(true);
    imagen->setCursor(Qt::PointingHandCursor);
    auto* lo = new QVBoxLayout(this);
    lo->setContentsMargins(0, 0, 0, 0);
    lo->addWidget(imagen);
    setFixedSize(367, 243);
}

void AcercaDe::mousePressEvent(QMouseEvent*) { accept(); }

namespace {

// The selection model lives for the whole run, over the connection of the moment.
articles::SeleccionArticulos& seleccion(ContextoDialogo& c) {
    static std::unique_ptr<articles::SeleccionArticulos> modelo;
    static db::Connection* de = nullptr;
    if (!modelo || de != c.principal.conexion()) {
        modelo = std::make_unique<articles::SeleccionArticulos>(*c.principal.conexion(), c.ui);
        de = c.principal.conexion();
    }
    return *modelo;
}

}  // namespace

void AbreTForm2(ContextoDialogo& c, const DatosDialogo& d) {
    DialogoArticulos dlg(seleccion(c), c.padre);
    dlg.inicia(d.tienda, static_cast<int>(d.tiendaLineaId));
    dlg.exec();
}

void AbreTForm3(ContextoDialogo& c, const DatosDialogo&) {
    AcercaDe dlg(c.padre);
    dlg.exec();
}

}  // namespace sorvex::configurator::app
