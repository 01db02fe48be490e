// Times what a new user waits for when the configurator first connects to a company database: the
// main upgrade ladder from nothing to 107 and the portal ladder from nothing to 21, then the run of
// both on an up-to-date database that every later start pays. Target: both ladders on a fresh database
// in seconds, not minutes: at most 60 s, the median of 3 rounds (bench/verdict.h).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/verdict.h"
#include "configurator/schema/ladder.h"
#include "configurator/schema/portal_ladder.h"
#include "fixtures/ordaxis/fixture.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

using namespace sorvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::kRounds;

// Message boxes go to the terminal: a benchmark run that shows one has failed.
class ConsoleUi : public ui::UiServices {
public:
    int boxes = 0;
    void processEvents() override {}
    ui::TimePoint now() const override { return std::chrono::system_clock::now(); }
    void requestExit() override {}

protected:
    void showInformation(const std::string&, const std::string& text) override { show(text); }
    void showError(const std::string& text) override { show(text); }
    bool askConfirmation(const std::string& text) override {
        show(text);
        return false;
    }

private:
    void show(const std::string& text) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using bench::median;

struct Round {
    double main = 0, portal = 0, upToDate = 0;
};

// A company database as a user has it: forced writes on, the ERP's objects in place.
std::unique_ptr<db::Connection> freshCompany(const fs::path& file) {
    fs::remove(file);
    db::ConnectionSpec params;
    params.database = file.string();
    params.user = "SYSDBA";
    auto connection = db::Connection::create(params);
    fixture::createErpCompany(*connection);
    return connection;
}

Round oneRound(const fs::path& file, bench::Verdict& verdict) {
    auto connection = freshCompany(file);
    ConsoleUi ui;
    db::Transaction trMetadatos(*connection);
    Round round;

    auto start = Clock::now();
    const bool mainOk = schema::ActualizaMetadatos(trMetadatos, ui);
    round.main = seconds(start);
    start = Clock::now();
    const bool portalOk = schema::ActualizaMetadatosB2B(trMetadatos, ui);
    round.portal = seconds(start);
    start = Clock::now();
    const bool againOk = schema::ActualizaMetadatos(trMetadatos, ui) && schema::ActualizaMetadatosB2B(trMetadatos, ui);
    round.upToDate = seconds(start);

    verdict.require(mainOk && portalOk && againOk && ui.boxes == 0, "a ladder failed; the times are not meaningful");
    connection->disconnect();
    return round;
}

// Each main step on its own, to show where the time goes.
std::vector<std::pair<double, int>> stepTimes(const fs::path& file, bench::Verdict& verdict) {
    auto connection = freshCompany(file);
    ConsoleUi ui;
    db::Transaction trMetadatos(*connection);
    std::vector<std::pair<double, int>> times;
    for (int step = 1; step <= schema::kVersionMain; ++step) {
        const auto start = Clock::now();
        if (!verdict.require(schema::ActualizaMetadatos(trMetadatos, ui, schema::SchemaFiles::besideProgram(), step),
                             "a main step failed; the times are not meaningful"))
            break;
        times.push_back({seconds(start), step});
    }
    connection->disconnect();
    return times;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "sorvex-bench-ladder-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path file = folder / "empresa.fdb";

    bench::Verdict verdict("both ladders on a fresh database", {60, true, "s"});
    std::vector<double> mains, portals, upToDates;
    for (int i = 0; i < kRounds; ++i) {
        const Round r = oneRound(file, verdict);
        std::printf("round %d: main 0->107 %.2f s, portal 0->21 %.2f s, up-to-date run %.3f s\n", i + 1, r.main,
                    r.portal, r.upToDate);
        mains.push_back(r.main);
        portals.push_back(r.portal);
        upToDates.push_back(r.upToDate);
        verdict.round(r.main + r.portal);
    }
    std::printf("\nmedian of %d rounds:\n", kRounds);
    std::printf("  main ladder 0 -> 107        %7.2f s\n", median(mains));
    std::printf("  portal ladder 0 -> 21       %7.2f s\n", median(portals));
    std::printf("  both on an up-to-date one   %7.3f s\n", median(upToDates));

    auto steps = stepTimes(file, verdict);
    std::sort(steps.rbegin(), steps.rend());
    std::printf("\nslowest main steps (each run alone, guards included):\n");
    for (int i = 0; i < 5 && i < static_cast<int>(steps.size()); ++i) {
        std::printf("  step %3d  %.3f s\n", steps[i].second, steps[i].first);
    }

    std::error_code ec;
    fs::remove_all(folder, ec);
    return verdict.finish();
}
