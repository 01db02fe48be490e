// The engine's small dialogs: the login with its profile editor and company chooser, the printer
// chooser and the module-preferences dialog.
#include "engine/app/small_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "engine/app/preferencias.h"
#include "fixtures/ordaxis/system_db.h"
#include "platform/ini/ini_file.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_ui.h"

namespace sorvex::engine::app {
namespace {

namespace fs = std::filesystem;

class DialogosTest : public ::testing::Test {
protected:
    // argc_ and argv_ are declared before app_, so they are initialised before the QApplication
    // constructor reads them. QApplication keeps a reference to argc, so they must live as long as
    // app_, which holds because all three are members of the fixture.
    DialogosTest() : app_(argc_, argv_) {
        // The folder name joins the process id and the test name, so concurrent runs and
        // consecutive tests never share files.
        raiz_ = fs::temp_directory_path() / ("sorvex-dialogos-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that died before its destructor ran.
        fs::remove_all(raiz_);
        fs::create_directories(carpeta());
        // registro_ is an optional because its root is only known here, inside the body, after
        // raiz_ has been computed.
        registro_.emplace(raiz_ / "registro");
    }
    ~DialogosTest() override { fs::remove_all(raiz_); }
    fs::path carpeta() const { return raiz_ / "programa"; }
    fs::path conexion() const { return carpeta() / "Conexion.ini"; }

    int argc_ = 1;
    // A writable char array, because QApplication takes char** rather than const pointers.
    char nombre_[8] = "sorvex";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_;
    fs::path raiz_;
    std::optional<registry::Registry> registro_;
    testkit::FakeUi ui_;
};

// The first dialog lives in an inner scope, so it is destroyed before Conexion.ini exists. It can
// only have read the registry value, 10. The second dialog sees both sources and shows the file's
// 45.
TEST_F(DialogosTest, PreferenciasLeenConexionIniCuandoExisteYSiNoElRegistro) {
    registro_->writeString(kClaveModulo, "TIMER", "10");
    {
        TfmPreferMod dialogo(carpeta(), *registro_, ui_);
        dialogo.show();
        EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Preferencias del módulo"));
        EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("10"));
    }
    ini::writeString(conexion(), "CONEXION", "TIMER", "45");
    TfmPreferMod dialogo(carpeta(), *registro_, ui_);
    dialogo.show();
    EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("45"));
}

TEST_F(DialogosTest, GuardarEscribeEnAmbosLugaresYConservaLasDemasClaves) {
    ini::writeString(conexion(), "CONEXION", "PASSWD", "secreta");
    TfmPreferMod dialogo(carpeta(), *registro_, ui_);
    dialogo.show();
    dialogo.segundos()->clear();
    // keyClicks types one character at a time, so the field's input filter drops the letters:
    // "a1b2" becomes "12".
    QTest::keyClicks(dialogo.segundos(), "a1b2");  // only digits are taken
    EXPECT_EQ(dialogo.segundos()->text(), QStringLiteral("12"));
    dialogo.guardar();
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(ini::readString(conexion(), "CONEXION", "TIMER"), "12");
    // PASSWD was planted beforehand to show that guardar rewrites only TIMER in the [CONEXION]
    // section.
    EXPECT_EQ(ini::readString(conexion(), "CONEXION", "PASSWD"), "secreta");
    // After saving, the file mode must be exactly owner read and write, with no group or other
    // bits.
    EXPECT_EQ(fs::status(conexion()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(registro_->readString(kClaveModulo, "TIMER"), std::optional<std::string>("12"));
    EXPECT_TRUE(ui_.boxes().empty());
}

// Runs `accion` from inside the modal loop of `dialogo`, once it is the active modal window.
void cuandoSeaModal(QWidget* dialogo, std::function<void()> accion) {
    // The timer has no parent and polls every 10 ms. It fires from inside the nested event loop
    // that exec() of the dialog runs, which is the only way to act while the triggering call
    // blocks. It must therefore be armed before that call.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, dialogo, accion] {
        // Ticks that come before the dialog is the active modal window do nothing.
        if (QApplication::activeModalWidget() != dialogo) return;
        // Stopping and deleteLater make the action run exactly once and free the timer.
        t->stop();
        t->deleteLater();
        accion();
    });
    t->start();
}

// Finds a button by its visible text. If none matches, it records a non-fatal failure and returns
// nullptr.
QPushButton* boton(QWidget& dialogo, const QString& texto) {
    for (auto* b : dialogo.findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    ADD_FAILURE() << "sin botón " << texto.toStdString();
    return nullptr;
}

TEST_F(DialogosTest, ElegirEmpresaBuscaMientrasSeEscribe) {
    TfmEmpresas d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Seleccionar empresa"));
    d.carga({"ACME", "ALFA", "BETA", "BODEGA"});
    d.show();
    EXPECT_EQ(d.grid()->currentRow(), 0);
    struct Paso {
        int tecla;       // a key, or 0 to type `texto`
        const char* texto;
        const char* fila;
        const char* busqueda;
    };
    // Search trace: "b" finds BETA, the first name starting with b. "bo" finds BODEGA. "box"
    // matches nothing, so the x is dropped and the search stays "bo". Backspace to "b" goes back
    // to BETA. Backspace to "" leaves the row where it is.
    const Paso pasos[] = {
        {0, "b", "BETA", "b"},
        {0, "o", "BODEGA", "bo"},
        {0, "x", "BODEGA", "bo"},  // matches none: not kept
        {Qt::Key_Backspace, "", "BETA", "b"},
        {Qt::Key_Backspace, "", "BETA", ""},
        {0, "AL", "ALFA", "AL"},    // any case
        {Qt::Key_Down, "", "BETA", ""},  // moving starts a new search
        {0, "a", "ACME", "a"},
    };
    for (const Paso& p : pasos) {
        // A tecla of 0 means "type texto". Any other value is pressed as a single key.
        if (p.tecla) QTest::keyClick(d.grid(), static_cast<Qt::Key>(p.tecla));
        else QTest::keyClicks(d.grid(), p.texto);
        // Streaming texto and tecla identifies which step failed.
        EXPECT_EQ(d.grid()->item(d.grid()->currentRow(), 0)->text(), QString(p.fila)) << p.texto << p.tecla;
        EXPECT_EQ(d.busqueda(), QString(p.busqueda)) << p.texto << p.tecla;
    }
    // Return accepts the current row, which the last step moved to ACME.
    QTest::keyClick(d.grid(), Qt::Key_Return);
    EXPECT_EQ(d.NombreEmpresa, "ACME");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(DialogosTest, ElegirEmpresaCanceladaEsNinguna) {
    const std::function<void(TfmEmpresas&)> formas[] = {
        [](TfmEmpresas& d) { boton(d, QStringLiteral("Cancelar"))->click(); },
        [](TfmEmpresas& d) { QTest::keyClick(d.grid(), Qt::Key_Escape); },
        [](TfmEmpresas& d) { d.close(); },
    };
    // Each pass first accepts BETA. This proves that cancelling resets NombreEmpresa to
    // "_NINGUNA_" rather than keeping the previous choice.
    for (const auto& cancela : formas) {
        TfmEmpresas d;
        d.carga({"ACME", "BETA"});
        d.show();
        QTest::keyClicks(d.grid(), "b");
        boton(d, QStringLiteral("Aceptar"))->click();
        EXPECT_EQ(d.NombreEmpresa, "BETA");
        // The same dialog is reused: carga refills the grid before the second showing.
        d.carga({"ACME", "BETA"});
        d.show();
        QTest::keyClicks(d.grid(), "b");
        cancela(d);
        EXPECT_EQ(d.NombreEmpresa, "_NINGUNA_");
        EXPECT_FALSE(d.isVisible());
    }
    // An empty list has nothing to accept.
    TfmEmpresas d;
    // With no rows, Aceptar is disabled and Return neither accepts nor closes, so the name stays
    // "_NINGUNA_".
    d.carga({});
    d.show();
    EXPECT_FALSE(boton(d, QStringLiteral("Aceptar"))->isEnabled());
    QTest::keyClick(d.grid(), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.NombreEmpresa, "_NINGUNA_");
}

TEST_F(DialogosTest, NuevaConexionProponeLocalYRemotaHabilitaElServidor) {
    TfmConexion d(*registro_, ui_);
    d.prepara(std::nullopt);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Nueva conexión"));
    EXPECT_TRUE(d.local()->isChecked());
    EXPECT_EQ(d.nombre()->text(), QStringLiteral("Local"));
    EXPECT_EQ(d.protocolo()->currentText(), QStringLiteral("TCP/IP"));
    EXPECT_EQ(d.directorio()->text(), QStringLiteral("C:\\Ordaxis datos\\"));
    EXPECT_FALSE(d.servidor()->isEnabled());
    EXPECT_FALSE(d.botonEliminar()->isEnabled());

    // Choosing "remota" enables the server field, which a local profile keeps disabled.
    d.remota()->click();
    EXPECT_TRUE(d.servidor()->isEnabled());
    d.nombre()->setText(QStringLiteral("Sucursal Ñuñoa"));
    // The protocol is stored as the combo index, here 2.
    d.protocolo()->setCurrentIndex(2);
    d.directorio()->setText(QStringLiteral("/srv/ordaxis/"));
    d.servidor()->setText(QStringLiteral("servidor2"));
    d.aceptar();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.listaCambiada());
    const PerfilConexion p = leePerfil(*registro_, "Sucursal Ñuñoa");
    EXPECT_FALSE(p.local);
    EXPECT_EQ(p.protocolo, 2);
    EXPECT_EQ(p.directorio, "/srv/ordaxis/");
    EXPECT_EQ(p.servidor, "servidor2");
    // For this remote profile, the "Tipo de acceso" value under the profile's own key reads "0".
    EXPECT_EQ(registro_->readString(std::string(kClaveConexiones) + "\\Sucursal Ñuñoa", "Tipo de acceso"),
              std::optional<std::string>("0"));
    EXPECT_TRUE(ui_.boxes().empty());

    // A name that is no key of its own is refused with a message, and nothing is written.
    d.prepara(std::nullopt);
    d.show();
    // A name made only of spaces is refused with kNombrePerfilInvalido. The dialog stays open and
    // the registry still lists only the first profile.
    d.nombre()->setText(QStringLiteral("  "));
    d.aceptar();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(kNombrePerfilInvalido)});
    EXPECT_EQ(ObtenerConexiones(*registro_), std::vector<std::string>{"Sucursal Ñuñoa"});
}

TEST_F(DialogosTest, AbrirConexionMuestraElPerfilYEliminarLoBorra) {
    // Two profiles are stored directly: one remote and one local. The local one carries a leftover
    // server value.
    grabaPerfil(*registro_, {.nombre = "Matriz", .local = false, .protocolo = 1, .directorio = "/datos/",
                             .servidor = "srv"});
    grabaPerfil(*registro_, {.nombre = "Caja", .local = true, .protocolo = 0, .directorio = "/caja/",
                             .servidor = "viejo"});
    TfmConexion d(*registro_, ui_);
    d.prepara("Matriz");
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Abrir conexión"));
    EXPECT_TRUE(d.remota()->isChecked());
    EXPECT_EQ(d.nombre()->text(), QStringLiteral("Matriz"));
    // An opened profile's name is read-only, so "Aceptar" rewrites that same key.
    EXPECT_TRUE(d.nombre()->isReadOnly());
    // Protocol index 1 shows as "NetBeui". A new profile's default shows "TCP/IP".
    EXPECT_EQ(d.protocolo()->currentText(), QStringLiteral("NetBeui"));
    EXPECT_EQ(d.directorio()->text(), QStringLiteral("/datos/"));
    EXPECT_TRUE(d.servidor()->isEnabled());
    EXPECT_EQ(d.servidor()->text(), QStringLiteral("srv"));
    d.directorio()->setText(QStringLiteral("/datos2/"));
    d.aceptar();
    // Editing the values of an existing profile leaves listaCambiada false. Only adding or
    // deleting a profile sets it.
    EXPECT_FALSE(d.listaCambiada());  // same profile, same list
    EXPECT_EQ(leePerfil(*registro_, "Matriz").directorio, "/datos2/");

    d.prepara("Caja");
    d.show();
    EXPECT_TRUE(d.local()->isChecked());
    // Caja is local, so its server field is disabled even though "viejo" is stored.
    EXPECT_FALSE(d.servidor()->isEnabled());
    // eliminar removes the profile's registry key and closes the editor.
    d.eliminar();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.listaCambiada());
    EXPECT_EQ(ObtenerConexiones(*registro_), std::vector<std::string>{"Matriz"});
    EXPECT_FALSE(registro_->keyExists(std::string(kClaveConexiones) + "\\Caja"));
}

TEST_F(DialogosTest, EnterRecorreLosCamposDelEditorDePerfiles) {
    TfmConexion d(*registro_, ui_);
    d.prepara(std::nullopt);
    d.show();
    // Focus only moves inside an active window, so the test waits for activation before pressing
    // keys.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.local()->setFocus();
    std::vector<QWidget*> recorrido;
    // Four presses of Return starting from the "local" radio button walk through the name, the
    // protocol, the folder and then "Aceptar".
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        recorrido.push_back(QApplication::focusWidget());
    }
    QWidget* aceptar = boton(d, QStringLiteral("Aceptar"));
    // The server field is disabled for a local profile: from the folder straight to "Aceptar".
    EXPECT_EQ(recorrido, (std::vector<QWidget*>{d.nombre(), d.protocolo(), d.directorio(), aceptar}));
    // With "remota" chosen, the server field joins the chain between the folder and "Aceptar".
    d.remota()->click();
    d.directorio()->setFocus();
    QTest::keyClick(d.directorio(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.servidor());
    QTest::keyClick(d.servidor(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), aceptar);
}

TEST_F(DialogosTest, ElMenuDeLaListaDePerfilesAbreElEditorYReconstruyeLaLista) {
    grabaPerfil(*registro_, {.nombre = "Matriz", .local = true, .protocolo = 0, .directorio = "/datos/",
                             .servidor = ""});
    // Only fmConexion is wired. The login dialog opens this editor from its pop-up actions.
    TfmConfigConexion login(carpeta(), *registro_, ui_);
    TfmConexion editor(*registro_, ui_);
    login.fmConexion = &editor;
    login.show();
    EXPECT_EQ(login.perfiles()->actions(), (QList<QAction*>{login.accionAbrir(), login.accionNueva()}));
    EXPECT_EQ(login.accionAbrir()->text(), QStringLiteral("Abrir conexión"));
    EXPECT_EQ(login.accionNueva()->text(), QStringLiteral("Nueva conexión"));

    // Armed before trigger(), because trigger() blocks inside the editor's exec() until the lambda
    // clicks a button.
    cuandoSeaModal(&editor, [&] {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Nueva conexión"));
        editor.nombre()->setText(QStringLiteral("Almacen"));
        boton(editor, QStringLiteral("Aceptar"))->click();
    });
    login.accionNueva()->trigger();
    QStringList lista;
    for (int i = 0; i < login.perfiles()->count(); ++i) lista << login.perfiles()->itemText(i);
    EXPECT_EQ(lista, (QStringList{"Almacen", "Matriz"}));
    // After the editor reports a changed list, the login dialog rebuilds its combo and selects the
    // first entry.
    EXPECT_EQ(login.perfiles()->currentIndex(), 0);

    // Selecting "Matriz" makes "Abrir conexión" open that profile. Deleting it leaves only
    // "Almacen" in the rebuilt list.
    login.perfiles()->setCurrentIndex(1);
    cuandoSeaModal(&editor, [&] {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Abrir conexión"));
        EXPECT_EQ(editor.nombre()->text(), QStringLiteral("Matriz"));
        boton(editor, QStringLiteral("Eliminar..."))->click();
    });
    login.accionAbrir()->trigger();
    EXPECT_EQ(login.perfiles()->count(), 1);
    EXPECT_EQ(login.perfiles()->currentText(), QStringLiteral("Almacen"));

    // "Cancelar" of the editor changes nothing.
    cuandoSeaModal(&editor, [&] { boton(editor, QStringLiteral("Cancelar"))->click(); });
    login.accionAbrir()->trigger();
    EXPECT_EQ(ObtenerConexiones(*registro_), std::vector<std::string>{"Almacen"});
    EXPECT_TRUE(ui_.boxes().empty());
}

// The login dialog on an Ordaxis data folder: a system database and two company databases.
class AccesoTest : public DialogosTest {
protected:
    // Builds a data folder with a system database that lists ACME and BETA, each with its own copy
    // of the company template. "Local" points at that folder. "Otra" points at a folder that is
    // never created. Both directories end in "/".
    AccesoTest() {
        const fs::path datos = raiz_ / "datos";
        auto sistema = fixture::createSystemDatabase(fixture::systemDatabasePath(datos));
        for (const char* e : {"ACME", "BETA"}) {
            fixture::addSystemCompany(*sistema, e);
            fs::copy_file(testkit::companyTemplate(), datos / (std::string(e) + ".fdb"));
        }
        grabaPerfil(*registro_, {.nombre = "Local", .local = true, .protocolo = 0,
                                 .directorio = datos.string() + "/", .servidor = ""});
        grabaPerfil(*registro_, {.nombre = "Otra", .local = true, .protocolo = 0,
                                 .directorio = (raiz_ / "nada").string() + "/", .servidor = ""});
    }
};

TEST_F(AccesoTest, EnterLlevaDelUsuarioAAceptarYElAccesoEligeLaEmpresa) {
    TfmConfigConexion login(carpeta(), *registro_, ui_);
    TfmEmpresas empresas;
    login.fmEmpresas = &empresas;
    std::vector<std::string> barra;
    // Optional panels that arrive as nullopt are recorded as "-".
    login.barraEstado = [&](const std::string& a, const std::optional<std::string>& b,
                            const std::optional<std::string>& c) {
        barra = {a, b.value_or("-"), c.value_or("-")};
    };
    int conectado = 0;
    login.alConectar = [&](SesionOrdaxis& s) {
        ++conectado;
        // The session handed over must already have an active transaction.
        EXPECT_TRUE(s.trTrans->isActive());
    };
    login.show();
    login.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    login.usuario()->setText(QStringLiteral("sysdba"));
    login.contrasena()->setText(QStringLiteral("clave"));
    login.usuario()->setFocus();
    // Return moves focus from the user field to the profile list, then to the password, then to
    // "Aceptar".
    QTest::keyClick(login.usuario(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), login.perfiles());
    QTest::keyClick(login.perfiles(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), login.contrasena());
    QTest::keyClick(login.contrasena(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), login.botonAceptar());

    // Pressing Return on "Aceptar" makes the login open the company chooser modally. Typing "b"
    // there picks BETA.
    cuandoSeaModal(&empresas, [&] {
        EXPECT_EQ(empresas.grid()->rowCount(), 2);
        QTest::keyClicks(empresas.grid(), "b");
        QTest::keyClick(empresas.grid(), Qt::Key_Return);
    });
    QTest::keyClick(login.botonAceptar(), Qt::Key_Return);

    EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(conectado, 1);
    ASSERT_NE(login.sesion(), nullptr);
    const std::string ruta = (raiz_ / "datos" / "BETA.fdb").string();
    EXPECT_EQ(login.sesion()->ruta, ruta);
    // The status bar shows the company in the first panel, the user in the second and the database
    // path as the hint.
    EXPECT_EQ(barra, (std::vector<std::string>{"Conectado a << BETA >>", "sysdba", ruta}));
    // Only a successful login writes the user into ConfigKX.ini. CONEXION reads "0" with the first
    // profile, "Local", selected.
    EXPECT_EQ(ini::readString(carpeta() / "ConfigKX.ini", "CONEXION", "USUARIO"), "sysdba");
    EXPECT_EQ(ini::readString(carpeta() / "ConfigKX.ini", "CONEXION", "CONEXION"), "0");
    EXPECT_EQ(ui_.exitRequests(), 0);
}

TEST_F(AccesoTest, UnAccesoFallidoDejaElDialogoAbiertoConElFocoEnElUsuario) {
    TfmConfigConexion login(carpeta(), *registro_, ui_);
    TfmEmpresas empresas;
    login.fmEmpresas = &empresas;
    std::vector<std::string> barra;
    login.barraEstado = [&](const std::string& a, const std::optional<std::string>& b,
                            const std::optional<std::string>&) { barra = {a, b.value_or("-")}; };
    login.show();
    login.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    // "Otra" points at a folder that does not exist, so the login fails with kCarpetaInvalida.
    login.perfiles()->setCurrentIndex(login.perfiles()->findText(QStringLiteral("Otra")));
    login.usuario()->setText(QStringLiteral("Sysdba"));
    login.contrasena()->setText(QStringLiteral("clave"));
    login.contrasena()->setFocus();
    login.botonAceptar()->click();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textosLogin::kCarpetaInvalida)});
    EXPECT_TRUE(login.isVisible());
    // After the failure, focus returns to the user field, the status bar is not touched and no
    // session is kept.
    EXPECT_EQ(QApplication::focusWidget(), login.usuario());
    EXPECT_TRUE(barra.empty());
    EXPECT_EQ(login.sesion(), nullptr);

    // The chosen company's database is missing: the status bar says so.
    login.perfiles()->setCurrentIndex(login.perfiles()->findText(QStringLiteral("Local")));
    // With ACME.fdb gone, the chooser's first row, ACME, cannot be opened. The status bar gets
    // kErrorEmpresa with the second panel left unchanged.
    fs::remove(raiz_ / "datos" / "ACME.fdb");
    cuandoSeaModal(&empresas, [&] { QTest::keyClick(empresas.grid(), Qt::Key_Return); });
    login.botonAceptar()->click();
    EXPECT_EQ(barra, (std::vector<std::string>{std::string(textosLogin::kErrorEmpresa), "-"}));
    EXPECT_TRUE(login.isVisible());
    // Two boxes in total: the folder message from the first attempt and one more from this one.
    EXPECT_EQ(ui_.boxes().size(), 2u);
    // Only a successful login is remembered.
    EXPECT_EQ(ini::readString(carpeta() / "ConfigKX.ini", "CONEXION", "USUARIO"), "SYSDBA");
}

TEST_F(DialogosTest, CancelarElAccesoTerminaElPrograma) {
    const std::function<void(TfmConfigConexion&)> formas[] = {
        [](TfmConfigConexion& d) { boton(d, QStringLiteral("Cancelar"))->click(); },
        [](TfmConfigConexion& d) { QTest::keyClick(d.usuario(), Qt::Key_Escape); },
        [](TfmConfigConexion& d) { d.close(); },
    };
    // Every way of cancelling must add exactly one exit request, so the expected count grows by
    // one per pass.
    int esperadas = 0;
    for (const auto& cancela : formas) {
        TfmConfigConexion d(carpeta(), *registro_, ui_);
        d.show();
        cancela(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(ui_.exitRequests(), ++esperadas);
    }
    // "Aceptar" without a password asks for both and stays.
    TfmConfigConexion d(carpeta(), *registro_, ui_);
    d.show();
    // With no password, "Aceptar" shows kFaltanDatos, keeps the dialog open and requests no exit.
    d.botonAceptar()->click();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textosLogin::kFaltanDatos)});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ui_.exitRequests(), esperadas);
}

TEST_F(DialogosTest, ImpresorasMuestraLaGuardadaYGuardaLaElegida) {
    struct Caso {
        std::optional<std::string> guardada;
        int indice;  // shown on opening
    };
    // The registry is shared by all cases, so their order matters. The first case runs before
    // anything is saved. Each later case overwrites the "Tickets" that the previous pass stored. A
    // saved name that is absent from the system list leaves no selection (-1).
    for (const Caso& c : {Caso{std::nullopt, -1}, Caso{"Laser", 1}, Caso{"Ya no existe", -1}}) {
        if (c.guardada) guardaImpresora(*registro_, *c.guardada);
        TfmImpresoras d(*registro_, ui_);
        // A fixed two-printer list replaces the machine's printers, so "Laser" is index 1.
        d.impresorasDelSistema = [] { return QStringList{"Tickets", "Laser"}; };
        d.show();
        EXPECT_EQ(d.impresoras()->currentIndex(), c.indice);
        d.impresoras()->setCurrentIndex(0);
        d.aceptar();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(impresoraGuardada(*registro_), std::optional<std::string>("Tickets"));
    }
    EXPECT_TRUE(ui_.boxes().empty());
}

// The system's real printer list is used here, and opening still selects nothing when no printer
// is saved.
TEST_F(DialogosTest, ImpresorasSinUnaValidaPideElegirYNoGuarda) {
    TfmImpresoras dialogo(*registro_, ui_);
    dialogo.show();
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Lista de Impresoras"));
    EXPECT_EQ(dialogo.impresoras()->currentIndex(), -1);
    EXPECT_EQ(dialogo.impresoras()->placeholderText(), QStringLiteral("Seleccione una impresora"));
    // With no selection, "Aceptar" shows the message, stays open and stores nothing.
    dialogo.aceptar();
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Seleccione una impresora válida."});
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_FALSE(impresoraGuardada(*registro_).has_value());
}

}  // namespace
}  // namespace sorvex::engine::app
