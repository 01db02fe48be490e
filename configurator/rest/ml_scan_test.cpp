#include "configurator/rest/ml_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvex::configurator::test {
namespace {

struct CasoFin {
    const char* nombre;
    std::vector<std::string> respuestas;  // the first reply, then each further page's
    int paginas;                          // replies handed on
    int solicitudes;                      // requests sent
};

// A scan asks total / 50 + 1 further pages; a page whose scroll id is null or empty is the last, since
// asking on with an empty scroll id starts the scan over.
TEST(EscaneoML, AScrollIdThatIsNullOrEmptyEndsTheScan) {
    const std::string primera = R"({"paging":{"total":120},"scroll_id":"s1","results":["MLM1"]})";
    const CasoFin casos[] = {
        {"every page with its scroll id",
         {primera, R"({"scroll_id":"s2","results":["MLM2"]})", R"({"scroll_id":"s3","results":[]})",
          R"({"scroll_id":"s4","results":[]})"},
         4, 4},
        {"null on page 1", {primera, R"({"scroll_id":null,"results":["MLM2"]})"}, 2, 2},
        {"empty on page 2",
         {primera, R"({"scroll_id":"s2","results":["MLM2"]})", R"({"scroll_id":"","results":[]})"}, 3, 3},
        {"null on the first reply", {R"({"paging":{"total":120},"scroll_id":null,"results":["MLM1"]})"}, 1, 1},
        {"first reply not JSON: the pages are still asked", {"", R"({"scroll_id":"s2","results":[]})"}, 1, 2},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::vector<std::string> urls;
        const GetML get = [&](const std::string& url) {
            urls.push_back(url);
            const std::size_t i = urls.size() - 1;
            return i < c.respuestas.size() ? c.respuestas[i] : c.respuestas.back();
        };
        int paginas = 0;
        EscaneaPublicacionesML(get, "123", "tok", ParametrosDescargaML{}, [&](const nlohmann::json&, int) { ++paginas; });
        EXPECT_EQ(paginas, c.paginas);
        EXPECT_EQ(static_cast<int>(urls.size()), c.solicitudes);
    }
}

}  // namespace
}  // namespace sorvex::configurator::test
