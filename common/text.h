// Bounded text: a length byte followed by at most Cap characters, the string
// form every value of both programs has. Assignment and concatenation cut after
// the last character that fits. Positions count from 1.
//
// The record has no constructor so that program-wide texts are zero-filled data
// (an empty text) and need no start-up code.
#ifndef TARVELLO_COMMON_TEXT_H
#define TARVELLO_COMMON_TEXT_H

#include <stddef.h>
#include <stdint.h>

template <int Cap>
struct Text {
    static_assert(Cap >= 1 && Cap <= 255, "a text holds 1 to 255 characters");
    enum { capacity = Cap };

    uint8_t len;
    char ch[Cap];

    int length() const { return len; }
    bool empty() const { return len == 0; }

    // Character at 1-based position i; 0 outside the text.
    char at(int i) const { return (i >= 1 && i <= len) ? ch[i - 1] : 0; }

    void clear() { len = 0; }

    void assign(const char* s, int n) {
        if (n < 0) n = 0;
        if (n > Cap) n = Cap;
        // Source and destination may overlap when a text is set from a part of itself.
        if (s >= ch) {
            for (int i = 0; i < n; ++i) ch[i] = s[i];
        } else {
            for (int i = n - 1; i >= 0; --i) ch[i] = s[i];
        }
        len = static_cast<uint8_t>(n);
    }
    void assign(const char* z) { assign(z, zlen(z)); }
    template <int C2>
    void assign(const Text<C2>& t) {
        assign(t.ch, t.len);
    }

    void append(char c) {
        if (len < Cap) ch[len++] = c;
    }
    void append(const char* s, int n) {
        for (int i = 0; i < n && len < Cap; ++i) ch[len++] = s[i];
    }
    void append(const char* z) { append(z, zlen(z)); }
    template <int C2>
    void append(const Text<C2>& t) {
        append(t.ch, t.len);
    }

    // Characters from 1-based position from to the end (empty past the end).
    template <int C2>
    void assignRest(const Text<C2>& t, int from) {
        if (from < 1) from = 1;
        if (from > t.len) {
            len = 0;
            return;
        }
        assign(t.ch + from - 1, t.len - from + 1);
    }

    // Cuts the text to at most n characters.
    void cut(int n) {
        if (n < 0) n = 0;
        if (n < len) len = static_cast<uint8_t>(n);
    }

    bool equals(const char* z) const {
        int n = zlen(z);
        if (n != len) return false;
        for (int i = 0; i < n; ++i)
            if (ch[i] != z[i]) return false;
        return true;
    }
    template <int C2>
    bool equals(const Text<C2>& t) const {
        if (t.len != len) return false;
        for (int i = 0; i < len; ++i)
            if (ch[i] != t.ch[i]) return false;
        return true;
    }

    // 1-based position of the first c, 0 when there is none.
    int find(char c) const {
        for (int i = 0; i < len; ++i)
            if (ch[i] == c) return i + 1;
        return 0;
    }
    // 1-based position of the last c, 0 when there is none.
    int findLast(char c) const {
        for (int i = len; i > 0; --i)
            if (ch[i - 1] == c) return i;
        return 0;
    }

    void replace(char from, char to) {
        for (int i = 0; i < len; ++i)
            if (ch[i] == from) ch[i] = to;
    }

    // Writes the text followed by a zero byte into out (room for n bytes).
    void toZ(char* out, int n) const {
        int m = len < n - 1 ? len : n - 1;
        for (int i = 0; i < m; ++i) out[i] = ch[i];
        out[m] = 0;
    }

    static int zlen(const char* z) {
        int n = 0;
        while (z[n]) ++n;
        return n;
    }
};

typedef Text<255> Text255;

// Letters a to z to upper case; every other character stays.
inline char upCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

#endif
