// A small fixture for the launching tests: drive C: with a few files and the
// test child on drive D:, a program that starts TRX's services and runs one
// launching action, and the child's record of its runs.
#ifndef TARVELLO_TESTS_SUPPORT_LAUNCH_FIXTURE_H
#define TARVELLO_TESTS_SUPPORT_LAUNCH_FIXTURE_H

#include <stdlib.h>

#include <cstdio>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "launch/run.h"
#include "launch/swap.h"
#include "menu/file_scan.h"
#include "menu/mouse_actions.h"
#include "menu/startup.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/settings.h"
#include "tests/support/child_log.h"
#include "tests/machine/test_machine.h"

namespace launch_fixture {

using namespace testing_machine;

using child_log::ChildRun;

// What the program function does, set before Machine::run (the run forks).
struct Plan {
    std::string command = "D:\\CHILD.EXE";
    std::string paramsBefore, paramsAfter;
    std::string prefix = "C:\\DOCS\\";  // fileSpecs[1] after the scan
    bool includePath = true;
    bool pauseAfterRun = false;
    int files = 9;  // FILE1.TXT to FILE9.TXT
    std::vector<int> marked;
    std::function<void()> action;  // runs after the start-up steps
};
inline Plan plan;
inline std::string notesFile;

// Appends a line to the notes that the test reads after the run.
inline void note(const std::string& line) {
    std::ofstream out(notesFile, std::ios::app);
    out << line << "\n";
}

// TRX's own start-up steps as far as launching needs them, the settings and
// the list of the plan, then the planned action and the normal end.
inline void launchProgram() {
    startServices();
    setDefaults();
    reserveMenu();
    settings.command.assign(plan.command.c_str());
    settings.paramsBefore.assign(plan.paramsBefore.c_str());
    settings.paramsAfter.assign(plan.paramsAfter.c_str());
    settings.includePath = plan.includePath;
    settings.pauseAfterRun = plan.pauseAfterRun;
    settings.fileSpecCount = 1;
    settings.fileSpecs[1].assign(plan.prefix.c_str());
    fileList.fileCount = int16_t(plan.files);
    for (int i = 1; i <= plan.files; ++i) {
        std::string name = "FILE" + std::to_string(i) + ".TXT";
        entryRecord(i).name.assign(name.c_str());
        entryFlags(i).specIndex = 1;
        entryFlags(i).marked = 0;
    }
    for (int i : plan.marked) entryFlags(i).marked = 1;
    if (plan.action) plan.action();
    haltProgram(0);
}

struct LaunchMachine {
    Machine m;
    std::string c, log, actions;

    LaunchMachine() {
        c = m.mount('C');
        m.setCurrent('C');
        m.mountAt('D', TARVELLO_CHILD_DIR);
        log = c + "/../child.log";
        notesFile = c + "/../notes.txt";
        std::remove(notesFile.c_str());
        plan = Plan();
        // The child's log and requests; a test adds its own steps with
        // m.config.alsoSetUp.
        m.config.setUp = [this] {
            setenv("TARVELLO_CHILD_LOG", log.c_str(), 1);
            setenv("TARVELLO_CHILD_DO", actions.c_str(), 1);
        };
    }

    // The check for a key left over after each run is a poll of its own: the
    // script ends with a wait that answers those polls.
    RunResult run(ProgramMain program = launchProgram) {
        m.script.wait(1000);
        return m.run(program, "");
    }

    std::vector<ChildRun> childRuns() const { return child_log::hostRuns(log); }

    std::vector<std::string> notes() const {
        std::ifstream in(notesFile);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

}  // namespace launch_fixture

#endif
