#pragma once
// The program's registry of SOAP interfaces, message types and invokable classes: what a SOAP
// client or server bound to the stamping service, or to the invoice data module, would look up.
// Sorvex fills it once at start (engine/app); nothing in the program reads it back today, since no
// flow calls the stamping service or creates an invoice data module. Window thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::engine {
struct EngineContext;
}

namespace sorvex::einvoice {

class TfrmDataModule;

struct OperacionSoap {
    std::string nombre{};
    std::string tipoEntrada{};
    std::string tipoSalida{};
    std::string nombreArgumento{};  // the part name of its one argument on the wire
};

struct InterfazSoap {
    std::string nombre{};
    std::string espacioNombres{};  // empty: none
    std::string codificacion{};    // the service description's encoding; empty: none
    bool documento = false;      // document style (else RPC)
    bool literal = false;        // literal use (else encoded)
    std::vector<OperacionSoap> operaciones{};

    // The default SOAP action of an operation: the namespace followed directly by its name.
    std::string accionSoap(std::string_view operacion) const { return espacioNombres + std::string(operacion); }
    const OperacionSoap* operacion(std::string_view nombreOperacion) const;
};

struct TipoSoap {
    std::string nombre{};        // the XML type's name, the same as the message element's
    std::string espacioNombres{};
    bool parametroLiteral = false;  // the type's element is the wrapper element of the message body
};

// Creates an invoice data module bound to the engine's connection and main transaction.
using FabricaModulo = std::function<std::unique_ptr<TfrmDataModule>(engine::EngineContext&)>;

class RegistroSoap {
public:
    // Registering a name again replaces the earlier entry.
    void registraInterfaz(InterfazSoap interfaz);
    void registraTipo(TipoSoap tipo);
    void registraClaseInvocable(std::string nombre, FabricaModulo fabrica);

    const InterfazSoap* interfaz(std::string_view nombre) const;
    const TipoSoap* tipo(std::string_view nombre) const;
    const std::vector<TipoSoap>& tipos() const { return tipos_; }
    // The factory of an invokable class, or nullptr.
    const FabricaModulo* claseInvocable(std::string_view nombre) const;

    void vacia();

private:
    std::vector<InterfazSoap> interfaces_;
    std::vector<TipoSoap> tipos_;
    std::vector<std::pair<std::string, FabricaModulo>> clases_;
};

// The one registry of the program.
RegistroSoap& registroSoap();

}  // namespace sorvex::einvoice
