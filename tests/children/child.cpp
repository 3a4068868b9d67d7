// The test child. Each run appends one line to the file named by
// TARVELLO_CHILD_LOG, fields separated by tabs:
//   working directory, vectors (system/program), the DOS program name, the
//   command tail, the swap file of the working directory ("SWAP.$$$", or
//   the name in TARVELLO_CHILD_SWAP) as "size/mode" or "none", then one
//   field per argument.
// TARVELLO_CHILD_DO holds comma-separated requests, done in order:
//   key=N       leave BIOS key word N in the keyboard buffer
//   keep=N      keep N paragraphs just above the program's block
//   cd=PATH     leave the DOS drive and directory PATH current
//   emsfree=H   free EMS handle H
//   emswrite=H  write 512 zero bytes over the first page of EMS handle H
//   xmsfree=H   free XMS handle H
//   xmswrite=H  write 512 zero bytes over the start of XMS handle H's block
//   truncate=N  cut the swap file to N bytes
//   flip=N      invert byte N of the swap file
//   rewrite=N   write N bytes of 0 over the start of the swap file
//   delete      delete the swap file
//   replace=T   delete the swap file and write the text T under its name
//   killparent  kill the program that started it (SIGKILL), then go on
//   touch=NAME  create the file NAME
//   await=NAME  wait until the file NAME is there (at most 20 seconds)
//   exit=N      end with exit code N
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void request(const std::string& line) {
    std::ofstream out(env("TARVELLO_MACHINE_REQUESTS"), std::ios::app);
    out << line << "\n";
}
}  // namespace

int main(int argc, char** argv) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    struct stat st;
    std::string swap = "none";
    const std::string swapFile = env("TARVELLO_CHILD_SWAP").empty() ? "SWAP.$$$" : env("TARVELLO_CHILD_SWAP");
    if (stat(swapFile.c_str(), &st) == 0) {
        char s[64];
        std::snprintf(s, sizeof s, "%lld/%o", static_cast<long long>(st.st_size), unsigned(st.st_mode & 0777));
        swap = s;
    }
    std::string line = std::string(cwd) + "\t" + env("TARVELLO_MACHINE_VECTORS") + "\t" +
                       env("TARVELLO_MACHINE_PROGRAM") + "\t" + env("TARVELLO_MACHINE_TAIL") + "\t" + swap;
    for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
    if (!env("TARVELLO_CHILD_LOG").empty()) {
        std::ofstream log(env("TARVELLO_CHILD_LOG"), std::ios::app);
        log << line << "\n";
    }

    int code = 0;
    std::istringstream todo(env("TARVELLO_CHILD_DO"));
    for (std::string item; std::getline(todo, item, ',');) {
        size_t eq = item.find('=');
        std::string what = item.substr(0, eq);
        std::string text = eq == std::string::npos ? "" : item.substr(eq + 1);
        long value = std::strtol(text.c_str(), nullptr, 10);
        if (what == "key") {
            request("key " + std::to_string(value));
        } else if (what == "keep") {
            request("keep " + std::to_string(value));
        } else if (what == "cd" || what == "emsfree" || what == "emswrite" || what == "xmsfree" || what == "xmswrite") {
            request(what + " " + text);
        } else if (what == "truncate") {
            if (truncate(swapFile.c_str(), value) != 0) return 90;
        } else if (what == "rewrite") {
            int fd = open(swapFile.c_str(), O_WRONLY);
            std::string zeros(size_t(value), '\0');
            if (fd < 0 || write(fd, zeros.data(), zeros.size()) != ssize_t(zeros.size())) return 93;
            close(fd);
        } else if (what == "delete") {
            if (unlink(swapFile.c_str()) != 0) return 94;
        } else if (what == "replace") {
            if (unlink(swapFile.c_str()) != 0) return 96;
            std::ofstream(swapFile) << text;
        } else if (what == "killparent") {
            kill(getppid(), SIGKILL);
        } else if (what == "touch") {
            std::ofstream(text) << "x";
        } else if (what == "await") {
            for (int i = 0; i < 2000 && stat(text.c_str(), &st) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stat(text.c_str(), &st) != 0) return 95;
        } else if (what == "flip") {
            int fd = open(swapFile.c_str(), O_RDWR);
            unsigned char b;
            if (fd < 0 || pread(fd, &b, 1, value) != 1) return 91;
            b = static_cast<unsigned char>(~b);
            if (pwrite(fd, &b, 1, value) != 1) return 92;
            close(fd);
        } else if (what == "exit") {
            code = int(value);
        }
    }
    return code;
}
