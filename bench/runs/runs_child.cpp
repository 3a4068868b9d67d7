// The trivial child of runs_bench: appends its first argument and a line
// end to the file named by RUNS_LOG, and ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* log = std::getenv("RUNS_LOG");
    if (!log || argc < 2) return 1;
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) return 1;
    size_t n = std::strlen(argv[1]);
    char line[256];
    if (n > sizeof line - 1) n = sizeof line - 1;
    std::memcpy(line, argv[1], n);
    line[n] = '\n';
    bool ok = write(fd, line, n + 1) == ssize_t(n + 1);
    close(fd);
    return ok ? 0 : 1;
}
