// The command tail of the segment prefix: at most 126 characters, as DOS
// keeps, counting the blank that the shell leaves before the first word; the
// whole line that the host gave is kept to say what was cut.
#include <cstring>
#include <string>

#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/runtime.h"

namespace host {

namespace {
char tail[127];
int tailLength = 0;
std::string fullTail;
}  // namespace

void resetCommandTail() {
    tailLength = 0;
    fullTail.clear();
}

void setCommandTail(const std::string& t) {
    fullTail = t;
    tailLength = int(t.size() > 126 ? 126 : t.size());
    std::memcpy(tail, t.data(), size_t(tailLength));
}

std::string tailCutNotice() {
    const size_t cut = 126;
    if (fullTail.size() <= cut) return "";
    const std::string lead = "Command line cut at 126 characters as on DOS";
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    if (!blank(fullTail[cut - 1]) && !blank(fullTail[cut])) {
        size_t start = cut;
        while (start > 0 && !blank(fullTail[start - 1])) --start;
        return lead + ", mid-word: \"" + fullTail.substr(start, cut - start) + "\" is read";
    }
    size_t first = cut;
    while (first < fullTail.size() && blank(fullTail[first])) ++first;
    if (first == fullTail.size()) return "";  // only blanks are dropped
    size_t end = first;
    while (end < fullTail.size() && !blank(fullTail[end])) ++end;
    return lead + ": from \"" + fullTail.substr(first, end - first) + "\" on nothing is read";
}

void setCommandTailFromArgs(int argc, char** argv) {
    // As COMMAND.COM passes it: the blank after the program's name, then the
    // words, so the cut falls on the same character as on DOS.
    std::string t;
    for (int i = 1; i < argc; ++i) {
        t += ' ';
        t += argv[i];
    }
    setCommandTail(t);
}

}  // namespace host

int commandTail(char* out, int max) {
    int n = host::tailLength < max ? host::tailLength : max;
    std::memcpy(out, host::tail, size_t(n));
    return n;
}
