#pragma once
// Runs the work of a test in a child process and kills it with SIGKILL half-way, to show what a crash
// at a given point leaves behind (an order pull killed at the progress line of an order, ...).
//
// The child is this same test program, started again with a filter that runs only the current test
// and with SORVEX_CHILD_RUN set in its environment. The test body asks isChild(): in the child it does
// the work on the database whose path the parent passed, with its event log echoed to the parent
// (echo(log)). When the child echoes a line that contains the kill marker it stops right there and
// waits; the parent, reading the echoed lines, then sends SIGKILL. So nothing after that line runs,
// every time, wherever the marker is.
//
//   TEST_F(PullTest, KilledHalfWay) {
//       if (testkit::isChild()) {
//           ... build the context on testkit::attachParentDatabase(database.params()) ...
//           testkit::echo(ctx.mEventos);
//           worker.Documentos(2);
//           return;
//       }
//       ... seed, commit ...
//       ChildRunResult r = testkit::runChild("Procesando venta #1101", {{"DB", database.path().string()}});
//       EXPECT_TRUE(r.killed);
//       ... check what is durable, run again in this process ...
//   }
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::testkit {

struct ChildRunResult {
    std::vector<std::string> lines;  // the event-log lines the child echoed, in order
    bool killed = false;             // killed at the marker
    int exitCode = -1;               // the child's exit code when it ended on its own
};

// Starts the current test again in a child process with SORVEX_CHILD_<name> = value for each entry of
// `values`, reads its echoed lines and kills it at the first that contains `killAt` (an empty marker
// never kills). A child still running after `limit` is killed too (killed stays false).
ChildRunResult runChild(const std::string& killAt, const std::map<std::string, std::string>& values = {},
                        std::chrono::seconds limit = std::chrono::seconds(240));

// True in the child process.
bool isChild();
// A value the parent passed (empty when none).
std::string childValue(const std::string& name);
// In the child: sends one line to the parent; a line with the kill marker stops the child for good.
void echoLine(const std::string& line);

// In the child: the parent's database, passed as the value "DB", attached with the other settings of
// `like` (user, password, character set).
inline std::unique_ptr<db::Connection> attachParentDatabase(db::ConnectionSpec like) {
    like.database = childValue("DB");
    return db::Connection::attach(like);
}

// In the child: every line added to the log from now on is echoed (any log with setListener).
template <class Log>
void echo(Log& log) {
    log.setListener([](const std::string& line) { echoLine(line); });
}

}  // namespace sorvex::testkit
