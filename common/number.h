// Decimal numbers as text, for the core and the platforms alike: defined in
// the header so that either links it without the other, and never inlined, so
// that a program holds it once.
#ifndef TARVELLO_COMMON_NUMBER_H
#define TARVELLO_COMMON_NUMBER_H

#include <stdint.h>

#include "common/text.h"

typedef Text<11> NumberText;

// n in decimal, "-" in front when negative; no padding.
__attribute__((noinline)) inline void formatNumber(int32_t n, NumberText& out) {
    // Digits of the magnitude, taken as unsigned so that -2147483648 has one.
    uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + m % 10);
        m /= 10;
    } while (m != 0);
    out.clear();
    if (n < 0) out.append('-');
    while (count > 0) out.append(digits[--count]);
}

#endif
