// The first sheet of an Office Open XML workbook: xl/workbook.xml names the sheets in their order,
// its relationships give the part of the first one, and xl/sharedStrings.xml holds the texts that
// cells of type "s" point to. Element names are compared without their namespace prefix.
#include <minizip/unzip.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "platform/workbook/workbook.h"

namespace sorvex::workbook {

namespace {

// Drops a namespace prefix: "x:row" gives "row", and "row" stays as it is. The view points into
// nombre, so it is valid only while that name is.
std::string_view local(const char* nombre) {
    const char* dos = std::strrchr(nombre, ':');
    return dos ? std::string_view(dos + 1) : std::string_view(nombre);
}

// Returns the first element child with that local name, or a null node. Since pugixml's null node
// has no children, a chain of hijo calls over a missing element ends in a null node without any
// checks.
pugi::xml_node hijo(pugi::xml_node n, std::string_view nombre) {
    for (pugi::xml_node h : n.children())
        if (h.type() == pugi::node_element && local(h.name()) == nombre) return h;
    return {};
}

// Every text of a string item (<si> or <is>): a plain <t> or the <t> of each rich-text run <r>;
// phonetic runs (<rPh>) are not part of the text.
std::string textoDe(pugi::xml_node item) {
    std::string out;
    for (pugi::xml_node h : item.children()) {
        if (h.type() != pugi::node_element) continue;
        const auto n = local(h.name());
        if (n == "t") {
            out += h.text().get();
        } else if (n == "r") {
            // A run with no <t> adds nothing. A null item, such as the one from a cell with no
            // <is>, gives an empty string.
            if (pugi::xml_node t = hijo(h, "t")) out += t.text().get();
        }
    }
    return out;
}

// Owns one minizip handle for a single read. Copying is deleted so that the handle is closed
// exactly once, and every message it throws begins with the prefix that names the file.
class Zip {
public:
    explicit Zip(const std::filesystem::path& ruta, const std::string& error) : error_(error) {
        z_ = unzOpen64(ruta.c_str());
        if (!z_) throw ErrorLibro(error_ + "no es un libro de Excel 2007 (.xlsx) válido.");
    }
    ~Zip() {
        if (z_) unzClose(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Case sensitivity 2 makes the name match regardless of case. A found entry also becomes the
    // current one, which xml reads next.
    bool tiene(const std::string& nombre) { return unzLocateFile(z_, nombre.c_str(), 2) == UNZ_OK; }

    pugi::xml_document xml(const std::string& nombre) {
        if (!tiene(nombre)) throw ErrorLibro(error_ + "le falta la parte \"" + nombre + "\".");
        std::string datos;
        if (unzOpenCurrentFile(z_) != UNZ_OK) throw ErrorLibro(error_ + "no se pudo abrir \"" + nombre + "\".");
        // The entry is read whole in 64 KiB chunks. The loop ends on 0 at the end of the entry or
        // on a negative error, and that error is checked only after the entry is closed.
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(z_, buf, sizeof buf)) > 0) datos.append(buf, static_cast<size_t>(n));
        const int cierre = unzCloseCurrentFile(z_);
        if (n < 0 || cierre != UNZ_OK) throw ErrorLibro(error_ + "la parte \"" + nombre + "\" está dañada.");
        pugi::xml_document doc;
        // parse_ws_pcdata_single keeps a whitespace-only text when it is an element's only child,
        // so a value made of spaces is not read as empty.
        const auto r = doc.load_buffer(datos.data(), datos.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!r) throw ErrorLibro(error_ + "la parte \"" + nombre + "\" no es XML válido (" + r.description() + ").");
        return doc;
    }

private:
    unzFile z_ = nullptr;
    std::string error_;
};

// A relationship target, relative to the folder of the part that names it, or absolute from the root.
std::string resuelve(const std::string& carpeta, std::string destino) {
    if (!destino.empty() && destino[0] == '/') return destino.substr(1);
    std::string base = carpeta;
    // Each leading "../" drops the last folder of base. From "xl/", "../media/a.xml" gives
    // "media/a.xml", while "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    while (destino.rfind("../", 0) == 0) {
        destino.erase(0, 3);
        const auto p = base.find_last_of('/', base.size() >= 2 ? base.size() - 2 : 0);
        base = p == std::string::npos ? "" : base.substr(0, p + 1);
    }
    return base + destino;
}

// "B3" -> column 1; -1 when the reference holds no column letters.
int columnaDe(const char* ref) {
    int col = 0;
    bool alguna = false;
    // The letters are read as base 26 with A as 1: for "AB12", A gives 1, B gives 1*26+2 = 28, the
    // loop stops at '1' and the function returns 27.
    for (; *ref && std::isalpha(static_cast<unsigned char>(*ref)); ++ref) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(*ref)) - 'A' + 1);
        alguna = true;
    }
    return alguna ? col - 1 : -1;
}

}  // namespace

Hoja leeXlsx(const std::filesystem::path& ruta) {
    const std::string error = "El archivo \"" + ruta.filename().string() + "\" ";
    Zip zip(ruta, error);

    pugi::xml_document libro = zip.xml("xl/workbook.xml");
    pugi::xml_node hoja = hijo(hijo(hijo(libro, "workbook"), "sheets"), "sheet");
    if (!hoja) throw ErrorLibro(error + "no tiene hojas.");
    std::string relId;
    // Only a prefixed attribute whose local name is id, such as r:id, is taken as the relationship
    // id. An unprefixed id is ignored, and when there is none relId stays empty.
    for (pugi::xml_attribute a : hoja.attributes())
        if (std::strchr(a.name(), ':') && local(a.name()) == "id") relId = a.value();

    std::string parteHoja, parteTextos = "xl/sharedStrings.xml";
    {
        pugi::xml_document rels = zip.xml("xl/_rels/workbook.xml.rels");
        for (pugi::xml_node r : hijo(rels, "Relationships").children()) {
            if (r.type() != pugi::node_element) continue;
            const std::string tipo = r.attribute("Type").value();
            if (r.attribute("Id").value() == relId) parteHoja = resuelve("xl/", r.attribute("Target").value());
            // Any relationship whose type ends in "/sharedStrings" replaces the default path, and
            // the last such relationship wins.
            if (tipo.size() >= 14 && tipo.compare(tipo.size() - 14, 14, "/sharedStrings") == 0)
                parteTextos = resuelve("xl/", r.attribute("Target").value());
        }
    }
    if (parteHoja.empty()) throw ErrorLibro(error + "no dice dónde está su primera hoja.");

    std::vector<std::string> textos;
    // Without a shared-strings part the table stays empty, and any cell of type "s" then fails the
    // index check below.
    if (zip.tiene(parteTextos)) {
        pugi::xml_document sst = zip.xml(parteTextos);
        for (pugi::xml_node si : hijo(sst, "sst").children())
            if (si.type() == pugi::node_element && local(si.name()) == "si") textos.push_back(textoDe(si));
    }

    pugi::xml_document doc = zip.xml(parteHoja);
    Hoja out;
    int fila = -1;
    for (pugi::xml_node f : hijo(hijo(doc, "worksheet"), "sheetData").children()) {
        if (f.type() != pugi::node_element || local(f.name()) != "row") continue;
        const int r = f.attribute("r").as_int(0);
        // A row with a missing or non-positive r follows the previous row. For example, r="5"
        // gives fila 4 and the next row without r gets 5, while a first row without r gets 0.
        fila = r > 0 ? r - 1 : fila + 1;
        int col = -1;
        for (pugi::xml_node c : f.children()) {
            if (c.type() != pugi::node_element || local(c.name()) != "c") continue;
            const int rc = columnaDe(c.attribute("r").value());
            // A cell without a usable r follows the previous cell, and each row starts again from
            // column 0.
            col = rc >= 0 ? rc : col + 1;
            const std::string tipo = c.attribute("t").value();
            const pugi::xml_node v = hijo(c, "v");
            const char* valor = v.text().get();
            std::string texto;
            // Only inline strings are read without <v>. Any other cell that lacks <v> is skipped
            // and stores nothing.
            if (tipo == "inlineStr") {
                texto = textoDe(hijo(c, "is"));
            } else if (!v) {
                continue;
            } else if (tipo == "s") {
                char* fin = nullptr;
                const long i = std::strtol(valor, &fin, 10);
                // The value must start with a number that indexes the table: "3" with four items
                // reads textos[3]. Text, a negative number or an index past the end throws.
                if (fin == valor || i < 0 || i >= static_cast<long>(textos.size()))
                    throw ErrorLibro(error + "tiene una celda con un texto compartido que no existe.");
                texto = textos[static_cast<size_t>(i)];
            } else if (tipo == "b") {
                // Only "1" reads as TRUE; "0" or any other value reads as FALSE.
                texto = std::strcmp(valor, "1") == 0 ? "TRUE" : "FALSE";
            } else if (tipo.empty() || tipo == "n") {
                double d = 0;
                const char* fin = valor + std::strlen(valor);
                const auto r = std::from_chars(valor, fin, d);
                // A value is reformatted by numeroComoTexto only when it parses as a number up to
                // its last character. Anything else, such as "12abc", is kept as written.
                texto = (r.ec == std::errc() && r.ptr == fin && r.ptr != valor) ? numeroComoTexto(d) : std::string(valor);
            } else {
                texto = valor;  // "str" (a formula's text), "e" (an error value), "d" (an ISO date)
            }
            out.pon(fila, col, std::move(texto));
        }
    }
    return out;
}

}  // namespace sorvex::workbook
