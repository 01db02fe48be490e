// Writes the Mercado Libre category catalogue that upgrade step 7 loads: the INSERT script and the
// blob file whose stretches hold the descriptions. The keys and descriptions made here are
// placeholders with the catalogue's fixed shape (see README.md beside this file); a real list
// written in the same format replaces them.
//
// usage: gen_categories <step_007.sql> <1.lob>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 7604;
constexpr int kBatch = 500;
constexpr std::size_t kTotalBytes = 507539;
constexpr std::size_t kFirstLength = 0x4C;
constexpr std::size_t kLastLength = 0x2E;
constexpr const char* kFirstKey = "MLM189045";
constexpr const char* kLastKey = "MLM189473";

const std::array<const char*, 12> kDepartments = {
    "Accesorios para Vehiculos", "Alimentos y Bebidas", "Animales y Mascotas", "Arte y Manualidades",
    "Bebes", "Computacion", "Deportes y Fitness", "Electrodomesticos", "Herramientas",
    "Hogar, Muebles y Jardin", "Juegos y Juguetes", "Ropa, Bolsas y Calzado"};
const std::array<const char*, 10> kSections = {
    "Refacciones", "Accesorios", "Equipamiento", "Repuestos", "Cuidado Personal",
    "Iluminacion", "Decoracion", "Organizacion", "Seguridad", "Limpieza"};
const std::array<const char*, 14> kWords = {
    "Otros", "Piezas", "Kits", "Equipos", "Insumos", "Material", "Modelos", "Sets",
    "Cables", "Soportes", "Fundas", "Estuches", "Filtros", "Bases"};
// One word of every length from 1 to 12, to close a description at its exact length.
const std::array<const char*, 13> kFill = {
    "", "y", "de", "uso", "Kits", "Otros", "Piezas", "Equipos", "Repuesto", "Productos",
    "Accesorios", "Refacciones", "Herramientas"};

// A placeholder description of exactly `length` bytes (plain ASCII, so every client reads it alike).
std::string description(int row, std::size_t length) {
    std::string text = std::string(kDepartments[row % kDepartments.size()]) + " > " +
                       kSections[(row / 12) % kSections.size()] + " " + std::to_string(row);
    if (text.size() > length) text.resize(length);
    for (std::size_t w = row; text.size() < length; ++w) {
        std::size_t room = length - text.size();
        std::string word = kWords[w % kWords.size()];
        if (room == 1) {
            text += '.';
        } else if (word.size() + 3 == room || word.size() + 3 + 3 <= room) {
            text += " > " + word;
        } else {
            text += " ";
            text += kFill[room - 1 < kFill.size() ? room - 1 : kFill.size() - 1];
        }
    }
    return text;
}

// Lengths of the stretches: the first and last are fixed, the others vary around the mean that
// the total leaves them, and are then nudged by one byte until the total is exact.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> len(kRows);
    len.front() = kFirstLength;
    len.back() = kLastLength;
    std::size_t sum = kFirstLength + kLastLength;
    for (int i = 1; i < kRows - 1; ++i) {
        len[i] = 50 + (static_cast<std::size_t>(i) * 7919) % 34;
        sum += len[i];
    }
    for (int i = 1; sum != kTotalBytes; i = i % (kRows - 2) + 1) {
        if (sum < kTotalBytes) { ++len[i]; ++sum; }
        else { --len[i]; --sum; }
    }
    return len;
}

std::string key(int row) {
    if (row == 1) return kFirstKey;
    if (row == kRows) return kLastKey;
    return "MLM" + std::to_string(190000 + row);  // 190002..197603: clear of the fixed keys
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_categories <step_007.sql> <1.lob>\n";
        return 2;
    }
    std::ofstream sql(argv[1], std::ios::binary | std::ios::trunc);
    std::ofstream lob(argv[2], std::ios::binary | std::ios::trunc);
    if (!sql || !lob) {
        std::cerr << "gen_categories: cannot write the output files\n";
        return 1;
    }
    const auto len = lengths();
    // Rows an earlier, interrupted load committed go first, so that a retry replaces them.
    sql << "DELETE FROM ZELTAR_MERCLIBRE_CATEGORIAS WHERE CATEGORIA_ID BETWEEN 1 AND " << kRows << ";\n";
    std::size_t offset = 0;
    for (int row = 1; row <= kRows; ++row) {
        const std::size_t n = len[row - 1];
        const std::string text = description(row, n);
        lob.write(text.data(), static_cast<std::streamsize>(text.size()));
        char param[32];
        std::snprintf(param, sizeof param, ":h%08zX_%08zX", offset, n);
        sql << "INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA, DESCRIPCION)\n"
            << "VALUES (" << row << ", '" << key(row) << "', " << param << ");\n";
        if (row % kBatch == 0 || row == kRows) sql << "COMMIT WORK;\n";
        offset += n;
    }
    sql.close();
    lob.close();
    if (!sql || !lob || offset != kTotalBytes) {
        std::cerr << "gen_categories: writing failed\n";
        return 1;
    }
    return 0;
}
