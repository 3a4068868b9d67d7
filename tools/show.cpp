// The demo's command: shows the file it is given, the way TYPE would, with a
// short header (its name in bold, and otherwise the colours it was given);
// files that are not text are shown as a hex dump.
//
// The menu passes the file as DOS names it: "C:\DIR\NAME.EXT", or the bare
// name. The simulated machine's C: is the host root, and DOS names carry no
// case, so each part of the path is matched without regard to case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The host file for a DOS path; empty when there is none.
std::string hostFile(std::string dos) {
    for (char& c : dos)
        if (c == '\\') c = '/';
    std::string path;
    if (dos.size() >= 2 && dos[1] == ':') {
        dos.erase(0, 2);
        if (dos.empty() || dos[0] != '/') dos = "/" + dos;
    }
    if (!dos.empty() && dos[0] == '/')
        path = "/";
    else
        path = ".";
    size_t at = 0;
    while (at <= dos.size()) {
        size_t end = dos.find('/', at);
        if (end == std::string::npos) end = dos.size();
        std::string part = dos.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        std::string next = path == "/" ? "/" + part : path + "/" + part;
        struct stat st;
        if (part != ".." && ::stat(next.c_str(), &st) != 0) {
            DIR* d = ::opendir(path.c_str());
            if (!d) return "";
            std::string found;
            while (dirent* e = ::readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0) found = e->d_name;
            ::closedir(d);
            if (found.empty()) return "";
            next = path == "/" ? "/" + found : path + "/" + found;
        }
        path = next;
    }
    return path;
}

bool looksLikeText(const std::vector<unsigned char>& data) {
    for (unsigned char c : data)
        if (c < 32 && c != '\r' && c != '\n' && c != '\t' && c != 26) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("SHOW shows a file: SHOW name\n");
        return 1;
    }
    std::string name = argv[argc - 1];
    std::string path = hostFile(name);
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        std::printf("SHOW: cannot open %s\n", name.c_str());
        return 2;
    }
    std::vector<unsigned char> data;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() < 65536) data.insert(data.end(), buf, buf + n);
    std::fclose(f);

    std::printf("\x1b[1m%s\x1b[22m, %zu bytes%s\n\n", name.c_str(), data.size(),
                argc > 2 ? " (more parameters given)" : "");
    const int maxLines = 18;
    int lines = 0;
    if (looksLikeText(data)) {
        std::string line;
        for (unsigned char c : data) {
            if (c == 26) break;  // Ctrl-Z ends a DOS text file
            if (c == '\r') continue;
            if (c == '\n') {
                if (lines < maxLines) std::printf("%s\n", line.c_str());
                ++lines;
                line.clear();
            } else {
                line += char(c);
            }
        }
        if (!line.empty()) {
            if (lines < maxLines) std::printf("%s\n", line.c_str());
            ++lines;
        }
        if (lines > maxLines) std::printf("... %d more lines\n", lines - maxLines);
    } else {
        for (size_t at = 0; at < data.size() && lines < maxLines; at += 16, ++lines) {
            std::printf("%04zX ", at);
            for (size_t k = 0; k < 16; ++k) {
                if (at + k < data.size())
                    std::printf(" %02X", data[at + k]);
                else
                    std::printf("   ");
            }
            std::printf("  ");
            for (size_t k = 0; k < 16 && at + k < data.size(); ++k) {
                unsigned char c = data[at + k];
                std::putchar(c >= 32 && c < 127 ? c : '.');
            }
            std::printf("\n");
        }
    }
    std::printf("\n(Press a key to go back to the menu.)\n");
    return 0;
}
