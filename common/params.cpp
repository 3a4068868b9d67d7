#include "common/params.h"

#include "platform/runtime.h"

namespace {
// A control character or a space ends a word of the tail.
bool isBlank(char c) { return static_cast<uint8_t>(c) <= 32; }

// Finds word i of the tail: start offset and length; false when it is missing.
bool findWord(int i, const char* tail, int n, int& start, int& length) {
    int k = 0;
    int p = 0;
    for (;;) {
        while (p < n && isBlank(tail[p])) ++p;
        if (p >= n) return false;
        int s = p;
        while (p < n && !isBlank(tail[p])) ++p;
        if (++k == i) {
            start = s;
            length = p - s;
            return true;
        }
    }
}
}  // namespace

int paramCount() {
    char tail[127];
    int n = commandTail(tail, 126);
    int count = 0;
    int s, l;
    while (findWord(count + 1, tail, n, s, l)) ++count;
    return count;
}

void paramStr(int i, Text255& out) {
    char tail[127];
    int n = commandTail(tail, 126);
    int s, l;
    if (findWord(i, tail, n, s, l))
        out.assign(tail + s, l);
    else
        out.clear();
}

bool singleParamIs(const char* z) {
    if (paramCount() != 1) return false;
    Text255 p;
    paramStr(1, p);
    return p.equals(z);
}

bool isUsageRequest() {
    return singleParamIs("?") || singleParamIs("/?") || singleParamIs("/") || singleParamIs("/h") ||
           singleParamIs("/H");
}

bool isVersionRequest() { return singleParamIs("/ver") || singleParamIs("/VER"); }
