#pragma once
// Runs schema scripts (the upgrade steps) statement by statement in a caller's transaction.
//
// Accepted: ";" terminators (the last statement may lack one); "--" and "/* */" comments anywhere;
// ";" inside literals, comments and quoted identifiers; CREATE [OR ALTER] / RECREATE / ALTER
// PROCEDURE|TRIGGER|FUNCTION and EXECUTE BLOCK written without a terminator change (the statement
// ends at the terminator after the outermost END); SET TERM <t> <current>; COMMIT [WORK] (commits and
// starts the same Transaction object again); SET BLOBFILE '<path>' followed by statements with blob
// parameters :hOOOOOOOO_LLLLLLLL (offset and length in upper-case hex) bound as text blobs from that
// stretch of the file, bytes as they are. Everything else goes to the server unchanged, without its
// terminator and without parameter rewriting. Nothing is committed except at COMMIT lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::db {

struct ScriptStatement {
    enum class Kind { Sql, SetTerm, Commit, SetBlobFile };
    Kind kind = Kind::Sql;
    std::string text;       // the statement as written, without its terminator
    std::string firstLine;  // first line with something other than blanks or comments, trimmed
    std::string argument;   // SetTerm: the new terminator; SetBlobFile: the path
};

// Splits a script; statements that hold only blanks and comments are left out. An unterminated
// literal, quoted identifier or comment runs to the end of the script (the server then rejects it).
std::vector<ScriptStatement> splitScript(std::string_view script);

struct BlobParam {
    uint64_t offset = 0;
    uint64_t length = 0;
};
// The blob parameters of a statement, in order, and its text with each one replaced by '?'.
// Only :h + 8 upper-case hex digits + '_' + 8 upper-case hex digits outside literals, quoted names
// and comments counts; other ":NAME" text is left alone.
std::vector<BlobParam> findBlobParams(std::string_view sql, std::string* rewritten = nullptr);

struct ScriptResult {
    bool ok = true;
    int statementIndex = 0;  // 1-based index in splitScript()'s list of the failed statement; on
                             // success the number of statements run
    std::string firstLine;   // of the failed statement
    std::string message;     // the server's text, or the runner's own (blob file problems)
};

// Runs the script in `tr` (started first when not active) and stops at the first statement that fails.
// The transaction is left as it is after a failure: the caller decides to roll back.
ScriptResult runScript(Transaction& tr, std::string_view script);

}  // namespace sorvex::db
