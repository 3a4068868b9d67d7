// Directory search (4Eh/4Fh) of the simulated machine, with DOS names: 8.3,
// upper case, and a short alias for every host name that does not fit.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {

struct Listing {
    std::vector<std::pair<std::string, std::string>> entries;  // DOS name, host name
};

bool validChar(char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr || uint8_t(c) >= 128;
}

// The DOS form of a host name when it fits 8.3 (after upper-casing), else "".
std::string fit83(const std::string& name) {
    std::string u;
    for (char c : name) u += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    size_t dot = u.find('.');
    std::string base = dot == std::string::npos ? u : u.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : u.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return "";
    if (dot != std::string::npos && ext.empty()) return "";
    for (char c : base)
        if (!validChar(c)) return "";
    for (char c : ext)
        if (!validChar(c)) return "";
    return u;
}

std::string aliasStem(const std::string& name, std::string& ext) {
    std::string u;
    for (char c : name) u += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    size_t dot = u.rfind('.');
    std::string base = (dot == std::string::npos || dot == 0) ? u : u.substr(0, dot);
    std::string e = (dot == std::string::npos || dot == 0) ? "" : u.substr(dot + 1);
    std::string b;
    for (char c : base)
        if (validChar(c)) b += c;
    ext.clear();
    for (char c : e)
        if (validChar(c) && ext.size() < 3) ext += c;
    if (b.empty()) b = "_";
    return b;
}

}  // namespace

// Lists a host directory under DOS names. Names that fit 8.3 keep their
// upper-case form; the others get BASE~N.EXT, numbered in host-name order
// so that the same directory always gives the same aliases.
static Listing listDirectory(const std::string& dir) {
    Listing l;
    DIR* d = opendir(dir.c_str());
    if (!d) return l;
    std::vector<std::string> longNames;
    std::map<std::string, bool> taken;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string f = fit83(n);
        if (f.empty() || taken.count(f)) {
            longNames.push_back(n);
        } else {
            taken[f] = true;
            l.entries.push_back({f, n});
        }
    }
    closedir(d);
    std::sort(longNames.begin(), longNames.end());
    std::map<std::string, int> next;
    for (auto& n : longNames) {
        std::string ext;
        std::string stem = aliasStem(n, ext);
        for (int k = next[stem + "." + ext] + 1;; ++k) {
            std::string num = "~" + std::to_string(k);
            std::string b = stem.substr(0, 8 - num.size()) + num;
            std::string a = ext.empty() ? b : b + "." + ext;
            if (!taken.count(a)) {
                taken[a] = true;
                next[stem + "." + ext] = k;
                l.entries.push_back({a, n});
                break;
            }
        }
    }
    return l;
}

bool findHostEntry(const std::string& dir, const std::string& name, std::string& hostName) {
    std::string u;
    for (char c : name) u += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    Listing l = listDirectory(dir);
    for (auto& e : l.entries)
        if (e.first == u) {
            hostName = e.second;
            return true;
        }
    return false;
}

namespace {

// Splits a DOS name into the 11 characters of its FCB form, blank-padded.
void toFcb(const std::string& name, char out[11]) {
    std::memset(out, ' ', 11);
    size_t dot = name.find('.');
    std::string b = name.substr(0, dot);
    std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (size_t i = 0; i < b.size() && i < 8; ++i) out[i] = b[i];
    for (size_t i = 0; i < e.size() && i < 3; ++i) out[8 + i] = e[i];
}

// A search pattern's FCB form: "*" fills the rest of its field with "?".
void patternFcb(const std::string& pat, char out[11]) {
    std::memset(out, ' ', 11);
    size_t dot = pat.find('.');
    std::string b = pat.substr(0, dot);
    std::string e = dot == std::string::npos ? "" : pat.substr(dot + 1);
    auto fill = [](const std::string& s, char* f, int w) {
        for (int i = 0; i < w && i < int(s.size()); ++i) {
            if (s[size_t(i)] == '*') {
                for (int j = i; j < w; ++j) f[j] = '?';
                return;
            }
            f[i] = s[size_t(i)];
        }
    };
    fill(b, out, 8);
    fill(e, out + 8, 3);
}

bool matches(const char pat[11], const std::string& name) {
    char n[11];
    if (name == "." || name == "..") {
        std::memset(n, ' ', 11);
        std::memcpy(n, name.data(), name.size());
    } else {
        toFcb(name, n);
    }
    for (int i = 0; i < 11; ++i)
        if (pat[i] != '?' && pat[i] != n[i]) return false;
    return true;
}

struct Search {
    std::vector<SearchRecord> found;
    size_t next = 0;
};
std::map<uint32_t, Search> searches;
uint32_t nextSearchId = 1;

}  // namespace

uint8_t hostAttributes(const std::string& hostFile);  // dos_files.cpp

}  // namespace host

using namespace host;

int dosFindFirst(const char* path, uint8_t attrMask, SearchRecord& record) {
    std::string p = path;
    for (auto& c : p)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    char letter = char('A' + dosCurrentDrive());
    if (p.size() >= 2 && p[1] == ':') letter = p[0];
    char probe[64];
    if (dosCurrentDir(uint8_t(letter - 'A' + 1), probe) != 0) return 15;
    size_t cut = p.find_last_of("\\:");
    std::string dirPart = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
    if (mask.empty()) return 18;
    std::string hostDir = hostPath(dirPart.empty() ? std::string(1, letter) + ":" : dirPart);
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
    // The root of a drive has no "." and "..".
    bool atRoot = false;
    {
        std::string root = hostPath(std::string(1, letter) + ":\\");
        char a[4096], b[4096];
        if (realpath(root.c_str(), a) && realpath(hostDir.c_str(), b)) atRoot = std::strcmp(a, b) == 0;
    }
    char pat[11];
    patternFcb(mask, pat);
    Search s;
    auto add = [&](const std::string& dosName, const std::string& hostFile) {
        uint8_t a = hostAttributes(hostFile);
        // Hidden, system and directory entries need their bit in the mask.
        if ((a & (attrHidden | attrSystem | attrDirectory) & ~attrMask) != 0) return;
        if ((a & attrVolume) && !(attrMask & attrVolume)) return;
        SearchRecord r;
        std::memset(&r, 0, sizeof r);
        r.attr = a;
        struct stat fs;
        if (stat(hostFile.c_str(), &fs) == 0) {
            struct tm tmv;
            time_t t = fs.st_mtime;
            localtime_r(&t, &tmv);
            uint16_t dtime = uint16_t((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
            uint16_t ddate = uint16_t(((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
            r.time = uint32_t(dtime) | (uint32_t(ddate) << 16);
            r.size = S_ISDIR(fs.st_mode) ? 0 : int32_t(fs.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : fs.st_size);
        }
        r.name.assign(dosName.c_str());
        s.found.push_back(r);
    };
    if (!atRoot) {
        if (matches(pat, ".")) add(".", hostDir);
        if (matches(pat, "..")) add("..", hostDir + "/..");
    }
    Listing l = listDirectory(hostDir);
    for (auto& e : l.entries)
        if (matches(pat, e.first)) add(e.first, hostDir + "/" + e.second);
    if (s.found.empty()) return 18;
    uint32_t id = nextSearchId++;
    searches[id] = std::move(s);
    Search& live = searches[id];
    record = live.found[0];
    std::memcpy(record.reserved, &id, sizeof id);
    live.next = 1;
    return 0;
}

int dosFindNext(SearchRecord& record) {
    uint32_t id;
    std::memcpy(&id, record.reserved, sizeof id);
    auto it = searches.find(id);
    if (it == searches.end()) return 18;
    if (it->second.next >= it->second.found.size()) {
        searches.erase(it);
        return 18;
    }
    record = it->second.found[it->second.next++];
    std::memcpy(record.reserved, &id, sizeof id);
    return 0;
}
