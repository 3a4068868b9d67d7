// The floor of the side-by-side benchmark: what any file picker must do at
// the least before its first frame, with as many threads as TRX uses. It
// reads the directory with getdents64 into 256 KB buffers that it keeps
// (every name stays where the kernel put it: no copy of a name), takes one
// stat of each entry (on `threads` threads, by chunks of entries, as TRX
// takes them ahead), sorts the names with one qsort, draws one 80 x 25 frame
// of the first names and waits until it is ended. C library calls only, so
// that nothing else is loaded.
//
//   compare_floor [dir] [threads]   (default ".", 1)
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const long chunk = 512;
const size_t bufferBytes = 256 * 1024;

// The head of a record as getdents64 writes it; the name follows.
struct LinuxDirent64 {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

struct Scan {
    int fd;
    const char** names;
    long count;
    long next;  // the next chunk to take, under lock
    pthread_mutex_t lock;
    long long bytes;  // under lock
    long found;       // under lock
};

void* stats(void* arg) {
    Scan* s = static_cast<Scan*>(arg);
    for (;;) {
        pthread_mutex_lock(&s->lock);
        long from = s->next;
        s->next += chunk;
        pthread_mutex_unlock(&s->lock);
        if (from >= s->count) return nullptr;
        long to = from + chunk < s->count ? from + chunk : s->count;
        long long bytes = 0;
        long found = 0;
        for (long i = from; i < to; ++i) {
            struct stat st;
            if (fstatat(s->fd, s->names[i], &st, 0) == 0) {
                bytes += st.st_size;
                ++found;
            }
        }
        pthread_mutex_lock(&s->lock);
        s->bytes += bytes;
        s->found += found;
        pthread_mutex_unlock(&s->lock);
    }
}

int byName(const void* a, const void* b) { return strcmp(*(const char* const*)a, *(const char* const*)b); }

}  // namespace

int main(int argc, char** argv) {
    int fd = open(argc > 1 ? argv[1] : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int threads = argc > 2 ? atoi(argv[2]) : 1;
    if (fd < 0) return 1;
    if (threads < 1) threads = 1;
    if (threads > 16) threads = 16;
    Scan s = {fd, nullptr, 0, 0, PTHREAD_MUTEX_INITIALIZER, 0, 0};
    long room = 0;
    for (;;) {
        char* buffer = static_cast<char*>(malloc(bufferBytes));
        if (!buffer) return 1;
        long n = syscall(SYS_getdents64, fd, buffer, bufferBytes);
        if (n < 0) return 1;
        if (n == 0) {
            free(buffer);
            break;
        }
        for (long at = 0; at < n;) {
            LinuxDirent64* e = reinterpret_cast<LinuxDirent64*>(buffer + at);
            at += e->reclen;
            if (s.count == room) {
                room = room ? room * 2 : 4096;
                s.names = static_cast<const char**>(realloc(s.names, size_t(room) * sizeof *s.names));
                if (!s.names) return 1;
            }
            s.names[s.count++] = e->name;
        }
    }
    pthread_t helpers[16];
    int started = 0;
    for (; started < threads - 1; ++started)
        if (pthread_create(&helpers[started], nullptr, stats, &s) != 0) break;
    stats(&s);
    for (int k = 0; k < started; ++k) pthread_join(helpers[k], nullptr);
    qsort(s.names, size_t(s.count), sizeof *s.names, byName);
    char frame[25 * 96 + 16];
    size_t n = 0;
    n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[H\x1b[2J");
    for (int r = 1; r <= 25 && r <= s.count; ++r)
        n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[%d;1H%-40.40s%-20ld%-19lld", r, s.names[r - 1],
                              s.found, s.bytes);
    if (write(1, frame, n) < 0) return 1;
    pause();
    return 0;
}
