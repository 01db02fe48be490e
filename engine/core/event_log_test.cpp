// The event log's and the store log's own bound: a line built without quoting anything is kept, shown
// and stored at a bounded length with the size of the whole line.
#include "engine/core/event_log.h"

#include <gtest/gtest.h>

#include "platform/text/reply_quote.h"

namespace sorvex::engine {
namespace {

TEST(EventLog, BoundsEveryLineItTakesWhateverBuiltIt) {
    const std::string pagina = "<html>" + std::string(1 << 20, 'x') + "</html>";
    const std::string cortada = pagina.substr(0, text::kLineaRegistro) + " ... (" +
                                std::to_string(pagina.size()) + " bytes)";
    EventLog log;
    std::vector<std::string> vistas;
    log.setListener([&](const std::string& l) { vistas.push_back(l); });

    log.add("Error al procesar documento " + std::string(20, '1') + ":\r" + pagina + "\r\nFin");
    const std::string esperada = "Error al procesar documento " + std::string(20, '1') + ":\r" + cortada + "\r\nFin";
    EXPECT_EQ(log.lines(), std::vector<std::string>{esperada});
    EXPECT_EQ(vistas, std::vector<std::string>{esperada});
    EXPECT_EQ(log.text(), esperada);

    std::string tienda;
    addStoreLog(tienda, "Respuesta: " + pagina);
    EXPECT_EQ(tienda, text::citaRespuesta("Respuesta: " + pagina, text::kLineaRegistro) + "\r");
}

}  // namespace
}  // namespace sorvex::engine
