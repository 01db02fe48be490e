// Point-of-sale documents: header and folio, rows, totals, payments, application.
#include "engine/core/document_writer_test_support.h"

namespace sorvex::engine::prueba {
namespace {

// Tests the point-of-sale writing path of EscritorDocumentos. RellenaFolio builds the
// nine-character folio, CrearEncabezadoPV writes a DOCTOS_PV header and advances the register's
// counter, and CreaDetallePV writes rows priced without tax. EscribeOrden chains header, rows,
// freight, payments, application and the processed-order mark. PuntoDeVentaTest seeds, inside the
// shared transaction tr, a warehouse at the head office and a register whose type O counter is
// series A at 41 and whose type V counter is series B at 7. It also seeds a cashier, a customer
// with key C-001 and one article. Multi-case tests that write orders wrap each case in a savepoint
// and roll back to it, so every case starts from the seeded counters.
TEST(RellenaFolio, SerieYConsecutivoDanNueveCaracteres) {
    // Each case pairs a series and a consecutive with the folio expected; an empty folio means the
    // series is rejected.
    struct Caso {
        const char* serie;
        int64_t consecutivo;
        const char* folio;
    } casos[] = {
        {"", 123, "000000123"},   {"A", 45, "A00000045"},     {"abc", 7, "ABC000007"},
        {"AB", 1, "AB0000001"},   {"", 999999999, "999999999"}, {"ABCD", 1, ""},
        {"ABCDE", 12, ""},        {"A", 123456789, "A123456789"},
        // Characters, not bytes: the folio column holds ISO-8859-1, where "Ñ" is one character.
        {"Ñ", 45, "Ñ00000045"},   {"ñab", 7, "ÑAB000007"},    {"ÑABC", 1, ""},
    };
    // The cases show the rule: the series is upper-cased and the number is left-padded with zeros
    // to 9 minus the series length, so "abc" and 7 give "ABC000007". A series of four or more
    // characters gives an empty folio. A number wider than its padding is kept whole, so "A" and
    // 123456789 give ten characters; the header test with series "ABC" below rejects such a folio.
    for (const Caso& c : casos) EXPECT_EQ(RellenaFolio(c.serie, c.consecutivo), c.folio) << c.serie << c.consecutivo;
}

class PuntoDeVentaTest : public EscritorTest {
protected:
    // Ids of the seeded rows, filled by SetUp; cliente also carries the main address id that the
    // helpers pass on.
    int64_t almacen = 0, caja = 0, cajero = 0, articulo = 0;
    seed::Customer cliente;

    void SetUp() override {
        EscritorTest::SetUp();
        almacen = seed::warehouse(tr, "Tienda", false, seed::kHeadOffice);
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O',
                                       .series = "A", .next = 41});
        // A second counter on the same register, for type V, so tests can see that orders and
        // sales take folios from separate series.
        seed::cashRegisterFolio(tr, caja, 'V', "B", 7);
        cajero = seed::cashier(tr, "Cajera Uno");
        cliente = seed::customer(tr, {.name = "Cliente Mostrador", .key = "C-001"});
        articulo = seed::article(tr, {.key = "ART-1", .name = "Playera"});
    }

    // Writes a header on the fixture register and cashier for store order "2000001" and returns
    // its id, or 0 with the reason in error. A clienteId below 0 means the fixture customer, but
    // the address passed is always the fixture customer's main one. almacenFull 0 leaves the
    // warehouse to the register, as AlmacenDelEncabezadoYSuSucursal checks.
    int64_t encabezado(const std::string& tipo, std::string& folio, std::string& error, int64_t almacenFull = 0,
                       const Decimal& descuento = Decimal(), const std::string& tipoDescuento = "I",
                       int64_t clienteId = -1) {
        return escritor->CrearEncabezadoPV("2000001", tipo, "Orden 2000001", tipoDescuento, caja, cajero,
                                           clienteId < 0 ? cliente.id : clienteId, cliente.mainAddressId,
                                           almacenFull, descuento, folio, error);
    }

    // Reads the register's next consecutive for a type straight from FOLIOS_CAJAS, so tests can
    // see whether a header advanced it: 41 before one type O header, 42 after.
    int64_t consecutivo(char tipo) {
        return std::stoll(fila("SELECT CONSECUTIVO FROM FOLIOS_CAJAS WHERE CAJA_ID = :C AND TIPO_DOCTO = :T",
                               {{"C", caja}, {"T", std::string(1, tipo)}})["CONSECUTIVO"]);
    }

    OrdenDocumento orden(const std::string& tipo) {
        OrdenDocumento o;
        o.tiendaLineaId = 1;
        o.tienda = "M";
        o.plataforma = "Mercado Libre";
        o.tipoDocto = tipo;
        o.idTienda = "2000001";
        o.descripcion = "Orden 2000001";
        o.clienteId = cliente.id;
        o.dirCliId = cliente.mainAddressId;
        o.almacenId = almacen;
        o.cajaId = caja;
        o.cajeroId = cajero;
        o.etiquetaCobro = "M";
        o.referencia = "2000001";
        o.referencia2 = "PAGO-77";
        // One row: the article, its key, 2 units at 116 with tax, no discount, 232 in total; at
        // this article's tax 116 is 100 net, which gives the 200 net and 32 tax checked in
        // PedidoSinCobrosConPersonaYAplicado.
        o.renglones.push_back({articulo, "ART-1", D("2"), D("116"), D("0"), D("232")});
        return o;
    }
};

TEST_F(PuntoDeVentaTest, PedidoTomaElFolioDeLaCajaYAvanzaElConsecutivo) {
    std::string folio, error;
    // The type goes in padded, as stored settings hold it; the header stores it trimmed as "O".
    const int64_t id = encabezado("O ", folio, error);
    ASSERT_GT(id, 0) << error;
    // Series A plus 41 padded to eight digits; the counter then points at the next number.
    EXPECT_EQ(folio, "A00000041");
    EXPECT_EQ(consecutivo('O'), 42);

    Fila h = fila("SELECT * FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", id}});
    EXPECT_EQ(h["FOLIO"], "A00000041");
    EXPECT_EQ(h["TIPO_DOCTO"], "O");
    // An order is written with status P and already applied; the sale header below gets status N.
    EXPECT_EQ(h["ESTATUS"], "P");
    EXPECT_EQ(h["APLICADO"], "S");
    EXPECT_EQ(h["CAJA_ID"], std::to_string(caja));
    EXPECT_EQ(h["CAJERO_ID"], std::to_string(cajero));
    EXPECT_EQ(h["CLIENTE_ID"], std::to_string(cliente.id));
    EXPECT_EQ(h["CLAVE_CLIENTE"], "C-001");
    // The address column is expected null even though the customer's main address id is passed in.
    EXPECT_EQ(h["DIR_CLI_ID"], "<null>");
    EXPECT_EQ(h["ALMACEN_ID"], std::to_string(almacen));
    EXPECT_EQ(h["SUCURSAL_ID"], std::to_string(seed::kHeadOffice));
    EXPECT_EQ(h["MONEDA_ID"], "1");
    EXPECT_EQ(h["IMPUESTO_INCLUIDO"], "S");
    EXPECT_EQ(D(h["TIPO_CAMBIO"]), D("1"));
    EXPECT_EQ(h["SISTEMA_ORIGEN"], "PV");
    EXPECT_EQ(h["USUARIO_CREADOR"], "Cajera Uno");
    EXPECT_EQ(h["USUARIO_ULT_MODIF"], "Cajera Uno");
    EXPECT_EQ(h["DESCRIPCION"], "Orden 2000001");
    EXPECT_EQ(D(h["IMPORTE_NETO"]), D("0"));

    // A type V header draws from the separate series B counter, starting at 7 and untouched by the
    // order above.
    std::string folioVenta;
    ASSERT_GT(encabezado("V", folioVenta, error), 0) << error;
    EXPECT_EQ(folioVenta, "B00000007");
    EXPECT_EQ(fila("SELECT ESTATUS FROM DOCTOS_PV WHERE FOLIO = 'B00000007'")["ESTATUS"], "N");
}

TEST_F(PuntoDeVentaTest, SerieConEneDaNueveCaracteresYSeLeeIgualDeLaColumna) {
    // A one-character series leaves eight digits for the number, and "Ñ" counts as one character,
    // so the folio has nine.
    const int64_t cajaEne = seed::cashRegister(tr, {.name = "Caja Ñ", .warehouseId = almacen, .docType = 'O',
                                                    .series = "Ñ", .next = 45});
    OrdenDocumento o = orden("O");
    o.cajaId = cajaEne;
    const ResultadoOrden r = escritor->EscribeOrden(o);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.folio, "Ñ00000045");
    EXPECT_EQ(fila("SELECT FOLIO FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", r.doctoId}})["FOLIO"], "Ñ00000045");
    // The processed-order mark written by EscribeOrden reads back with the same folio as the
    // header.
    EXPECT_EQ(fila("SELECT FOLIO_ORDAXIS FROM ZELTAR_VENTAS_PROCESADAS")["FOLIO_ORDAXIS"], "Ñ00000045");
}

TEST_F(PuntoDeVentaTest, AlmacenDelEncabezadoYSuSucursal) {
    // A branch, a warehouse tied to it, and a warehouse seeded without a branch argument.
    const int64_t sucursalNorte = seed::branch(tr, "Norte");
    const int64_t conSucursal = seed::warehouse(tr, "Full", false, sucursalNorte);
    const int64_t sinSucursal = seed::warehouse(tr, "Sin sucursal");
    struct Caso {
        int64_t full;
        int64_t almacen;
        int64_t sucursal;
    } casos[] = {
        {0, almacen, seed::kHeadOffice},
        {conSucursal, conSucursal, sucursalNorte},
        {sinSucursal, sinSucursal, seed::kHeadOffice},  // no branch of its own: the first branch
    };
    // All cases write headers on the same register without rollback, so their folios run 41, 42,
    // 43; only the warehouse and branch columns are compared.
    for (const Caso& c : casos) {
        std::string folio, error;
        const int64_t id = encabezado("O", folio, error, c.full);
        ASSERT_GT(id, 0) << error;
        Fila h = fila("SELECT ALMACEN_ID, SUCURSAL_ID FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", id}});
        EXPECT_EQ(h["ALMACEN_ID"], std::to_string(c.almacen));
        EXPECT_EQ(h["SUCURSAL_ID"], std::to_string(c.sucursal));
    }
}

TEST_F(PuntoDeVentaTest, ClienteSinClavePrincipalDejaLaClaveNula) {
    // A customer seeded without a key; the header's key column is expected null rather than empty.
    const auto sinClave = seed::customer(tr, {.name = "Sin clave"});
    std::string folio, error;
    const int64_t id = encabezado("O", folio, error, 0, Decimal(), "I", sinClave.id);
    ASSERT_GT(id, 0) << error;
    EXPECT_EQ(fila("SELECT CLAVE_CLIENTE FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", id}})["CLAVE_CLIENTE"],
              "<null>");
}

TEST_F(PuntoDeVentaTest, DescuentoDelDocumentoComoImporteOPorcentaje) {
    struct Caso {
        const char* descuento;
        const char* tipo;
        const char* tipoDscto;
        const char* pctje;
        const char* importe;
    } casos[] = {
        {"12.5", "I", "I", "0", "12.5"},
        {"12.5", "P", "P", "12.5", "0"},
        {"12.5", "", "P", "12.5", "0"},
        {"0", "I", "P", "0", "0"},
        {"-3", "I", "P", "0", "0"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.descuento) + " " + c.tipo);
        std::string folio, error;
        // Each case writes another header on the same register; the discount and its type go in
        // through encabezado's last arguments.
        const int64_t id = encabezado("O", folio, error, 0, D(c.descuento), c.tipo);
        ASSERT_GT(id, 0) << error;
        Fila h = fila("SELECT TIPO_DSCTO, DSCTO_PCTJE, DSCTO_IMPORTE FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID",
                      {{"ID", id}});
        EXPECT_EQ(h["TIPO_DSCTO"], c.tipoDscto);
        EXPECT_EQ(D(h["DSCTO_PCTJE"]), D(c.pctje));
        EXPECT_EQ(D(h["DSCTO_IMPORTE"]), D(c.importe));
    }
}

TEST_F(PuntoDeVentaTest, SinFoliosDeLaCajaOConsecutivoQueNoCabeFallaConMensajeClaro) {
    // docType 0 seeds a register with no folio row for type O.
    const int64_t otraCaja = seed::cashRegister(tr, {.name = "Sin folios", .warehouseId = almacen, .docType = 0});
    std::string folio = "previo", error;
    // The header fails with 0 before any folio is chosen, so the caller's folio keeps its previous
    // text.
    EXPECT_EQ(escritor->CrearEncabezadoPV("1", "O", "", "I", otraCaja, cajero, cliente.id, 0, 0, Decimal(), folio,
                                          error),
              0);
    EXPECT_EQ(error, "La caja " + std::to_string(otraCaja) +
                         " no tiene folios para el tipo de documento \"O\"; indíquelos en Ordaxis.");
    EXPECT_EQ(folio, "previo");

    // Series ABC with next 1000000 needs 3 + 7 = 10 characters, one more than a folio holds.
    const int64_t llena = seed::cashRegister(tr, {.name = "Llena", .warehouseId = almacen, .docType = 'O',
                                                  .series = "ABC", .next = 1000000});
    error.clear();
    EXPECT_EQ(escritor->CrearEncabezadoPV("1", "O", "", "I", llena, cajero, cliente.id, 0, 0, Decimal(), folio,
                                          error),
              0);
    EXPECT_EQ(error, "El consecutivo 1000000 de la serie \"ABC\" no cabe en un folio de 9 caracteres.");
    // Neither failure leaves a header behind.
    EXPECT_EQ(cuenta("DOCTOS_PV"), 0);
}

TEST_F(PuntoDeVentaTest, RenglonGuardaElPrecioSinImpuestoYElDescuentoComoPorcentaje) {
    struct Caso {
        const char* descuento;
        const char* pctje;
        const char* total;
    } casos[] = {
        {"0", "0", "200"},
        {"23.20", "10", "180"},
    };
    // Both rows go on one header; each call adds a row and returns its id.
    std::string folio, error;
    const int64_t id = encabezado("O", folio, error);
    ASSERT_GT(id, 0) << error;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descuento);
        // 116 is the unit price with tax, and the discount is an amount with tax. 23.20 of the 232
        // line total is 10 percent, so the net total 2 × 100 = 200 becomes 180, and the row keeps
        // 10 as PCTJE_DSCTO.
        const int64_t det = escritor->CreaDetallePV("ART-1", id, articulo, almacen, D("2"), D("116.00"), D("999"),
                                                    D(c.descuento), error);
        ASSERT_GT(det, 0) << error;
        Fila r = fila("SELECT * FROM DOCTOS_PV_DET WHERE DOCTO_PV_DET_ID = :ID", {{"ID", det}});
        EXPECT_EQ(r["CLAVE_ARTICULO"], "ART-1");
        EXPECT_EQ(D(r["UNIDADES"]), D("2"));
        // The tax-free unit price is derived as 116 / 1.16 = 100; the price with tax is kept
        // beside it.
        EXPECT_EQ(D(r["PRECIO_UNITARIO"]), D("100"));
        EXPECT_EQ(D(r["PRECIO_UNITARIO_IMPTO"]), D("116"));
        EXPECT_EQ(D(r["PCTJE_DSCTO"]), D(c.pctje));
        EXPECT_EQ(D(r["PRECIO_TOTAL_NETO"]), D(c.total));
        EXPECT_EQ(r["ROL"], "N");
        EXPECT_EQ(r["PRECIO_MODIFICADO"], "N");
        EXPECT_EQ(r["VENDEDOR_ID"], "<null>");
    }
}

TEST_F(PuntoDeVentaTest, PrecioSinImpuestoSeRedondeaACuatroDecimalesAlPar) {
    // Without tax the price stays 1.00005: a tie at the fifth decimal, rounded to the even 1.0000.
    const int64_t sinImpuesto = seed::article(tr, {.name = "Exento", .taxId = seed::kIva0});
    std::string folio, error;
    const int64_t id = encabezado("O", folio, error);
    // The call passes an empty article key.
    const int64_t det = escritor->CreaDetallePV("", id, sinImpuesto, almacen, D("3"), D("1.00005"), D("0"), D("0"),
                                                error);
    ASSERT_GT(det, 0) << error;
    Fila r = fila("SELECT PRECIO_UNITARIO, PRECIO_TOTAL_NETO FROM DOCTOS_PV_DET WHERE DOCTO_PV_DET_ID = :ID",
                  {{"ID", det}});
    EXPECT_EQ(D(r["PRECIO_UNITARIO"]), D("1.0000"));  // half-even: 1.00005 -> 1.0000
    // The total comes from the rounded unit price: 3 × 1.0000 = 3.00.
    EXPECT_EQ(D(r["PRECIO_TOTAL_NETO"]), D("3.00"));
}

TEST_F(PuntoDeVentaTest, CantidadesConLaEscalaDeLaTablaDePasoYMontosGrandes) {
    // Staged rows carry units with 5 decimals and prices with 6; large orders must not overflow.
    struct Caso {
        const char* unidades;
        const char* precio;
        const char* neto;
        const char* total;
    } casos[] = {
        {"2.00000", "116.000000", "100", "200"},
        {"1000.00000", "9999999.990000", "8620689.6466", "8620689646.60"},
        {"0.50000", "1.160000", "1", "0.50"},
    };
    // Traced: 116 / 1.16 = 100, and × 2 = 200. 9999999.99 / 1.16 = 8620689.64655…, rounded to
    // 8620689.6466, and × 1000 = 8620689646.60, so the total is built from the rounded unit price.
    // Last, 1.16 / 1.16 = 1, and × 0.5 = 0.50.
    std::string folio, error;
    const int64_t id = encabezado("O", folio, error);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.unidades);
        const int64_t det =
            escritor->CreaDetallePV("ART-1", id, articulo, almacen, D(c.unidades), D(c.precio), D("0"), D("0"), error);
        ASSERT_GT(det, 0) << error;
        Fila r = fila("SELECT PRECIO_UNITARIO, PRECIO_TOTAL_NETO FROM DOCTOS_PV_DET WHERE DOCTO_PV_DET_ID = :ID",
                      {{"ID", det}});
        EXPECT_EQ(D(r["PRECIO_UNITARIO"]), D(c.neto));
        EXPECT_EQ(D(r["PRECIO_TOTAL_NETO"]), D(c.total));
    }
}

TEST_F(PuntoDeVentaTest, RenglonDeJuegoLlevaRolJYSusComponentes) {
    // A kit with four components per unit, and a second kit later marked stockable.
    const int64_t componente = seed::article(tr, {.key = "COMP-1", .name = "Tornillo"});
    const int64_t juego = seed::article(tr, {.key = "KIT-1", .name = "Kit", .kit = true});
    seed::kitComponent(tr, juego, componente, D("4"));
    const int64_t juegoAlmacenable = seed::article(tr, {.key = "KIT-2", .name = "Kit almacenable", .kit = true});
    // Marks the second kit stockable directly in ARTICULOS.
    db::Query(tr, "UPDATE ARTICULOS SET ES_ALMACENABLE = 'S' WHERE ARTICULO_ID = " + std::to_string(juegoAlmacenable))
        .execute();

    std::string folio, error;
    const int64_t id = encabezado("O", folio, error);
    const int64_t det = escritor->CreaDetallePV("KIT-1", id, juego, almacen, D("2"), D("116"), D("232"), D("0"), error);
    ASSERT_GT(det, 0) << error;
    // The kit row gets role J, and a component row with role C is added under the same header.
    EXPECT_EQ(fila("SELECT ROL FROM DOCTOS_PV_DET WHERE DOCTO_PV_DET_ID = :ID", {{"ID", det}})["ROL"], "J");
    Fila comp = fila("SELECT ARTICULO_ID, UNIDADES FROM DOCTOS_PV_DET WHERE DOCTO_PV_ID = :ID AND ROL = 'C'",
                     {{"ID", id}});
    EXPECT_EQ(comp["ARTICULO_ID"], std::to_string(componente));
    // Component units are per-kit quantity times kit units: 4 × 2 = 8.
    EXPECT_EQ(D(comp["UNIDADES"]), D("8"));

    const int64_t det2 =
        escritor->CreaDetallePV("KIT-2", id, juegoAlmacenable, almacen, D("1"), D("116"), D("116"), D("0"), error);
    ASSERT_GT(det2, 0) << error;
    // A stockable kit is written as a plain row with role N.
    EXPECT_EQ(fila("SELECT ROL FROM DOCTOS_PV_DET WHERE DOCTO_PV_DET_ID = :ID", {{"ID", det2}})["ROL"], "N");
}

TEST_F(PuntoDeVentaTest, PedidoSinCobrosConPersonaYAplicado) {
    const ResultadoOrden r = escritor->EscribeOrden(orden("O"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.folio, "A00000041");
    Fila h = fila("SELECT * FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", r.doctoId}});
    // The store order id is copied into PERSONA.
    EXPECT_EQ(h["PERSONA"], "2000001");
    EXPECT_EQ(h["APLICADO"], "S");
    EXPECT_EQ(D(h["IMPORTE_NETO"]), D("200"));
    EXPECT_EQ(D(h["TOTAL_IMPUESTOS"]), D("32"));
    // An order carries no payment rows.
    EXPECT_EQ(cuenta("DOCTOS_PV_COBROS"), 0);
}

TEST_F(PuntoDeVentaTest, VentaLlevaCobroYDiferenciaEnEfectivo) {
    // A non-cash form used for the charge, and a form of type 'E' that the difference row is
    // expected to use.
    const int64_t tarjeta = seed::paymentForm(tr, "Mercado Pago", 'O');
    const int64_t efectivo = seed::paymentForm(tr, "Efectivo", 'E');
    struct Caso {
        const char* fpgc;
        bool conCambio;
    } casos[] = {{"0", false}, {"3.50", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fpgc);
        tr.savepoint("CASO");
        // TOTAL_FPGC is seeded per case: 0 gives only the charge row, 3.50 adds a second row.
        seed::setFixtureValue(tr, "TOTAL_FPGC", D(c.fpgc));
        OrdenDocumento o = orden("V");
        o.formaCobroId = tarjeta;
        const ResultadoOrden r = escritor->EscribeOrden(o);
        ASSERT_TRUE(r.ok()) << r.error;
        // The savepoint restores the V counter, so each case gets the same folio.
        EXPECT_EQ(r.folio, "B00000007");
        // Sorting TIPO descending puts the charge row C before the difference row A.
        auto cobros = filas("SELECT * FROM DOCTOS_PV_COBROS WHERE DOCTO_PV_ID = :ID ORDER BY TIPO DESC",
                            {{"ID", r.doctoId}});
        ASSERT_EQ(cobros.size(), c.conCambio ? 2u : 1u);
        EXPECT_EQ(cobros[0]["TIPO"], "C");
        EXPECT_EQ(cobros[0]["FORMA_COBRO_ID"], std::to_string(tarjeta));
        // The charge is the order's total with tax, 2 × 116 = 232, in document currency at
        // exchange rate 1.
        EXPECT_EQ(D(cobros[0]["IMPORTE"]), D("232"));
        EXPECT_EQ(D(cobros[0]["TIPO_CAMBIO"]), D("1"));
        EXPECT_EQ(D(cobros[0]["IMPORTE_MON_DOC"]), D("232"));
        if (c.conCambio) {
            EXPECT_EQ(cobros[1]["TIPO"], "A");
            EXPECT_EQ(cobros[1]["FORMA_COBRO_ID"], std::to_string(efectivo));
            EXPECT_EQ(D(cobros[1]["IMPORTE"]), D("3.50"));
            EXPECT_EQ(D(cobros[1]["IMPORTE_MON_DOC"]), D("3.50"));
        }
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(PuntoDeVentaTest, ReferenciasDelCobroSegunLaTienda) {
    // Label M fills two references, one with the store id and one with referencia2, and matches
    // names regardless of case. AM does the same with its two names. SH fills only its store-id
    // name and ignores another label's name defined on the same form. Label O fills none.
    struct Caso {
        const char* etiqueta;
        std::vector<const char*> definidas;
        std::vector<std::pair<const char*, const char*>> esperadas;  // reference name, value
    } casos[] = {
        {"M", {"MercadoLibreID", "MercadoPagoID"}, {{"MercadoLibreID", "2000001"}, {"MercadoPagoID", "PAGO-77"}}},
        {"M", {"MERCADOPAGOID"}, {{"MERCADOPAGOID", "PAGO-77"}}},
        {"AM", {"AmazonOrderId", "AmazonFechaCompra"}, {{"AmazonOrderId", "2000001"}, {"AmazonFechaCompra", "PAGO-77"}}},
        {"SH", {"ShopifyID", "MercadoLibreID"}, {{"ShopifyID", "2000001"}}},
        {"O", {"ShopifyID", "MercadoLibreID"}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.etiqueta);
        tr.savepoint("CASO");
        // A new form per case, carrying that case's reference names; the savepoint drops both.
        const int64_t forma = seed::paymentForm(tr, "Forma", 'O');
        for (const char* nombre : c.definidas) seed::paymentReference(tr, forma, nombre);
        OrdenDocumento o = orden("V");
        o.formaCobroId = forma;
        o.etiquetaCobro = c.etiqueta;
        const ResultadoOrden r = escritor->EscribeOrden(o);
        ASSERT_TRUE(r.ok()) << r.error;
        auto refs = filas(
            "SELECT F.NOMBRE, R.REFERENCIA, C.TIPO FROM DOCTOS_PV_COBROS_REFER R "
            "JOIN FORMAS_COBRO_REFER F ON (F.FORMA_COBRO_REFER_ID = R.FORMA_COBRO_REFER_ID) "
            "JOIN DOCTOS_PV_COBROS C ON (C.DOCTO_PV_COBRO_ID = R.DOCTO_PV_COBRO_ID) "
            "WHERE C.DOCTO_PV_ID = :ID ORDER BY F.FORMA_COBRO_REFER_ID",
            {{"ID", r.doctoId}});
        // Rows come ordered by reference id, which follows the order of definidas.
        ASSERT_EQ(refs.size(), c.esperadas.size());
        for (size_t i = 0; i < refs.size(); ++i) {
            EXPECT_EQ(refs[i]["NOMBRE"], c.esperadas[i].first);
            EXPECT_EQ(refs[i]["REFERENCIA"], c.esperadas[i].second);
            // Every reference hangs from the charge row.
            EXPECT_EQ(refs[i]["TIPO"], "C");
        }
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(PuntoDeVentaTest, FleteAgregaUnRenglonDeUnaUnidad) {
    const int64_t flete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
    OrdenDocumento o = orden("O");
    o.fleteArticuloId = flete;
    o.fleteClave = "FLETE";
    o.fleteImporte = D("99.76");
    const ResultadoOrden r = escritor->EscribeOrden(o);
    ASSERT_TRUE(r.ok()) << r.error;
    Fila f = fila("SELECT * FROM DOCTOS_PV_DET WHERE DOCTO_PV_ID = :ID AND ARTICULO_ID = :A",
                  {{"ID", r.doctoId}, {"A", flete}});
    EXPECT_EQ(f["CLAVE_ARTICULO"], "FLETE");
    EXPECT_EQ(D(f["UNIDADES"]), D("1"));
    EXPECT_EQ(D(f["PRECIO_UNITARIO_IMPTO"]), D("99.76"));
    // Freight comes as one unit whose price includes tax: 99.76 / 1.16 = 86 net.
    EXPECT_EQ(D(f["PRECIO_UNITARIO"]), D("86"));

    // A new store id, since an order already marked under 2000001 would not be written again.
    o.idTienda = "2000002";
    o.fleteImporte = D("0");
    const ResultadoOrden sinFlete = escritor->EscribeOrden(o);
    ASSERT_TRUE(sinFlete.ok()) << sinFlete.error;
    // Zero freight adds no row; only the product row remains.
    EXPECT_EQ(std::stoll(fila("SELECT COUNT(*) AS N FROM DOCTOS_PV_DET WHERE DOCTO_PV_ID = :ID",
                              {{"ID", sinFlete.doctoId}})["N"]),
              1);
}

TEST_F(PuntoDeVentaTest, VolverAGuardarDevuelveElFolioYNoDejaNada) {
    const auto antes = conteos();
    tr.savepoint("GUARDAR");
    const ResultadoOrden r = escritor->EscribeOrden(orden("O"));
    ASSERT_TRUE(r.ok()) << r.error;
    // The counter advance is part of tr, so rolling back to the savepoint undoes it along with
    // every row the order wrote.
    EXPECT_EQ(consecutivo('O'), 42);
    tr.rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(consecutivo('O'), 41);
    EXPECT_EQ(conteos(), antes);
}

TEST_F(PuntoDeVentaTest, OtraTransaccionNuncaObtieneElMismoFolio) {
    tr.commit();  // the register and its counter as the ERP sees them
    tr.start();
    std::string folio, error;
    // This header takes 41 and leaves the counter update uncommitted in tr.
    ASSERT_GT(encabezado("O", folio, error), 0) << error;
    EXPECT_EQ(folio, "A00000041");

    // The ERP's point of sale on another attachment, while the order is not committed yet.
    auto otraConexion = database.connect();
    // A second connection in read-committed isolation, with its own writer and log, asks the same
    // register for a type O folio.
    db::Transaction otra(*otraConexion, db::TxOptions{db::Isolation::ReadCommitted, false, 0});
    otra.start();
    EventLog otroLog;
    EscritorDocumentos otroEscritor(otra, otroLog);
    std::string otroFolio, otroError;
    // While tr holds the counter, the second writer fails with a message and returns no folio
    // instead of handing out 41 again.
    EXPECT_EQ(otroEscritor.CrearEncabezadoPV("9", "O", "", "I", caja, cajero, cliente.id, 0, 0, Decimal(), otroFolio,
                                             otroError),
              0);
    EXPECT_NE(otroError, "");
    EXPECT_EQ(otroFolio, "");
    otra.rollback();

    // Once tr commits, the counter reads 42 and the second writer takes it.
    tr.commit();
    otra.start();
    otroError.clear();
    ASSERT_GT(otroEscritor.CrearEncabezadoPV("9", "O", "", "I", caja, cajero, cliente.id, 0, 0, Decimal(), otroFolio,
                                             otroError),
              0)
        << otroError;
    EXPECT_EQ(otroFolio, "A00000042");
    otra.rollback();
    // Restarts tr so the fixture's transaction is active again.
    tr.start();
}

TEST_F(PuntoDeVentaTest, UnRenglonQueFallaHaceFallarLaOrden) {
    const int64_t juego = seed::article(tr, {.key = "KIT-1", .name = "Kit", .kit = true});
    struct Caso {
        const char* procedimiento;
        int64_t articuloFalla;
        int64_t articuloRenglon;
    } casos[] = {
        {"PRECIO_CON_IMPTO", articulo, articulo},
        {"ALTA_COMPONENTES_PV", 0, juego},
    };
    // PRECIO_CON_IMPTO is made to fail for the plain article on the first row; ALTA_COMPONENTES_PV
    // is made to fail, with article 0 passed, for the added kit row.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.procedimiento);
        const auto antes = conteos();
        tr.savepoint("GUARDAR");
        seed::failProcedure(tr, c.procedimiento, c.articuloFalla, "Sin precio para el artículo.");
        OrdenDocumento o = orden("O");
        // A second row with the case's article; the failing procedure decides which row breaks.
        o.renglones.push_back({c.articuloRenglon, "X", D("1"), D("10"), D("0"), D("10")});
        const ResultadoOrden r = escritor->EscribeOrden(o);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.paso, PasoOrden::Detalle);
        // The step's fixed prefix, ending in two spaces and a carriage return, comes before the
        // procedure's own message.
        EXPECT_EQ(r.error.rfind("Al insertar el detalle de la orden de venta.  \r", 0), 0u) << r.error;
        EXPECT_NE(r.error.find("Sin precio para el artículo."), std::string::npos) << r.error;
        tr.rollbackToSavepoint("GUARDAR");
        EXPECT_EQ(conteos(), antes);
        // Counts and counter are compared after rolling back the savepoint.
        EXPECT_EQ(consecutivo('O'), 41);
    }
}

TEST_F(PuntoDeVentaTest, FallaAlTerminarDaElMensajeDeLaFormaDeCobro) {
    seed::failProcedure(tr, "APLICA_DOCTO_PV");
    const ResultadoOrden r = escritor->EscribeOrden(orden("O"));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.paso, PasoOrden::Terminar);
    // On the final step the procedure's own text is replaced by a fixed message about the payment
    // form.
    EXPECT_EQ(r.error,
              "Error al generar documento de Punto de Ventas. \rVerifique que la forma de cobro cumpla con las "
              "condiciones indicadas en el configurador.");
    // No processed mark is written when the final step fails.
    EXPECT_EQ(cuenta("ZELTAR_VENTAS_PROCESADAS"), 0);
}

}  // namespace
}  // namespace sorvex::engine::prueba
