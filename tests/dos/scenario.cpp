#include "tests/dos/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "tests/support/cfgtr_machine.h"
#include "tests/support/screens.h"

namespace dos_scenario {

namespace {

using testing_machine::padded;

// The rows the console gives the lines: one a line, a long line wrapping.
std::vector<std::string> rowsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& l : lines) {
        size_t p = 0;
        do {
            rows.push_back(padded(l.substr(p, 80)));
            p += 80;
        } while (p < l.size());
    }
    return rows;
}

void expectExact(const dos_engine::Screen& screen, const ExactScreen& e) {
    SCOPED_TRACE(e.file + (e.shot < 0 ? " on the final screen" : " in snapshot " + std::to_string(e.shot)));
    ASSERT_TRUE(screen.valid());
    std::vector<std::string> lines = screens::lines(e.file);
    if (e.line >= 0) lines = {size_t(e.line) < lines.size() ? lines[size_t(e.line)] : "(no line)"};
    std::vector<std::string> rows = rowsOf(lines);
    int r = e.row;
    for (const std::string& row : rows) {
        EXPECT_EQ(screen.row(r), row) << "row " << r << "\n" << screen.dump();
        ++r;
    }
    if (e.rest)
        for (; r <= 25; ++r) EXPECT_EQ(screen.row(r), std::string(80, ' ')) << "row " << r;
}

std::string engineNames(const std::vector<dos_engine::Engine>& engines) {
    std::string names;
    for (dos_engine::Engine e : engines) names += std::string(names.empty() ? "" : " and ") + dos_engine::engineName(e);
    return names;
}

bool runsOn(const Scenario& sc, dos_engine::Engine e) {
    return sc.engines.empty() || std::find(sc.engines.begin(), sc.engines.end(), e) != sc.engines.end();
}

}  // namespace

void run(const Scenario& sc) {
    using dos_engine::Session;
    bool trx = sc.program == "TRX.EXE";
    if (!runsOn(sc, dos_engine::engine())) GTEST_SKIP() << "on " << engineNames(sc.engines) << " only";
    if (sc.needsEms && !dos_engine::hasEms()) GTEST_SKIP() << "no EMS driver on " << dos_engine::engineName();
    if (sc.needsXms && !dos_engine::hasXms())
        GTEST_SKIP() << "no XMS driver or upper memory on " << dos_engine::engineName();
    if (sc.mouse == Session::Mouse::engine && !dos_engine::hasOwnMouseDriver())
        GTEST_SKIP() << "no mouse driver of the engine's own";
    Session s;
    s.ems = sc.ems;
    s.xms = sc.xms;
    s.umb = sc.umb;
    s.mouse = sc.mouse;
    s.cycles = sc.cycles;
    std::unique_ptr<testing_machine::Machine> host;
    if (sc.host && trx) {
        host.reset(new testing_machine::Machine);
        std::string c = host->mount('C');
        host->setCurrent('C');
        // The host's child: a program that starts and ends, writing nothing,
        // as DOS's CHILD.EXE writes nothing on the screen.
        host->writeFile('C', "CHILD.EXE", "#!/bin/sh\n");
        chmod((c + "/CHILD.EXE").c_str(), 0755);
    } else if (sc.host) {
        host.reset(new cfgtr_test::CfgtrMachine);
    }
    if (host) host->config.mouse = sc.mouse == Session::Mouse::scripted || sc.mouse == Session::Mouse::engine;
    for (const auto& f : sc.files) {
        s.writeFile(f.first, f.second);
        if (host) host->writeFile('C', f.first, f.second);
    }
    if (sc.setUp) sc.setUp(s);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    testing_machine::Script noHost;
    Both both(s, host ? host->script : noHost);
    sc.input(both);

    dos_engine::Outcome r = s.run(sc.program, sc.line);
    if (!sc.mayFail) ASSERT_EQ(r.failure, "");
    if (sc.exitCode != anyExitCode) EXPECT_EQ(r.exitCode, sc.exitCode);
    for (const ExactScreen& e : sc.screens) {
        if (e.shot < 0) {
            expectExact(r.finalScreen, e);
        } else {
            ASSERT_LT(size_t(e.shot), r.snapshots.size());
            expectExact(r.snapshots[size_t(e.shot)], e);
        }
    }
    if (sc.tailsChecked)
        EXPECT_EQ(child_log::dosTails(s.readFile("CHILD.LOG")), sc.childTails) << s.readFile("CHILD.LOG");
    for (const std::string& name : sc.absent) EXPECT_FALSE(s.exists(name)) << name;
    if (sc.dosShows) sc.dosShows(s, r);

    if (!host) return;
    testing_machine::RunResult h = trx ? host->runTrx(sc.line) : host->runCfgtr(sc.line);
    ASSERT_TRUE(h.ok()) << h.failure;
    EXPECT_EQ(r.exitCode, h.exitCode);
    ASSERT_EQ(r.snapshots.size(), h.snapshots.size());
    ASSERT_EQ(h.probes.size(), h.snapshots.size());
    for (size_t i = 0; i < r.snapshots.size(); ++i) {
        SCOPED_TRACE("the host's snapshot " + std::to_string(i));
        dos_screens::expectHostsScreen(r.snapshots[i], h.snapshots[i], h.probes[i]);
    }
    {
        SCOPED_TRACE("the host's final screen");
        dos_screens::expectHostsScreen(r.finalScreen, h.finalScreen, 0);
    }
    if (sc.hostShows) sc.hostShows(h);
}

}  // namespace dos_scenario

// A row's runs are named after it, and a row of one engine after that
// engine as well, so that the engines' comparison knows it for one engine's
// own; a test of its own after itself.
void DosBuild::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info->value_param()) {
        const dos_scenario::Scenario& sc = GetParam();
        const char* suite = "DosBuild.";
        if (sc.engines.size() == 1 && sc.engines[0] == dos_engine::Engine::freedos) suite = "FreeDos.";
        if (sc.engines.size() == 1 && sc.engines[0] == dos_engine::Engine::dosboxX) suite = "DosBoxX.";
        dos_engine::scenario = suite + sc.name;
    } else {
        dos_engine::scenario = std::string(info->test_suite_name()) + "." + info->name();
    }
    std::string why = dos_engine::unavailable();
    if (!why.empty()) GTEST_SKIP() << "DOS engine unavailable: " << dos_engine::engineName() << ": " << why;
}
