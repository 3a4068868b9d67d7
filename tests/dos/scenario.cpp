#include "tests/dos/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

void expectExact(const dosbox::Screen& screen, const ExactScreen& e) {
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

std::vector<std::string> childTails(const dosbox::Session& s) {
    std::vector<std::string> tails;
    std::string log = s.readFile("CHILD.LOG");
    size_t p = 0;
    while (p < log.size()) {
        size_t e = log.find("\r\n", p);
        if (e == std::string::npos) e = log.size();
        std::string line = log.substr(p, e - p);
        tails.push_back(line.substr(1, line.find(']') - 1));
        p = e + 2;
    }
    return tails;
}

}  // namespace

void run(const Scenario& sc) {
    using dosbox::Session;
    bool trx = sc.program == "TRX.EXE";
    if (sc.mouse == Session::Mouse::engine && !dosbox::hasOwnMouseDriver())
        GTEST_SKIP() << "no mouse driver of the engine's own";
    Session s;
    s.ems = sc.ems;
    s.xms = sc.xms;
    s.umb = sc.umb;
    s.mouse = sc.mouse;
    s.cycles = sc.cycles;
    std::unique_ptr<testing_machine::Machine> host;
    if (trx) {
        host.reset(new testing_machine::Machine);
        std::string c = host->mount('C');
        host->setCurrent('C');
        // The host's child: a program that starts and ends, writing nothing,
        // as DOS's CHILD.EXE writes nothing on the screen.
        host->writeFile('C', "CHILD.EXE", "#!/bin/sh\n");
        chmod((c + "/CHILD.EXE").c_str(), 0755);
    } else {
        host.reset(new cfgtr_test::CfgtrMachine);
    }
    host->config.mouse = sc.mouse == Session::Mouse::scripted || sc.mouse == Session::Mouse::engine;
    for (const auto& f : sc.files) {
        s.writeFile(f.first, f.second);
        host->writeFile('C', f.first, f.second);
    }
    Both both(s, host->script);
    sc.input(both);

    dosbox::Outcome r = s.run(sc.program, sc.line);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, sc.exitCode);
    for (const ExactScreen& e : sc.screens) {
        if (e.shot < 0) {
            expectExact(r.finalScreen, e);
        } else {
            ASSERT_LT(size_t(e.shot), r.snapshots.size());
            expectExact(r.snapshots[size_t(e.shot)], e);
        }
    }
    EXPECT_EQ(childTails(s), sc.childTails) << s.readFile("CHILD.LOG");
    for (const std::string& name : sc.absent) EXPECT_FALSE(s.exists(name)) << name;

    if (!sc.host) return;
    testing_machine::RunResult h = trx ? host->runTrx(sc.line) : host->runCfgtr(sc.line);
    ASSERT_TRUE(h.ok()) << h.failure;
    EXPECT_EQ(r.exitCode, h.exitCode);
    ASSERT_EQ(r.snapshots.size(), h.snapshots.size());
    ASSERT_EQ(h.probes.size(), h.snapshots.size());
    for (size_t i = 0; i < r.snapshots.size(); ++i) {
        SCOPED_TRACE("the host's snapshot " + std::to_string(i));
        expectHostsScreen(r.snapshots[i], h.snapshots[i], h.probes[i]);
    }
    {
        SCOPED_TRACE("the host's final screen");
        expectHostsScreen(r.finalScreen, h.finalScreen, 0);
    }
    if (sc.hostShows) sc.hostShows(h);
}

}  // namespace dos_scenario
