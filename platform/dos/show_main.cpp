// SHOW.EXE, the demo's command on DOS: shows the file it is given, the way
// TYPE would, with a short header; files that are not text are shown as a
// hex dump. The twin of the host build's demo program, written to standard
// output through DOS, so it appears in the colours the screen has.
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

const int maxLines = 18;
uint8_t buffer[512];
char pending[256];
int pendingCount = 0;

void flush() {
    uint16_t done;
    if (pendingCount) dosWrite(1, pending, uint16_t(pendingCount), done);
    pendingCount = 0;
}

void put(char c) {
    if (pendingCount == int(sizeof pending)) flush();
    pending[pendingCount++] = c;
}

void putZ(const char* z) {
    while (*z) put(*z++);
}

void putDecimal(uint32_t v) {
    char d[10];
    int n = 0;
    do {
        d[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) put(d[--n]);
}

void putHex(uint32_t v, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) put("0123456789ABCDEF"[(v >> shift) & 15]);
}

[[noreturn]] void end(uint8_t code) {
    flush();
    terminateNow(code);
}

// Reads the next piece of the file; 0 at its end.
int readSome(uint16_t handle) {
    uint16_t done = 0;
    if (dosRead(handle, buffer, sizeof buffer, done) != 0) return 0;
    return done;
}

}  // namespace

extern "C" [[noreturn]] void dosProgramStart() {
    char tail[127];
    int n = commandTail(tail, 126);
    // The file is the last word of the tail; words before it are parameters.
    int last = n;
    while (last > 0 && uint8_t(tail[last - 1]) <= ' ') --last;
    int first = last;
    while (first > 0 && uint8_t(tail[first - 1]) > ' ') --first;
    bool moreParameters = false;
    for (int i = 0; i < first; ++i)
        if (uint8_t(tail[i]) > ' ') moreParameters = true;
    if (first == last) {
        putZ("Shows one file: give its name\r\n");
        end(1);
    }
    char name[128];
    int k = 0;
    for (int i = first; i < last; ++i) name[k++] = tail[i];
    name[k] = 0;

    uint16_t handle;
    if (dosOpen(name, openRead, handle) != 0) {
        putZ("SHOW: cannot open ");
        putZ(name);
        putZ("\r\n");
        end(2);
    }
    uint32_t size = 0, at = 0;
    dosSeek(handle, 0, seekEnd, size);
    // Text or not, by the first 64 KB as on the host.
    bool text = true;
    dosSeek(handle, 0, seekStart, at);
    for (uint32_t seen = 0; text && seen < 65536;) {
        int got = readSome(handle);
        if (got == 0) break;
        for (int i = 0; i < got; ++i) {
            uint8_t c = buffer[i];
            if (c < 32 && c != 13 && c != 10 && c != 9 && c != 26) text = false;
        }
        seen += uint32_t(got);
    }
    dosSeek(handle, 0, seekStart, at);

    putZ(name);
    putZ(", ");
    putDecimal(size);
    putZ(" bytes");
    if (moreParameters) putZ(" (more parameters given)");
    putZ("\r\n\r\n");
    int lines = 0;
    if (text) {
        bool partial = false, ended = false;
        while (!ended) {
            int got = readSome(handle);
            if (got == 0) break;
            for (int i = 0; i < got; ++i) {
                char c = char(buffer[i]);
                if (c == 26) {  // Ctrl-Z ends a DOS text file
                    ended = true;
                    break;
                }
                if (c == 13) continue;
                if (c == 10) {
                    if (lines < maxLines) putZ("\r\n");
                    ++lines;
                    partial = false;
                } else {
                    if (lines < maxLines) put(c);
                    partial = true;
                }
            }
        }
        if (partial) {
            if (lines < maxLines) putZ("\r\n");
            ++lines;
        }
        if (lines > maxLines) {
            putZ("... ");
            putDecimal(uint32_t(lines - maxLines));
            putZ(" more lines\r\n");
        }
    } else {
        uint32_t offset = 0;
        while (lines < maxLines) {
            uint16_t got = 0;
            if (dosRead(handle, buffer, 16, got) != 0 || got == 0) break;
            putHex(offset, 4);
            put(' ');
            for (int i = 0; i < 16; ++i) {
                if (i < got) {
                    put(' ');
                    putHex(buffer[i], 2);
                } else {
                    putZ("   ");
                }
            }
            putZ("  ");
            for (int i = 0; i < got; ++i) put(buffer[i] >= 32 && buffer[i] < 127 ? char(buffer[i]) : '.');
            putZ("\r\n");
            offset += got;
            ++lines;
        }
    }
    dosClose(handle);
    putZ("\r\n(Press a key to go back to the menu.)\r\n");
    end(0);
}
