#pragma once
// Workbooks that tests write themselves: a .xls through Debian's python3-xlwt (run by the system
// python3) and a .xlsx put together part by part with minizip.
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvex::workbook::testing {

// Writes `filas` into the first sheet of a .xls from its first row: a cell "#n:12.5" is the number
// 12.5, an empty text an empty cell, anything else text.
inline void escribeXls(const std::filesystem::path& ruta, const std::vector<std::vector<std::string>>& filas) {
    const std::string script =
        "import sys, xlwt\n"
        "wb = xlwt.Workbook(encoding='utf-8')\n"
        "ws = wb.add_sheet('Hoja1')\n"
        "for r, line in enumerate(sys.stdin.buffer.read().decode('utf-8').split('\\n')[:-1]):\n"
        "    for c, cell in enumerate(line.split('\\t')):\n"
        "        if cell.startswith('#n:'): ws.write(r, c, float(cell[3:]))\n"
        "        elif cell: ws.write(r, c, cell)\n"
        "wb.save(sys.argv[1])\n";
    std::string cmd = "/usr/bin/python3 -c \"$SORVEX_XLWT\" '" + ruta.string() + "'";
    ::setenv("SORVEX_XLWT", script.c_str(), 1);
    FILE* p = ::popen(cmd.c_str(), "w");
    if (!p) throw std::runtime_error("no se pudo correr python3");
    for (const auto& f : filas) {
        std::string linea;
        for (size_t c = 0; c < f.size(); ++c) linea += (c ? "\t" : "") + f[c];
        linea += "\n";
        std::fwrite(linea.data(), 1, linea.size(), p);
    }
    if (::pclose(p) != 0) throw std::runtime_error("python3-xlwt no escribió " + ruta.string());
}

// A zip of these parts (name, content).
inline void escribeZip(const std::filesystem::path& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
    zipFile z = zipOpen64(ruta.c_str(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("zipOpen " + ruta.string());
    for (const auto& [nombre, contenido] : partes) {
        zipOpenNewFileInZip(z, nombre.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(z, contenido.data(), static_cast<unsigned>(contenido.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

// A minimal .xlsx around one sheet's <sheetData> and the shared strings' <si> items.
inline void escribeXlsxAMano(const std::filesystem::path& ruta, const std::string& sheetData,
                             const std::string& sharedStrings) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    escribeZip(ruta,
               {{"[Content_Types].xml",
                 "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                                        "\"><sheets><sheet name=\"Datos\" sheetId=\"7\" r:id=\"rId9\"/>"
                                        "<sheet name=\"Otra\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels",
                 "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                 "<Relationship Id=\"rId9\" Type=\"" + rel + "/worksheet\" Target=\"/xl/worksheets/datos.xml\"/>"
                 "<Relationship Id=\"rId3\" Type=\"" + rel + "/sharedStrings\" Target=\"textos.xml\"/>"
                 "</Relationships>"},
                {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                                 "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>otra</t>"
                                                 "</is></c></row></sheetData></worksheet>"},
                {"xl/worksheets/datos.xml", "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"" + ns + "\"><x:sheetData>" +
                                                sheetData + "</x:sheetData></x:worksheet>"},
                {"xl/textos.xml", "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">" + sharedStrings + "</sst>"}});
}

// Writes `filas` into a workbook of the path's kind (.xls through escribeXls, any other name as a
// .xlsx with inline strings): a cell "#n:12345" is a number, an empty text an empty cell.
inline void escribeLibro(const std::filesystem::path& ruta, const std::vector<std::vector<std::string>>& filas) {
    if (ruta.extension() == ".xls") return escribeXls(ruta, filas);
    std::string datos;
    for (size_t f = 0; f < filas.size(); ++f) {
        datos += "<row r=\"" + std::to_string(f + 1) + "\">";
        for (size_t c = 0; c < filas[f].size(); ++c) {
            const std::string& v = filas[f][c];
            if (v.empty()) continue;
            const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(f + 1);
            if (v.rfind("#n:", 0) == 0)
                datos += "<c r=\"" + ref + "\"><v>" + v.substr(3) + "</v></c>";
            else
                datos += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + v + "</t></is></c>";
        }
        datos += "</row>";
    }
    escribeXlsxAMano(ruta, datos, "");
}

}  // namespace sorvex::workbook::testing
