/*
 * Reads the ERP's active customers, each with the key GET_CLAVE_CLI gives it, into memory in the
 * portal group's transaction. It keeps a filtered copy for the grid. Prepara restarts the
 * transaction, rereads every row and reapplies the current filter. filtra only replaces the filter
 * and rebuilds the visible rows from memory, without the database. Both put the current row on the
 * first visible one, or -1 when none match.
 */
#include "configurator/main/portal_customers.h"

#include <algorithm>

namespace sorvex::configurator {

namespace {

// Lower case of UTF-8 text for the letters of Spanish names: ASCII, and the Latin-1 capitals
// (U+00C0..U+00DE but ×), whose UTF-8 form is 0xC3 followed by 0x80..0x9E.
std::string minusculas(const std::string& texto) {
    std::string out = texto;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            // Adding 32 maps 'A'..'Z' onto 'a'..'z'.
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const auto d = static_cast<unsigned char>(out[i + 1]);
            // For example "Ó" is C3 93 and becomes C3 B3, "ó". 0x97 (×) is left alone. The ++i
            // skips the continuation byte so it is never read as a lead byte.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return out;
}

// Case-insensitive containment; an empty part matches every text.
bool contiene(const std::string& texto, const std::string& parte) {
    // Both sides are lowercased, so "ÓPTICAS" finds "Ópticas" and "fl" finds "FL-01".
    return parte.empty() || minusculas(texto).find(minusculas(parte)) != std::string::npos;
}

}  // namespace

ClientesPortal::ClientesPortal(Principal& principal) : grupo_(principal, [this] { Prepara(); }) {}

void ClientesPortal::Prepara() {
    // reinicia throws without a connection before todas_ is cleared, so the old rows then stay.
    grupo_.reinicia();
    todas_.clear();
    db::Query q(*grupo_.tr(),
                "SELECT A.CLIENTE_ID, A.NOMBRE, B.CLAVE_CLIENTE "
                "FROM CLIENTES A "
                "LEFT JOIN GET_CLAVE_CLI(A.CLIENTE_ID)B ON (B.CLIENTE_ID = A.CLIENTE_ID) "
                "WHERE A.ESTATUS = 'A'");
    q.execute();
    while (q.next()) todas_.push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).asString()});
    abierta_ = true;
    aplicaFiltro();
}

void ClientesPortal::filtra(FiltroClientes filtro) {
    filtro_ = std::move(filtro);
    aplicaFiltro();
}

void ClientesPortal::aplicaFiltro() {
    visibles_.clear();
    for (const auto& c : todas_)
        if (contiene(c.claveCliente, filtro_.claveCliente) && contiene(c.nombre, filtro_.nombre)) visibles_.push_back(c);
    // Every filter change puts the row back on the first match, which seleccionado then returns.
    actual = visibles_.empty() ? -1 : 0;
}

ClientePortal ClientesPortal::seleccionado() const {
    // Also covers a caller setting the public actual past the end of the visible rows.
    if (actual < 0 || actual >= static_cast<int>(visibles_.size())) return {};
    return visibles_[static_cast<size_t>(actual)];
}

}  // namespace sorvex::configurator
