/*
 * Builds a template company database with the schema ladders run on it, once per digest of its
 * inputs, and describes tables as the catalogue holds them. SchemaDatabase asks schemaTemplate for
 * a file; schemaTemplate names it from schemaDigest and the two versions, lets cachedTemplate call
 * buildTemplate when it is missing, and TempDatabase copies it. describeTable and describeColumn
 * share kColumnsSql and columnLine, so a column reads the same in both.
 */
#include "tests/support/schema_db.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "configurator/schema/lookup_indexes.h"
#include "fixtures/ordaxis/fixture.h"
#include "platform/text/trim.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/template_cache.h"

namespace sorvex::testkit {

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits: stable across runs and compilers, unlike std::hash.
class Digest {
public:
    // Each byte is XORed in before the multiply; swapping the two steps would change every digest
    // and so every template name.
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            value_ ^= c;
            value_ *= 1099511628211ULL;
        }
    }
    void addFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The file name goes in before the bytes, so renaming a step file also changes the digest.
        add(path.filename().string());
        add(text.str());
    }
    std::string hex() const {
        // Sixteen hex digits plus the terminating NUL.
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value_));
        return out;
    }

private:
    std::uint64_t value_ = 14695981039346656037ULL;
};

std::vector<fs::path> sortedFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a missing or unreadable folder gives an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the digest the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string schemaDigest() {
    const schema::SchemaFiles files = installedSchemaFiles();
    Digest digest;
    digest.add(fixture::scriptsDigest());
    // Main steps first, then portal steps, then the blob file and each lookup index's CREATE
    // statement, so editing an index definition also yields a new template.
    for (const auto& folder : {files.mainSteps, schema::portalStepsIn(schema::programFolder())}) {
        for (const auto& file : sortedFiles(folder)) digest.addFile(file);
    }
    digest.addFile(files.blobFile);
    for (const auto& index : schema::kLookupIndexes) digest.add(schema::createStatement(index));
    return digest.hex();
}

void buildTemplate(const fs::path& building, int mainVersion, int portalVersion) {
    // Starts from the ERP-only company template; copy_file throws if `building` already exists.
    fs::copy_file(companyTemplate(CompanyDatabase::Schema::ErpOnly), building);
    db::ConnectionSpec params;
    params.database = building.string();
    params.user = "SYSDBA";
    auto connection = db::Connection::attach(params);
    {
        FakeUi ui;
        db::Transaction trMetadatos(*connection);
        // Both ladders run on one transaction, and a version of 0 skips its ladder. On failure the
        // first text the fake UI received goes into the message.
        if (mainVersion > 0 && !schema::ActualizaMetadatos(trMetadatos, ui, installedSchemaFiles(), mainVersion)) {
            throw std::runtime_error("La escalera principal falló: " +
                                     (ui.texts().empty() ? std::string() : ui.texts().front()));
        }
        if (portalVersion > 0 &&
            !schema::ActualizaMetadatosB2B(trMetadatos, ui, schema::portalStepsIn(schema::programFolder()),
                                           portalVersion)) {
            throw std::runtime_error("La escalera del portal falló: " +
                                     (ui.texts().empty() ? std::string() : ui.texts().front()));
        }
        // Commits only if the ladders left the transaction open.
        if (trMetadatos.isActive()) trMetadatos.commit();
    }
    // The inner block has already destroyed the transaction and the UI, so nothing is left open on
    // the connection when it is closed.
    connection->disconnect();
}

std::string columnType(const db::Query& q) {
    const std::string source = q.field("FIELD_SOURCE").asString();
    // Sources the catalogue generates start with RDB$; any other source is a domain, reported by
    // its name alone.
    if (source.rfind("RDB$", 0) != 0) return source;  // a domain
    const int64_t type = q.field("FIELD_TYPE").asInt();
    const int64_t subType = q.field("SUB_TYPE").asInt();
    const int64_t scale = q.field("SCALE").asInt();
    const int64_t precision = q.field("PRECISION_").asInt();
    auto exact = [&](const char* plain) -> std::string {
        // Example: FIELD_TYPE 8, SUB_TYPE 1, SCALE -2, PRECISION 9 gives "NUMERIC(9,2)"; SUB_TYPE
        // 2 would give DECIMAL, and SUB_TYPE 0 with SCALE 0 gives plain INTEGER. The scale is
        // stored negative, hence -scale.
        if (subType == 0 && scale == 0) return plain;
        return std::string(subType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(precision) + "," +
               std::to_string(-scale) + ")";
    };
    auto charset = [&]() -> std::string {
        if (q.field("CHARSET_ID").isNull() || q.field("CHARSET_ID").asInt() == 21) return "";
        return " CHARACTER SET " + q.field("CHARSET_NAME").asString();
    };
    switch (type) {
        case 7: return exact("SMALLINT");
        case 8: return exact("INTEGER");
        case 16: return exact("BIGINT");
        case 10: return "FLOAT";
        case 27: return "DOUBLE PRECISION";
        case 12: return "DATE";
        case 13: return "TIME";
        case 35: return "TIMESTAMP";
        case 23: return "BOOLEAN";
        // CHARLEN is the length in characters, so CHAR(10) reads the same whatever the character
        // set.
        case 14: return "CHAR(" + std::to_string(q.field("CHARLEN").asInt()) + ")" + charset();
        case 37: return "VARCHAR(" + std::to_string(q.field("CHARLEN").asInt()) + ")" + charset();
        case 261:
            return "BLOB SUB_TYPE " + std::to_string(subType) + " SEGMENT SIZE " +
                   std::to_string(q.field("SEGMENT_LENGTH").asInt());
        // An unlisted type still produces a line, so a comparison shows it instead of failing.
        default: return "TYPE " + std::to_string(type);
    }
}

// Ends with a space and no ORDER BY, so callers can append either an ORDER BY or another
// condition. NOT_NULL takes the column's flag, else the domain's, else 0; the LEFT JOIN keeps
// columns that have no character set.
const char* const kColumnsSql =
    "SELECT RF.RDB$FIELD_NAME AS FIELD_NAME, RF.RDB$FIELD_SOURCE AS FIELD_SOURCE, "
    "       COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NOT_NULL, "
    "       F.RDB$FIELD_TYPE AS FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS SUB_TYPE, "
    "       COALESCE(F.RDB$FIELD_SCALE, 0) AS SCALE, COALESCE(F.RDB$FIELD_PRECISION, 0) AS PRECISION_, "
    "       F.RDB$CHARACTER_LENGTH AS CHARLEN, F.RDB$SEGMENT_LENGTH AS SEGMENT_LENGTH, "
    "       F.RDB$CHARACTER_SET_ID AS CHARSET_ID, CS.RDB$CHARACTER_SET_NAME AS CHARSET_NAME "
    "FROM RDB$RELATION_FIELDS RF "
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
    "WHERE RF.RDB$RELATION_NAME = :TABLA ";

std::string columnLine(const db::Query& q) {
    std::string line = q.field("FIELD_NAME").asString() + " " + columnType(q);
    if (q.field("NOT_NULL").asInt() == 1) line += " NOT NULL";
    return line;
}

std::string indexColumns(db::Transaction& tr, const std::string& index) {
    {
        // An expression index has no segments: "COMPUTED BY (UPPER(SKU))".
        db::Query e(tr, "SELECT RDB$EXPRESSION_SOURCE AS E FROM RDB$INDICES WHERE RDB$INDEX_NAME = :INDICE");
        e.setParam("INDICE", index);
        e.execute();
        // A row with a non-null expression source wins; otherwise the segments are listed.
        if (e.next() && !e.field("E").isNull()) return "COMPUTED BY " + text::trim(e.field("E").asString());
    }
    db::Query q(tr,
                "SELECT RDB$FIELD_NAME AS F FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :INDICE "
                "ORDER BY RDB$FIELD_POSITION");
    q.setParam("INDICE", index);
    q.execute();
    std::string out;
    while (q.next()) out += (out.empty() ? "" : ", ") + q.field("F").asString();
    // Segments in key order, joined by ", ": "(ID, LINEA)"; an index with no segments gives "()".
    return "(" + out + ")";
}

}  // namespace

std::vector<std::string> describeTable(db::Transaction& tr, const std::string& table) {
    std::vector<std::string> columns;
    {
        db::Query q(tr, std::string(kColumnsSql) + "ORDER BY RF.RDB$FIELD_POSITION");
        q.setParam("TABLA", table);
        q.execute();
        while (q.next()) columns.push_back(columnLine(q));
    }
    // No columns means no such table, and the other catalogue queries are skipped.
    if (columns.empty()) return columns;

    std::vector<std::string> others;
    struct Index {
        std::string name, constraint, constraintType;
        bool unique;
    };
    std::vector<Index> indexes;
    {
        // The LEFT JOIN keeps indexes that back no constraint; those take the plain-index branch
        // below.
        db::Query q(tr,
                    "SELECT I.RDB$INDEX_NAME AS N, COALESCE(I.RDB$UNIQUE_FLAG, 0) AS U, "
                    "       RC.RDB$CONSTRAINT_NAME AS C, RC.RDB$CONSTRAINT_TYPE AS T "
                    "FROM RDB$INDICES I "
                    "LEFT JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                    "WHERE I.RDB$RELATION_NAME = :TABLA");
        q.setParam("TABLA", table);
        q.execute();
        while (q.next()) {
            indexes.push_back({q.field("N").asString(), q.field("C").asString(), q.field("T").asString(),
                               q.field("U").asInt() == 1});
        }
    }
    // Indexes are gathered first and described afterwards, so indexColumns runs its queries after
    // this result set is closed.
    for (const Index& index : indexes) {
        const std::string cols = indexColumns(tr, index.name);
        // Constraint-backed indexes are named by their constraint, not by their index name; the
        // others are named by index name, with UNIQUE when flagged.
        if (index.constraintType == "PRIMARY KEY") {
            others.push_back("PRIMARY KEY " + index.constraint + " " + cols);
        } else if (!index.constraintType.empty()) {
            others.push_back(index.constraintType + " " + index.constraint + " " + cols);
        } else {
            others.push_back(std::string(index.unique ? "UNIQUE INDEX " : "INDEX ") + index.name + " " + cols);
        }
    }
    {
        db::Query q(tr,
                    "SELECT RDB$TRIGGER_NAME AS N, RDB$TRIGGER_TYPE AS T, RDB$TRIGGER_SEQUENCE AS S, "
                    "       COALESCE(RDB$TRIGGER_INACTIVE, 0) AS I, RDB$TRIGGER_SOURCE AS SRC "
                    "FROM RDB$TRIGGERS "
                    "WHERE RDB$RELATION_NAME = :TABLA AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        q.setParam("TABLA", table);
        q.execute();
        while (q.next()) {
            const std::string name = q.field("N").asString();
            std::string source = q.field("SRC").asString();
            // Upper-cased so GEN_ID is found whatever case the trigger source was written in.
            for (char& c : source) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string generator;
            const auto at = source.find("GEN_ID(");
            if (at != std::string::npos) {
                // The generator is the text up to the next comma, space or ')': "NEW.ID =
                // GEN_ID(GEN_ART, 1)" gives GEN_ART.
                const auto end = source.find_first_of(", )", at + 7);
                generator = source.substr(at + 7, end - at - 7);
            }
            // Only an active trigger with type 1, position 0 and a generator counts as the key
            // trigger; every other trigger is listed with its type, position and INACTIVE flag.
            if (q.field("T").asInt() == 1 && q.field("S").asInt() == 0 && q.field("I").asInt() == 0 &&
                !generator.empty()) {
                others.push_back("ID TRIGGER " + name + " " + generator);
            } else {
                others.push_back("TRIGGER " + name + " TYPE " + std::to_string(q.field("T").asInt()) +
                                 " POSITION " + std::to_string(q.field("S").asInt()) +
                                 (q.field("I").asInt() ? " INACTIVE" : ""));
            }
        }
    }
    {
        db::Query q(tr,
                    "SELECT RDB$USER AS U, RDB$PRIVILEGE AS P FROM RDB$USER_PRIVILEGES "
                    "WHERE RDB$RELATION_NAME = :TABLA AND RDB$USER_TYPE = 13 AND RDB$OBJECT_TYPE = 0 "
                    "ORDER BY RDB$USER, RDB$PRIVILEGE");
        q.setParam("TABLA", table);
        q.execute();
        std::vector<std::pair<std::string, std::string>> grants;  // role, privilege letters
        while (q.next()) {
            const std::string role = q.field("U").asString();
            // Rows come ordered by user, so one role's privileges are adjacent and collect into
            // one entry.
            if (grants.empty() || grants.back().first != role) grants.push_back({role, ""});
            grants.back().second += q.field("P").asString();
        }
        for (auto& [role, letters] : grants) {
            std::sort(letters.begin(), letters.end());
            others.push_back("GRANT " + (letters == "DIRSU" ? std::string("ALL") : letters) + " TO " + role);
        }
    }
    // Keys, indexes, triggers and grants are sorted together as text, while the columns keep their
    // catalogue position order ahead of them.
    std::sort(others.begin(), others.end());
    columns.insert(columns.end(), others.begin(), others.end());
    return columns;
}

std::string describeColumn(db::Transaction& tr, const std::string& table, const std::string& column) {
    db::Query q(tr, std::string(kColumnsSql) + "AND RF.RDB$FIELD_NAME = :COLUMNA");
    q.setParam("TABLA", table);
    q.setParam("COLUMNA", column);
    q.execute();
    if (!q.next()) return "";
    const std::string line = columnLine(q);
    // Drops "NAME " from the line: "PRECIO NUMERIC(15,4) NOT NULL" becomes "NUMERIC(15,4) NOT
    // NULL".
    return line.substr(column.size() + 1);
}

std::vector<std::string> tablesWithPrefix(db::Transaction& tr, const std::string& prefix) {
    // Excludes system relations and views; ORDER BY 1 sorts by name.
    db::Query q(tr,
                "SELECT RDB$RELATION_NAME AS N FROM RDB$RELATIONS "
                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                "AND RDB$RELATION_NAME STARTING WITH :PREFIJO ORDER BY 1");
    q.setParam("PREFIJO", prefix);
    q.execute();
    std::vector<std::string> tables;
    while (q.next()) tables.push_back(q.field("N").asString());
    return tables;
}

schema::SchemaFiles installedSchemaFiles() {
    return schema::SchemaFiles::besideProgram(schema::programFolder());
}

fs::path schemaTemplate(int mainVersion, int portalVersion) {
    // Example name: "schema-<16 hex digits>-12-3" for main version 12 and portal version 3. Any
    // change to the digest's inputs or to either version names a different template.
    const std::string name = "schema-" + schemaDigest() + "-" + std::to_string(mainVersion) + "-" +
                             std::to_string(portalVersion);
    return cachedTemplate(name, [&](const fs::path& building) { buildTemplate(building, mainVersion, portalVersion); });
}

SchemaDatabase::SchemaDatabase(int mainVersion, int portalVersion)
    : db_(TempDatabase::Options{.erpStandIn = false, .copyFrom = schemaTemplate(mainVersion, portalVersion)}) {}

}  // namespace sorvex::testkit
