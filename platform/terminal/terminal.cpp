// A plain front end: line output to standard output, keys from standard input.
#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host/machine.h"

namespace terminal {

namespace {

class PlainFrontend : public host::Frontend {
public:
    void pump() override {
        unsigned char c;
        pollfd p{0, POLLIN, 0};
        while (host::keysWaiting() < 15 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) &&
               ::read(0, &c, 1) == 1)
            host::pushKey(c == '\n' ? 13 : c);
    }
    void idle() override {
        pollfd p{0, POLLIN, 0};
        ::poll(&p, 1, 10);
        pump();
    }
    uint32_t nowMs() override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        tm t;
        time_t s = tv.tv_sec;
        localtime_r(&s, &t);
        return uint32_t(((t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec) * 1000 + tv.tv_usec / 1000);
    }
    void delay(uint16_t ms) override { usleep(useconds_t(ms) * 1000); }
    void lineText(const char* s, int n, uint8_t) override {
        for (int i = 0; i < n; ++i)
            if (s[i] != '\r') std::fputc(s[i], stdout);
        std::fflush(stdout);
    }
    [[noreturn]] void programEnd(int code) override {
        std::fflush(stdout);
        std::exit(code);
    }
};

PlainFrontend plain;

}  // namespace

void start(int argc, char** argv) {
    host::reset();
    host::setFrontend(&plain);
    host::setCommandTailFromArgs(argc, argv);
}

}  // namespace terminal
