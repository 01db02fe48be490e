#pragma once
// What lives as long as one attachment of the company database: the models of the configurator's
// windows whose state carries over between showings (the article selection, the workbook picker and
// the import log, the picture models, the listing and portal models ...).
//
// Principal makes one for its connection on first use and drops it whole, with every model, before it
// attaches again or closes, so no model outlives the connection it reads or meets another one. A model
// is found by its type, plus a variant tag where two models share a class (the ordinary and the
// Magento picture models): every window that asks for the same type and tag gets the same model,
// whichever code asks.
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator {

class SesionEmpresa {
public:
    // `conexion` may be null (no attachment): the models that need one then refuse to be made.
    SesionEmpresa(db::Connection* conexion, ui::UiServices& ui) : conexion_(conexion), ui_(ui) {}
    // The models go newest first, so one made over another goes before it.
    ~SesionEmpresa();
    SesionEmpresa(const SesionEmpresa&) = delete;
    SesionEmpresa& operator=(const SesionEmpresa&) = delete;

    // The session's attachment; throws "Configure una conexión." when there is none.
    db::Connection& conexion() const;
    ui::UiServices& ui() const { return ui_; }

    // The session's model of type `Modelo` (and tag `Variante`), made by `crea` (which returns a
    // std::unique_ptr<Modelo>) the first time it is asked for. `crea` may ask for the models it is made
    // over; when it throws, nothing is kept and the next call tries again.
    template <class Modelo, int Variante = 0, class Crea>
    Modelo& modelo(Crea&& crea) {
        const Clave clave{std::type_index(typeid(Modelo)), Variante};
        if (const auto it = indice_.find(clave); it != indice_.end()) return *static_cast<Modelo*>(it->second);
        std::unique_ptr<Modelo> nuevo = std::forward<Crea>(crea)();
        Modelo& m = *nuevo;
        modelos_.push_back(std::shared_ptr<void>(std::move(nuevo)));
        indice_.emplace(clave, &m);
        return m;
    }

private:
    using Clave = std::pair<std::type_index, int>;

    db::Connection* conexion_;
    ui::UiServices& ui_;
    std::vector<std::shared_ptr<void>> modelos_;  // in the order they were made
    std::map<Clave, void*> indice_;
};

}  // namespace sorvex::configurator
