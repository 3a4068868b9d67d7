// The test children's logs, read once for every test: the host child's
// (tests/children/child.cpp, one run a line of tab-separated fields) and the
// DOS child's C:\CHILD.LOG (tests/dos/tools/child.cpp, one run a line
// ending in CR LF, its command tail in brackets first).
#ifndef TARVELLO_TESTS_SUPPORT_CHILD_LOG_H
#define TARVELLO_TESTS_SUPPORT_CHILD_LOG_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace child_log {

// One run of the host child as it recorded it.
struct ChildRun {
    std::string cwd, vectors, program, tail, swap;
    std::vector<std::string> args;
    bool complete = true;  // the line had the five fields before the arguments
};

// The host child's runs from its log file, in order; none when there is no
// log.
inline std::vector<ChildRun> hostRuns(const std::string& path) {
    std::vector<ChildRun> runs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        bool complete = f.size() >= 5;
        while (f.size() < 5) f.push_back("");
        ChildRun r{f[0], f[1], f[2], f[3], f[4], {}, complete};
        r.args.assign(f.begin() + 5, f.end());
        runs.push_back(r);
    }
    return runs;
}

// The tails of the host child's runs, in order.
inline std::vector<std::string> hostTails(const std::string& path) {
    std::vector<std::string> tails;
    for (const ChildRun& r : hostRuns(path)) tails.push_back(r.tail);
    return tails;
}

// The lines of the DOS child's log, its text as the test read it back:
// "[tail] free=N ...".
inline std::vector<std::string> dosLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < log.size()) {
        size_t e = log.find("\r\n", p);
        if (e == std::string::npos) e = log.size();
        lines.push_back(log.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

// The command tail of one of those lines.
inline std::string dosTail(const std::string& line) { return line.substr(1, line.find(']') - 1); }

// A field of one of those lines: the free EMS pages ("ems"), the free XMS
// kilobytes ("xms"), the largest free block ("free"), ...; "?" when the line
// has none.
inline std::string dosField(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "?";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// The tails of the DOS child's runs, in order.
inline std::vector<std::string> dosTails(const std::string& log) {
    std::vector<std::string> tails;
    for (const std::string& line : dosLines(log)) tails.push_back(dosTail(line));
    return tails;
}

}  // namespace child_log

#endif
