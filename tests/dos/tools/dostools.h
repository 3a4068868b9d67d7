// Small helpers of the DOS test programs.
#ifndef TARVELLO_TESTS_DOS_TOOLS_H
#define TARVELLO_TESTS_DOS_TOOLS_H

#include <stdint.h>

#include "platform/dos.h"

// Appends n bytes to the file name, creating it when it is missing.
inline void appendToFile(const char* name, const char* s, int n) {
    uint16_t h;
    if (dosOpen(name, openWrite, h) != 0 && dosCreate(name, 0, h) != 0) return;
    uint32_t pos;
    dosSeek(h, 0, seekEnd, pos);
    uint16_t done;
    dosWrite(h, s, uint16_t(n), done);
    dosClose(h);
}

// Decimal digits of v at out; returns how many.
inline int decimal(uint32_t v, char* out) {
    char d[10];
    int n = 0;
    do {
        d[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
    return n;
}

inline bool contains(const char* s, int n, const char* z) {
    int m = 0;
    while (z[m]) ++m;
    for (int i = 0; i + m <= n; ++i) {
        int k = 0;
        while (k < m && s[i + k] == z[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

#endif
