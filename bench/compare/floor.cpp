// The floor of the side-by-side benchmark: what any file picker must do at
// the least before its first frame. It reads the directory, takes one stat
// of each entry, draws one 80 x 25 frame of names and waits until it is
// ended. Plain C library calls only, so that nothing else is loaded.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    DIR* d = opendir(argc > 1 ? argv[1] : ".");
    if (!d) return 1;
    int fd = dirfd(d);
    long count = 0;
    long long bytes = 0;
    char shown[25][64];
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) == 0) {
            if (count < 25) snprintf(shown[count], sizeof shown[count], "%s", e->d_name);
            ++count;
            bytes += st.st_size;
        }
    }
    closedir(d);
    char frame[25 * 96 + 16];
    size_t n = 0;
    n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[H\x1b[2J");
    for (int r = 1; r <= 25 && r <= count; ++r)
        n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[%d;1H%-40.40s%-20ld%-19lld", r, shown[r - 1], count,
                              bytes);
    if (write(1, frame, n) < 0) return 1;
    pause();
    return 0;
}
