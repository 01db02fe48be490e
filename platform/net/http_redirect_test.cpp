/*
 * Checks HttpClient's redirect settings against three fake servers. The origin server redirects to
 * an https destination, to a plain http server, and to a host name the destination's certificate
 * does not cover. With default settings the redirect itself is the answer. With
 * followHttpsRedirects on, only the https address with a matching certificate is reached.
 */
#include "platform/net/http_client.h"

#include "tests/support/fake_store.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

namespace sorvex::net {
namespace {

using testkit::FakeStore;
using testkit::FakeStoreOptions;
using testkit::Reply;

// origen is declared after destino and plano, so their base URLs and port exist when its Location
// headers are built.
struct Servidores {
    FakeStore destino{FakeStoreOptions{.tls = true}};
    FakeStore plano{};
    FakeStore origen{FakeStoreOptions{.tls = true}};
    Servidores() {
        destino.on("GET", "/final", Reply{200, "llegó", {}});
        plano.on("GET", "/final", Reply{200, "sin cifrar", {}});
        origen.on("GET", "/a-https", Reply{302, "", {{"Location", destino.baseUrl() + "/final"}}});
        origen.on("GET", "/a-http", Reply{301, "", {{"Location", plano.baseUrl() + "/final"}}});
        // A host the destination's certificate does not cover, sent to it all the same.
        origen.on("GET", "/a-otro-nombre",
                  Reply{302, "", {{"Location", "https://nadie.invalid:" + std::to_string(destino.port()) + "/final"}}});
    }
};

TEST(HttpRedirects, NotFollowedUnlessAskedTheRedirectIsTheAnswer) {
    Servidores s;
    const HttpResponse r = HttpClient({.caFile = testkit::testCaFile()}).get(s.origen.baseUrl() + "/a-https");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), s.destino.baseUrl() + "/final");
    EXPECT_EQ(s.destino.requestCount(), 0u);
}

// connectTo sends nadie.invalid to the destination, so resolving the name succeeds and only the
// certificate's host-name check can stop that request.
TEST(HttpRedirects, WhenAskedOnlyHttpsAddressesAreFollowedAndVerified) {
    Servidores s;
    const HttpClient cliente({.caFile = testkit::testCaFile(),
                              .connectTo = {"nadie.invalid:" + std::to_string(s.destino.port()) + ":127.0.0.1:" +
                                            std::to_string(s.destino.port())},
                              .followHttpsRedirects = true});

    const HttpResponse r = cliente.get(s.origen.baseUrl() + "/a-https");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "llegó");
    EXPECT_EQ(s.destino.requestCount(), 1u);

    // A redirect to plain http fails instead of being followed, and the plain server is never
    // contacted.
    EXPECT_THROW(cliente.get(s.origen.baseUrl() + "/a-http"), TransportError);
    EXPECT_EQ(s.plano.requestCount(), 0u);

    EXPECT_THROW(cliente.get(s.origen.baseUrl() + "/a-otro-nombre"), TransportError);
    // The count stays at one, the request from the first redirect.
    EXPECT_EQ(s.destino.requestCount(), 1u) << "an unverified host gets no request";
}

}  // namespace
}  // namespace sorvex::net
