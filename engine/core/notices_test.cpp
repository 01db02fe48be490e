/*
 * Tests EnviaNotificaciones against a schema database, working inside one transaction started in
 * SetUp, and against a local SmtpSink. Each test seeds customers, addresses, documents and notice
 * rows, runs the notices of one platform and document type, and checks the mails, the filled
 * templates, the event-log lines and the notice rows left over.
 */
#include <gtest/gtest.h>

#include "engine/core/mail.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/smtp_sink.h"

namespace sorvex::engine {
namespace {

namespace seed = fixture::seed;
using testkit::SmtpSink;
using testkit::SmtpSinkOptions;

class NoticesTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    std::unique_ptr<db::Connection> conn = database.connect();
    // Declared after the connection it uses and before the mailer, so it is built once the
    // connection exists.
    db::Transaction tr{*conn};
    SmtpSink sink{SmtpSinkOptions{.tls = testkit::SmtpSinkTls::None, .user = "avisos@empresa.mx",
                                  .password = "secreto"}};
    MailSettings settings;
    EventLog log;
    Mailer mailer{settings, log};

    void SetUp() override {
        tr.start();
        settings.gSMTP = sink.host();
        settings.gPUERTO = std::to_string(sink.port());
        settings.gCORREO = "avisos@empresa.mx";
        settings.gPASS = "secreto";
        settings.gMAILS_RECEPTOR = "ventas@empresa.mx";
        // The templates use all four placeholders, so each test can check the filled subject and
        // body.
        settings.gASUNTO = "Pedido [FOLIO_DOCTO] de [PLATAFORMA]";
        settings.gMENSAJE = "<p>[NOMBRE_CLIENTE] ([CLAVE_CLIENTE]) folio [FOLIO_DOCTO]</p>";
        // The blanks check that the copy address is trimmed before it is joined.
        settings.gCC = " copia@empresa.mx ";
        mailer.setTimeoutMs(10000);
    }

    // A sales document (type 'P') whose consignee address has the given name and e-mail.
    void salesDocument(const std::string& folio, const std::string& customerName, const std::string& consignee,
                       const std::string& email) {
        // The customer key "C-"+folio is also stored as the document's CLAVE_CLIENTE below, which
        // is where [CLAVE_CLIENTE] comes from.
        const auto customer = seed::customer(tr, {.name = customerName, .key = "C-" + folio});
        const int64_t dir = seed::address(tr, customer.id, {.consignee = consignee, .email = email});
        db::Query q(tr,
                    "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLAVE_CLIENTE, CLIENTE_ID, DIR_CONSIG_ID) "
                    "VALUES (:ID, 'P', :FOLIO, :CLAVE, :CLIENTE, :DIR)");
        q.setParam("ID", seed::newId(tr));
        q.setParam("FOLIO", folio);
        q.setParam("CLAVE", "C-" + folio);
        q.setParam("CLIENTE", customer.id);
        q.setParam("DIR", dir);
        q.execute();
    }

    void notice(const std::string& folio, const std::string& tipo, const std::string& plataforma) {
        db::Query q(tr,
                    "INSERT INTO ZELTAR_DOCTOS_X_NOTIFICAR (NOTIFICACION_ID, FOLIO, TIPO_DOCTO, PLATAFORMA) "
                    "VALUES (-1, :FOLIO, :TIPO, :PLATAFORMA)");
        q.setParam("FOLIO", folio);
        q.setParam("TIPO", tipo);
        q.setParam("PLATAFORMA", plataforma);
        q.execute();
    }

    std::vector<std::string> pendingFolios() {
        // Sorting by folio keeps the comparisons with expected vectors stable.
        db::Query q(tr, "SELECT FOLIO FROM ZELTAR_DOCTOS_X_NOTIFICAR ORDER BY FOLIO");
        q.execute();
        std::vector<std::string> folios;
        while (q.next()) folios.push_back(q.field("FOLIO").asString());
        return folios;
    }

    bool notify(const std::string& tipo, const std::string& plataforma) {
        std::string error;
        // The store id is passed as 0 because EnviaNotificaciones ignores it.
        const bool ok = mailer.EnviaNotificaciones(tr, 0, tipo, plataforma, error);
        // Every call must leave `error` empty, even when it returns true.
        EXPECT_EQ(error, "");
        return ok;
    }
};

TEST_F(NoticesTest, SalesNoticeGoesToConsigneeFixedRecipientsAndCopy) {
    salesDocument("PE0000120", "Acme <b>x</b>", "Dirección principal", "cliente@tienda.mx");
    notice("PE0000120", "P", "WooCommerce");
    ASSERT_TRUE(notify("P", "WooCommerce"));

    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u);
    // The order is the fixed recipients, then the checked customer address, then the trimmed copy.
    EXPECT_EQ(mails[0].rcptTos,
              (std::vector<std::string>{"ventas@empresa.mx", "cliente@tienda.mx", "copia@empresa.mx"}));
    EXPECT_EQ(mails[0].header("Subject"), "Pedido PE0000120 de WooCommerce");
    // "Dirección principal" stands for the customer's own name, escaped as HTML.
    EXPECT_NE(mails[0].body.find("<p>Acme &lt;b&gt;x&lt;/b&gt; (C-PE0000120) folio PE0000120</p>"), std::string::npos);
    EXPECT_TRUE(pendingFolios().empty());
}

TEST_F(NoticesTest, PlatformNameIsSharedByAccountsAndNoticesWithoutAddressGoUnsent) {
    salesDocument("A1", "Uno", "Bodega Norte", "uno@x.mx");
    salesDocument("A2", "Dos", "Bodega Sur", "");
    notice("A1", "P", "WooCommerce");  // written by shop 1
    // Both rows share the name "WooCommerce", so one call takes both. A2 has no e-mail, so it
    // sends nothing but is still removed.
    notice("A2", "P", "WooCommerce");  // written by shop 2, same platform name
    notice("A3", "P", "Shopify");
    ASSERT_TRUE(notify("P", "WooCommerce"));

    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].body.find("Bodega Norte"), std::string::npos);
    // Only the notice of the other platform is left.
    EXPECT_EQ(pendingFolios(), std::vector<std::string>{"A3"});
}

TEST_F(NoticesTest, AnAddressListFromTheStoreAddsNobody) {
    // The two '@' fail the single-address check, so only the fixed recipient and the copy get the
    // mail, and the log says why.
    salesDocument("B1", "Tres", "Dirección principal", "a@x.mx, b@y.mx");
    notice("B1", "P", "Shopify");
    ASSERT_TRUE(notify("P", "Shopify"));
    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, (std::vector<std::string>{"ventas@empresa.mx", "copia@empresa.mx"}));
    EXPECT_TRUE(log.contains("no es válida"));
}

// Type "O" reads DOCTOS_PV, which has no consignee column here, so the address comes from the
// customer's principal address.
TEST_F(NoticesTest, PointOfSaleNoticeUsesTheCustomersMainAddress) {
    const auto customer = seed::customer(
        tr, {.name = "Mostrador", .key = "M-1", .mainAddress = {.principal = true, .email = "mostrador@x.mx"}});
    db::Query q(tr,
                "INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO, CLAVE_CLIENTE, CLIENTE_ID) "
                "VALUES (:ID, 'O', 'A00000041', 'M-1', :CLIENTE)");
    q.setParam("ID", seed::newId(tr));
    q.setParam("CLIENTE", customer.id);
    q.execute();
    notice("A00000041", "O", "Mercado Libre");
    ASSERT_TRUE(notify("O", "Mercado Libre"));
    ASSERT_EQ(sink.messages().size(), 1u);
    // Index 1 because index 0 is always the fixed recipient.
    EXPECT_EQ(sink.messages()[0].rcptTos[1], "mostrador@x.mx");
}

TEST_F(NoticesTest, ANoticeIsRemovedAfterItsAttemptAndAFailedMailLeavesItsLine) {
    struct Case {
        const char* name;
        std::string fixedRecipients;
        std::string password;
        std::string copy;
        std::string customerEmail;
    };
    // The three cases fail for different reasons: the sink refuses the recipient
    // "malo@@empresa.mx", it refuses the login, and in the last case no recipient is left, since
    // there is no fixed recipient, no copy, and the customer's list fails the check.
    const Case cases[] = {
        {"a refused fixed recipient fails the send", "ventas@empresa.mx;malo@@empresa.mx", "secreto", "", "uno@x.mx"},
        {"a login the server refuses", "ventas@empresa.mx", "equivocada", "", "dos@x.mx"},
        {"no usable recipient at all", "", "secreto", "", "a@x.mx, b@y.mx"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.gMAILS_RECEPTOR = c.fixedRecipients;
        settings.gPASS = c.password;
        settings.gCC = c.copy;
        log.clear();
        // Folios C1, C2 and C3 keep each case's rows apart in the shared transaction.
        const std::string folio = "C" + std::to_string(++n);
        salesDocument(folio, "Cliente " + folio, "Dirección principal", c.customerEmail);
        notice(folio, "P", "Shopify");

        ASSERT_TRUE(notify("P", "Shopify"));
        // The sink's message list is never cleared, so this also checks that the earlier cases
        // sent nothing.
        EXPECT_TRUE(sink.messages().empty());  // no case gets a mail through
        EXPECT_TRUE(pendingFolios().empty());
        EXPECT_TRUE(log.contains("Error al enviar mensaje: ")) << log.text();
        EXPECT_FALSE(log.contains("equivocada"));

        // Nothing is left to send again.
        log.clear();
        // The second run finds no rows and writes no log line, which shows the failed notice was
        // not kept.
        ASSERT_TRUE(notify("P", "Shopify"));
        EXPECT_TRUE(sink.messages().empty());
        EXPECT_TRUE(log.lines().empty()) << log.text();
    }
}

}  // namespace
}  // namespace sorvex::engine
