// The schema script runner: splitting as isql does, plus the blob file of the category catalogue.
#include "platform/db/script.h"

#include <fstream>

#include "platform/db/db_internal.h"
#include "platform/db/sql_text.h"

namespace sorvex::db {

namespace {

using detail::isIdentChar;
using detail::isIdentStart;
using detail::skipQuotedOrComment;
using detail::upperAscii;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Position of the first character that is neither blank nor inside a comment.
size_t skipBlanksAndComments(std::string_view s, size_t pos) {
    while (pos < s.size()) {
        if (isSpace(s[pos])) {
            ++pos;
            continue;
        }
        // Only '-' and '/' are tried, so a quoted literal is never skipped as if it were blank.
        // When skipQuotedOrComment returns pos unchanged (a lone minus or slash), the loop stops
        // there.
        if (s[pos] == '-' || s[pos] == '/') {
            size_t e = skipQuotedOrComment(s, pos);
            if (e != pos) {
                pos = e;
                continue;
            }
        }
        break;
    }
    return pos;
}

// Reads the word at pos (after blanks and comments), upper-cased; empty when none.
std::string nextWord(std::string_view s, size_t& pos) {
    // When the next character cannot start a name (a quote or a digit), pos is left on it and the
    // empty word is returned.
    pos = skipBlanksAndComments(s, pos);
    std::string w;
    if (pos < s.size() && isIdentStart(s[pos])) {
        while (pos < s.size() && isIdentChar(s[pos])) w.push_back(upperAscii(s[pos++]));
    }
    return w;
}

// Statements whose body is PSQL: the ";" inside BEGIN ... END does not end them.
bool isPsqlHeader(const std::vector<std::string>& w) {
    // at() yields an empty word past the end, so a short prefix like "CREATE OR" stays false until
    // "ALTER PROCEDURE" arrives as splitScript adds words.
    auto at = [&](size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
    auto routine = [](const std::string& x) { return x == "PROCEDURE" || x == "TRIGGER" || x == "FUNCTION"; };
    if (at(0) == "EXECUTE" && at(1) == "BLOCK") return true;
    if ((at(0) == "RECREATE" || at(0) == "ALTER") && routine(at(1))) return true;
    if (at(0) == "CREATE") {
        if (routine(at(1))) return true;
        if (at(1) == "OR" && at(2) == "ALTER" && routine(at(3))) return true;
    }
    return false;
}

std::string trimRight(std::string_view s) {
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    return trimRight(s);
}

// Statements are Sql unless they match one of three exact forms. For example, "COMMIT RETAIN" and
// "SET TERM A B" stay Sql and go to the server as written.
ScriptStatement classify(std::string text) {
    ScriptStatement st;
    // text starts at real content (splitScript skipped blanks and comments before it), so its
    // first line is the one to report. With no newline, find gives npos and the whole text is
    // used.
    st.firstLine = trim(std::string_view(text).substr(0, text.find('\n')));
    size_t pos = 0;
    std::string w1 = nextWord(text, pos);
    size_t afterFirst = pos;
    std::string w2 = nextWord(text, pos);
    if (w1 == "SET" && w2 == "TERM") {
        std::string rest = trim(std::string_view(text).substr(pos));
        bool single = !rest.empty();
        for (char c : rest) single = single && !isSpace(c);
        if (single) {
            st.kind = ScriptStatement::Kind::SetTerm;
            st.argument = rest;
        }
    } else if (w1 == "COMMIT" && (w2.empty() || w2 == "WORK") && skipBlanksAndComments(text, w2.empty() ? afterFirst : pos) == text.size()) {
        st.kind = ScriptStatement::Kind::Commit;
    } else if (w1 == "SET" && w2 == "BLOBFILE") {
        // Only a single-quoted path followed by nothing else makes SetBlobFile; anything else
        // leaves the statement as Sql.
        size_t q = skipBlanksAndComments(text, pos);
        if (q < text.size() && text[q] == '\'') {
            size_t e = skipQuotedOrComment(text, q);
            std::string path;
            // e is just past the closing quote, so the loop copies what lies between the quotes.
            // For example 'a''b' gives a'b, because the second quote of each pair is stepped over.
            for (size_t i = q + 1; i + 1 < e; ++i) {
                path.push_back(text[i]);
                if (text[i] == '\'') ++i;  // a doubled quote is one quote
            }
            if (skipBlanksAndComments(text, e) == text.size()) {
                st.kind = ScriptStatement::Kind::SetBlobFile;
                st.argument = path;
            }
        }
    }
    st.text = std::move(text);
    return st;
}

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Exactly eight upper-case digits are needed; a lower-case digit makes the whole parameter not
// count. The largest value is 0xFFFFFFFF.
bool readHex8(std::string_view s, size_t pos, uint64_t& out) {
    if (pos + 8 > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + 8; ++i) {
        char c = s[i];
        if (!isUpperHex(c)) return false;
        out = out * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return true;
}

}  // namespace

std::vector<ScriptStatement> splitScript(std::string_view script) {
    std::vector<ScriptStatement> result;
    std::string term = ";";
    const size_t n = script.size();
    size_t pos = 0;
    while (true) {
        const size_t start = skipBlanksAndComments(script, pos);
        if (start >= n) break;
        std::vector<std::string> words;
        bool psql = false;
        int depth = 0;
        bool seenAs = false, seenBegin = false, closed = false;
        size_t i = start;
        size_t end = n, next = n;
        while (i < n) {
            size_t skip = skipQuotedOrComment(script, i);
            if (skip != i) {
                i = skip;
                continue;
            }
            // Literals, quoted names and comments were skipped just above, so a terminator inside
            // them never ends a statement.
            if (script.compare(i, term.size(), term) == 0) {
                // With ";" as terminator, a PSQL statement ends only at a ";" outside its body.
                // For example, "CREATE PROCEDURE P AS BEGIN x = 1; END;" is read like this: the
                // first ";" comes at depth 1 and is kept; after END, depth is 0 and closed is
                // true, so the second ";" ends it. A ";" after AS in DECLARE lines is kept too.
                // Under another terminator (after SET TERM ^), the first ^ always ends the
                // statement.
                const bool inBody = psql && term == ";" && (depth > 0 || ((seenAs || seenBegin) && !closed));
                if (!inBody) {
                    end = i;
                    next = i + term.size();
                    break;
                }
            }
            const char c = script[i];
            // A word is read only at a name boundary, so letters after digits or inside a longer
            // name are not taken as a keyword.
            if (isIdentStart(c) && (i == start || !isIdentChar(script[i - 1]))) {
                std::string w;
                while (i < n && isIdentChar(script[i])) w.push_back(upperAscii(script[i++]));
                // The longest header, CREATE OR ALTER PROCEDURE, has four words, so later words
                // cannot change psql.
                if (words.size() < 4) {
                    words.push_back(w);
                    psql = isPsqlHeader(words);
                }
                if (psql) {
                    // AS marks the body only before the first BEGIN; an AS inside the body, as in
                    // CAST(x AS INTEGER), is ignored.
                    if (w == "AS" && depth == 0 && !seenBegin) seenAs = true;
                    else if (w == "BEGIN") {
                        ++depth;
                        seenBegin = true;
                    } else if (w == "CASE") {
                        ++depth;
                    } else if (w == "END" && depth > 0) {
                        --depth;
                        if (depth == 0 && seenBegin) closed = true;
                    }
                }
                continue;
            }
            ++i;
        }
        // next stays n when no terminator was found, so the last statement may lack one and the
        // outer loop then stops.
        pos = next;
        std::string text = trimRight(script.substr(start, end - start));
        // Consecutive terminators such as ";;" give an empty text, which is dropped here.
        if (skipBlanksAndComments(text, 0) >= text.size()) continue;  // nothing but comments
        ScriptStatement st = classify(std::move(text));
        // The new terminator applies from the following statement on. The SET TERM itself was
        // ended by the old one.
        if (st.kind == ScriptStatement::Kind::SetTerm) term = st.argument;
        result.push_back(std::move(st));
    }
    return result;
}

// Literals, quoted names and comments are copied to out unchanged.
std::vector<BlobParam> findBlobParams(std::string_view sql, std::string* rewritten) {
    std::vector<BlobParam> params;
    std::string out;
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        size_t skip = skipQuotedOrComment(sql, i);
        if (skip != i) {
            out.append(sql.substr(i, skip - i));
            i = skip;
            continue;
        }
        BlobParam p;
        // :h + 8 hex + _ + 8 hex, not followed by more of a name
        if (sql[i] == ':' && i + 19 <= n && sql[i + 1] == 'h' && readHex8(sql, i + 2, p.offset) && sql[i + 10] == '_' &&
            readHex8(sql, i + 11, p.length) && (i + 19 == n || !isIdentChar(sql[i + 19])) &&
            (i == 0 || sql[i - 1] != ':')) {
            // For example, ":h00000010_00000004" gives offset 16 and length 4 and becomes '?'. It
            // does not count when followed by more name characters or preceded by another ':'.
            params.push_back(p);
            out.push_back('?');
            i += 19;
            continue;
        }
        out.push_back(sql[i++]);
    }
    // rewritten may be null when only the list is wanted.
    if (rewritten) *rewritten = std::move(out);
    return params;
}

ScriptResult runScript(Transaction& tr, std::string_view script) {
    ScriptResult result;
    const std::vector<ScriptStatement> statements = splitScript(script);
    std::string blobPath;
    std::ifstream blobFile;
    bool blobOpened = false;

    // The file is opened on first use, so a SET BLOBFILE that no statement uses never opens it.
    auto readStretch = [&](const BlobParam& p) -> std::string {
        if (blobPath.empty())
            throw Error("La sentencia usa parámetros de blob y el script no indicó el archivo (SET BLOBFILE)");
        if (!blobOpened) {
            blobFile.open(blobPath, std::ios::binary);
            if (!blobFile) throw Error("No se puede abrir el archivo de blobs " + blobPath);
            blobOpened = true;
        }
        std::string bytes(p.length, '\0');
        // clear() resets any failed state left on the stream so that the seek can succeed.
        blobFile.clear();
        blobFile.seekg(static_cast<std::streamoff>(p.offset));
        blobFile.read(bytes.data(), static_cast<std::streamsize>(p.length));
        // Both the stream state and the byte count are checked, so a stretch running past the end
        // of the file is an error rather than a shorter blob.
        if (!blobFile || static_cast<uint64_t>(blobFile.gcount()) != p.length)
            throw Error("El archivo de blobs " + blobPath + " es más corto que el tramo pedido (desde el byte " +
                        std::to_string(p.offset) + ", " + std::to_string(p.length) + " bytes)");
        return bytes;
    };

    for (size_t i = 0; i < statements.size(); ++i) {
        const ScriptStatement& st = statements[i];
        try {
            // The transaction is started only when there is a first statement; an empty script
            // leaves tr untouched.
            if (i == 0) {
                if (!tr.isActive()) tr.start();
                // Statements prepared earlier would keep the tables they name in use.
                detail::ScriptAccess::releaseIdleStatements(tr);
            }
            switch (st.kind) {
                case ScriptStatement::Kind::SetTerm:
                    break;
                case ScriptStatement::Kind::Commit:
                    // commit() and start() run on the same object. If start() fails, the failure
                    // is reported against the COMMIT statement.
                    tr.commit();
                    tr.start();
                    break;
                case ScriptStatement::Kind::SetBlobFile:
                    blobPath = st.argument;
                    // A new path closes the old file; the next blob read opens the new one.
                    if (blobOpened) blobFile.close();
                    blobOpened = false;
                    break;
                case ScriptStatement::Kind::Sql: {
                    std::string rewritten;
                    std::vector<BlobParam> params = findBlobParams(st.text, &rewritten);
                    if (params.empty()) {
                        tr.executeImmediate(st.text);
                    } else {
                        std::vector<std::string> blobs;
                        blobs.reserve(params.size());
                        // Every stretch is read before the query is built, so a short blob file
                        // fails before the server sees the statement.
                        for (const auto& p : params) blobs.push_back(readStretch(p));
                        Query q(tr);
                        detail::ScriptAccess::setRaw(q, std::move(rewritten), std::move(blobs));
                        q.execute();
                    }
                    break;
                }
            }
        } catch (const std::exception& e) {
            result.ok = false;
            // The index is 1-based, and the transaction is left as it is so that the caller can
            // roll back.
            result.statementIndex = static_cast<int>(i + 1);
            result.firstLine = st.firstLine;
            result.message = e.what();
            return result;
        }
    }
    // On success the count includes SET TERM, SET BLOBFILE and COMMIT entries.
    result.statementIndex = static_cast<int>(statements.size());
    return result;
}

}  // namespace sorvex::db
