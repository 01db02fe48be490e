/*
 * Exercises Consignatario through the fixture's escritor against a seeded database. The cases are:
 * existing customers found by case-insensitive name; a new buyer whose customer, geography and
 * principal address are created and found again on the next call; geography reused within its
 * parent; the 'C' secondary-address path; blank and overlong inputs; missing defaults; and an
 * unknown type. Rows are read back as text, where NULL reads as "<null>". Row counts taken before
 * and after a call show whether anything was written.
 */
#include "engine/core/customer.h"

#include "engine/core/document_writer_test_support.h"

namespace sorvex::engine::prueba {
namespace {

class ConsignatarioTest : public EscritorTest {
protected:
    // A type 'N' buyer with every field filled. The phone is padded, Tel2 is empty and the email
    // is mixed-case, so trimming, NULL for empty and kept case can be checked.
    DatosConsignatario comprador(const std::string& nombre) {
        DatosConsignatario d;
        d.Tipo = "N";
        d.NombreConsig = nombre;
        d.Contacto = "Ana López";
        d.Pais = "México";
        d.Estado = "Jalisco";
        d.Ciudad = "Guadalajara";
        d.Cp = "44100";
        d.Tel1 = " 3312345678 ";
        d.Tel2 = "";
        d.Email = "Ana.Lopez@Correo.MX";
        d.Direccion = "Av. Vallarta 1500";
        d.Notas = "Tocar el timbre";
        d.RFC = "XAXX010101000";
        d.Colonia = "Americana";
        return d;
    }

    struct Salida {
        bool creada = false;
        int64_t cliente = 0;
        int64_t dir = 0;
        std::string error;
    };
    // The ids passed in go through unchanged, so a test can see whether the call overwrote or kept
    // them.
    Salida llama(const DatosConsignatario& d, int64_t cliente = 0, int64_t dir = 0) {
        Salida s{false, cliente, dir, {}};
        s.creada = escritor->Consignatario(d, s.cliente, s.dir, s.error);
        return s;
    }
};

// Cuts count characters, not bytes: "áéíóú" cut to 3 keeps three two-byte letters. "÷" has no
// upper case and passes unchanged.
TEST(TextoConsignatario, MayusculasYCorteCuentanCaracteres) {
    EXPECT_EQ(MayusculasCorta("dirección ñandú", 100), "DIRECCIÓN ÑANDÚ");
    EXPECT_EQ(MayusculasCorta("áéíóú", 3), "ÁÉÍ");
    EXPECT_EQ(MayusculasCorta("a÷b", 10), "A÷B");
    EXPECT_EQ(CortaTexto("Ñoño Pérez", 4), "Ñoño");
    EXPECT_EQ(Recorta("  \t x y \r\n"), "x y");
}

TEST_F(ConsignatarioTest, ClienteExistenteEnCualquierMayusculaSeEncuentraSinCrearNada) {
    const auto acme = seed::customer(tr, {.name = "Acme"});
    // Every spelling must find the same customer and principal address, report false, and change
    // no row count.
    for (const char* nombre : {"Acme", "ACME", "acme", "aCmE"}) {
        SCOPED_TRACE(nombre);
        const auto antes = conteos();
        Salida s = llama(comprador(nombre));
        EXPECT_FALSE(s.creada);
        EXPECT_EQ(s.error, "");
        EXPECT_EQ(s.cliente, acme.id);
        EXPECT_EQ(s.dir, acme.mainAddressId);
        EXPECT_EQ(conteos(), antes);
    }
}

TEST_F(ConsignatarioTest, CompradorNuevoCreaClienteGeografiaYDireccionPrincipalYLaSegundaOrdenLosEncuentra) {
    const int64_t tipo = seed::customerType(tr, "Tienda en línea");
    DatosConsignatario d = comprador("Ana López Díaz");
    d.TipoClienteID = tipo;
    Salida s = llama(d);
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.creada);
    ASSERT_GT(s.cliente, 0);
    ASSERT_GT(s.dir, 0);

    Fila c = fila("SELECT * FROM CLIENTES WHERE CLIENTE_ID = :ID", {{"ID", s.cliente}});
    EXPECT_EQ(c["NOMBRE"], "ANA LÓPEZ DÍAZ");
    EXPECT_EQ(c["CONTACTO1"], "ANA LÓPEZ");
    EXPECT_EQ(c["ESTATUS"], "A");
    EXPECT_EQ(c["RETIENE_IMPUESTOS"], "S");
    EXPECT_EQ(c["MONEDA_ID"], "1");
    EXPECT_EQ(c["COND_PAGO_ID"], "1");
    EXPECT_EQ(c["TIPO_CLIENTE_ID"], std::to_string(tipo));
    EXPECT_EQ(c["RECEPTOR_CFD"], "GENERICO");
    // The customer's NOTAS keep their case, while the address's REFERENCIA below is upper-cased.
    EXPECT_EQ(c["NOTAS"], "Tocar el timbre");
    EXPECT_EQ(c["USUARIO_CREADOR"], "SYSDBA");
    EXPECT_NE(c["FECHA_HORA_CREACION"], "<null>");

    Fila pais = fila("SELECT * FROM PAISES");
    EXPECT_EQ(pais["NOMBRE"], "MÉXICO");
    EXPECT_EQ(pais["NOMBRE_ABREV"], "MÉXICO");
    EXPECT_EQ(pais["ES_PREDET"], "N");
    EXPECT_EQ(pais["USUARIO_CREADOR"], "SYSDBA");
    // The creation time is an exact value, so geography rows take their time from the injected
    // clock rather than LOCALTIMESTAMP.
    EXPECT_EQ(pais["FECHA_HORA_CREACION"], "2026-03-10 12:30:00");
    Fila estado = fila("SELECT * FROM ESTADOS");
    EXPECT_EQ(estado["NOMBRE"], "JALISCO");
    EXPECT_EQ(estado["PAIS_ID"], pais["PAIS_ID"]);
    Fila ciudad = fila("SELECT * FROM CIUDADES");
    EXPECT_EQ(ciudad["NOMBRE"], "GUADALAJARA");
    EXPECT_EQ(ciudad["ESTADO_ID"], estado["ESTADO_ID"]);

    Fila dir = fila("SELECT * FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :ID", {{"ID", s.dir}});
    EXPECT_EQ(dir["CLIENTE_ID"], std::to_string(s.cliente));
    EXPECT_EQ(dir["NOMBRE_CONSIG"], "Dirección principal");
    EXPECT_EQ(dir["ES_DIR_PPAL"], "S");
    EXPECT_EQ(dir["CALLE"], "AV. VALLARTA 1500");
    EXPECT_EQ(dir["NOMBRE_CALLE"], "AV. VALLARTA 1500");
    EXPECT_EQ(dir["COLONIA"], "AMERICANA");
    EXPECT_EQ(dir["REFERENCIA"], "TOCAR EL TIMBRE");
    EXPECT_EQ(dir["PAIS_ID"], pais["PAIS_ID"]);
    EXPECT_EQ(dir["ESTADO_ID"], estado["ESTADO_ID"]);
    EXPECT_EQ(dir["CIUDAD_ID"], ciudad["CIUDAD_ID"]);
    EXPECT_EQ(dir["CODIGO_POSTAL"], "44100");
    EXPECT_EQ(dir["TELEFONO1"], "3312345678");
    // Tel1 was trimmed; Tel2 was empty and became NULL.
    EXPECT_EQ(dir["TELEFONO2"], "<null>");
    EXPECT_EQ(dir["EMAIL"], "Ana.Lopez@Correo.MX");
    EXPECT_EQ(dir["CONTACTO"], "ANA LÓPEZ");
    EXPECT_EQ(dir["USAR_PARA_ENVIOS"], "S");
    EXPECT_EQ(dir["TIPO_PERSONA"], "F");
    EXPECT_EQ(dir["CLAVE_REGIMEN_FISCAL"], "616");

    // With the same data again, the 'N' lookup finds the new customer through its principal
    // address, so it returns false and counts stay the same.
    const auto antes = conteos();
    Salida otra = llama(d);
    EXPECT_FALSE(otra.creada);
    EXPECT_EQ(otra.cliente, s.cliente);
    EXPECT_EQ(otra.dir, s.dir);
    EXPECT_EQ(conteos(), antes);
}

TEST_F(ConsignatarioTest, GeografiaExistenteSeReusaYUnEstadoSoloSeBuscaDentroDeSuPais) {
    const int64_t mexico = seed::country(tr, "MÉXICO");
    const int64_t jalisco = seed::state(tr, "JALISCO", mexico);
    const int64_t otroPais = seed::country(tr, "ESTADOS UNIDOS");
    seed::state(tr, "TEXAS", otroPais);

    Salida s = llama(comprador("Cliente Uno"));
    ASSERT_EQ(s.error, "");
    Fila dir = fila("SELECT PAIS_ID, ESTADO_ID FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :ID", {{"ID", s.dir}});
    EXPECT_EQ(dir["PAIS_ID"], std::to_string(mexico));
    EXPECT_EQ(dir["ESTADO_ID"], std::to_string(jalisco));
    // MÉXICO and JALISCO were reused; only the city is new.
    EXPECT_EQ(cuenta("PAISES"), 2);
    EXPECT_EQ(cuenta("ESTADOS"), 2);
    EXPECT_EQ(cuenta("CIUDADES"), 1);

    DatosConsignatario texas = comprador("Cliente Dos");
    texas.Estado = "Texas";  // exists, but under another country
    Salida t = llama(texas);
    ASSERT_EQ(t.error, "");
    // TEXAS exists only under the other country, so a third state is created under Mexico, and the
    // address points to it.
    EXPECT_EQ(cuenta("ESTADOS"), 3);
    EXPECT_EQ(fila("SELECT PAIS_ID FROM ESTADOS WHERE ESTADO_ID = (SELECT ESTADO_ID FROM DIRS_CLIENTES "
                   "WHERE DIR_CLI_ID = :ID)",
                   {{"ID", t.dir}})["PAIS_ID"],
              std::to_string(mexico));
}

TEST_F(ConsignatarioTest, ClienteSinDireccionPrincipalCuentaComoNoEncontrado) {
    const auto sinDireccion = seed::customer(tr, {.name = "ACME", .withMainAddress = false});
    Salida s = llama(comprador("Acme"));
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.creada);
    // The seeded ACME has no principal address, so the lookup skips it and a second ACME is
    // created.
    EXPECT_NE(s.cliente, sinDireccion.id);
    EXPECT_EQ(std::stoll(fila("SELECT COUNT(*) AS N FROM CLIENTES WHERE NOMBRE = 'ACME'")["N"]), 2);
}

TEST_F(ConsignatarioTest, ConsignatarioDosVecesDaUnaSolaDireccionDelClienteConfigurado) {
    const auto configurado = seed::customer(tr, {.name = "Ventas Mercado Libre"});
    DatosConsignatario d = comprador("Pedro Páramo");
    d.Tipo = "C";
    Salida primera = llama(d, configurado.id);
    ASSERT_EQ(primera.error, "");
    EXPECT_TRUE(primera.creada);
    EXPECT_EQ(primera.cliente, configurado.id);
    Fila dir = fila("SELECT * FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :ID", {{"ID", primera.dir}});
    EXPECT_EQ(dir["NOMBRE_CONSIG"], "PEDRO PÁRAMO");
    EXPECT_EQ(dir["ES_DIR_PPAL"], "N");
    EXPECT_EQ(dir["CLIENTE_ID"], std::to_string(configurado.id));

    Salida segunda = llama(d, configurado.id);
    EXPECT_FALSE(segunda.creada);
    EXPECT_EQ(segunda.dir, primera.dir);
    EXPECT_EQ(segunda.cliente, configurado.id);
    // Two addresses: the seeded principal one and the single consignee address, which the second
    // call found by name.
    EXPECT_EQ(std::stoll(fila("SELECT COUNT(*) AS N FROM DIRS_CLIENTES WHERE CLIENTE_ID = :ID",
                              {{"ID", configurado.id}})["N"]),
              2);
    EXPECT_EQ(cuenta("CLIENTES"), 1);
}

TEST_F(ConsignatarioTest, GeografiaEnBlancoDejaLosIdsNulosYNoCreaFilas) {
    DatosConsignatario d = comprador("Sin Domicilio");
    d.Pais = "  ";
    d.Estado = "";
    d.Ciudad = "";
    d.Cp = " ";
    Salida s = llama(d);
    ASSERT_EQ(s.error, "");
    Fila dir = fila("SELECT * FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :ID", {{"ID", s.dir}});
    EXPECT_EQ(dir["PAIS_ID"], "<null>");
    EXPECT_EQ(dir["ESTADO_ID"], "<null>");
    EXPECT_EQ(dir["CIUDAD_ID"], "<null>");
    EXPECT_EQ(dir["CODIGO_POSTAL"], "<null>");
    // Blank country, state and city leave every id NULL and insert no geography; a blank postal
    // code is NULL too.
    EXPECT_EQ(cuenta("PAISES") + cuenta("ESTADOS") + cuenta("CIUDADES"), 0);
}

TEST_F(ConsignatarioTest, NombreLargoSeCortaA200YElRfcA18SinTocarloDeOtraForma) {
    DatosConsignatario d = comprador(std::string(240, 'x') + "ñandú");
    d.RFC = " xaxx010101000abcdefghijk";  // 25 characters, with a blank in front
    Salida s = llama(d);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(fila("SELECT NOMBRE FROM CLIENTES WHERE CLIENTE_ID = :ID", {{"ID", s.cliente}})["NOMBRE"],
              std::string(200, 'X'));
    EXPECT_EQ(fila("SELECT RFC_CURP FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :ID", {{"ID", s.dir}})["RFC_CURP"],
              " xaxx010101000abcd");
}

TEST_F(ConsignatarioTest, SinMonedaOCondicionPredeterminadaFallaConElTextoYIdsCero) {
    struct Caso {
        const char* sql;
        const char* mensaje;
    } casos[] = {
        {"UPDATE MONEDAS SET ES_PREDET = 'N'", "No existe una moneda predeterminada en Ordaxis."},
        {"UPDATE CONDICIONES_PAGO SET ES_PREDET = 'N'", "No existe una condición de pago predeterminada en Ordaxis."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        // Each case runs under its own savepoint, so the previous case's update is undone before
        // the next one.
        tr.savepoint("CASO");
        db::Query(tr, c.sql).execute();
        // Ids 5 and 6 go in and must come back 0; no customer exists, because the defaults are
        // read before inserting.
        Salida s = llama(comprador("Nuevo"), 5, 6);
        EXPECT_FALSE(s.creada);
        EXPECT_EQ(s.error, std::string("Error al asignar el cliente: ") + c.mensaje);
        EXPECT_EQ(s.cliente, 0);
        EXPECT_EQ(s.dir, 0);
        EXPECT_EQ(cuenta("CLIENTES"), 0);
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(ConsignatarioTest, OtroTipoNoHaceNada) {
    DatosConsignatario d = comprador("Nadie");
    d.Tipo = "X";
    // The error text is preset too, to show that an unknown type leaves all three outputs
    // untouched.
    Salida s{false, 5, 6, "previo"};
    s.creada = escritor->Consignatario(d, s.cliente, s.dir, s.error);
    EXPECT_FALSE(s.creada);
    EXPECT_EQ(s.cliente, 5);
    EXPECT_EQ(s.dir, 6);
    EXPECT_EQ(s.error, "previo");
    EXPECT_EQ(cuenta("CLIENTES"), 0);
}

}  // namespace
}  // namespace sorvex::engine::prueba
