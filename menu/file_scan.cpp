#include "menu/file_scan.h"

#include "common/mouse_state.h"
#include "common/number.h"
#include "launch/swap.h"
#include "platform/console.h"
#include "settings/settings.h"

int32_t filesFound;

namespace {
// Search for drive:dir+name+ext with mask 10h: does it name a directory?
bool namesDirectory(char letter, const Text255& dir, const Text255& name, const Text255& ext) {
    Text255 p;
    p.clear();
    p.append(letter);
    p.append(':');
    p.append(dir);
    p.append(name);
    p.append(ext);
    char z[80];
    p.toZ(z, sizeof z);
    SearchRecord r;
    return dosFindFirst(z, attrDirectory, r) == 0 && (r.attr & attrDirectory) != 0;
}

bool hasWildcard(const Text255& t) { return t.find('*') != 0 || t.find('?') != 0; }
}  // namespace

void resolveFileSpec(const Text255& spec, Text255& dirPrefix, Text255& nameMask) {
    // DOS takes "/" as a path separator as well: it is made "\", so that the
    // prefix the child gets is a DOS path too.
    Text255 s;
    s.assign(spec);
    for (int i = 0; i < s.len; ++i) s.ch[i] = s.ch[i] == '/' ? '\\' : upCase(s.ch[i]);

    // Directory part up to the last "\" or ":"; the rest splits at its first ".".
    int cut = s.findLast('\\');
    int colon = s.findLast(':');
    if (colon > cut) cut = colon;
    Text255 dir, rest, name, ext;
    dir.assign(s.ch, cut);
    dir.cut(67);
    rest.assignRest(s, cut + 1);
    int dot = rest.find('.');
    if (dot == 0) {
        name.assign(rest);
        ext.clear();
    } else {
        name.assign(rest.ch, dot - 1);
        ext.assignRest(rest, dot);
    }
    name.cut(8);
    ext.cut(4);

    int drive;
    if (!dir.empty() && dir.at(2) == ':') {
        drive = static_cast<uint8_t>(dir.at(1)) - 64;
        Text255 d;
        d.assignRest(dir, dir.find(':') + 1);
        dir.assign(d);
    } else {
        drive = dosCurrentDrive() + 1;
    }

    if (dir.empty()) {
        char cwd[64];
        if (dosCurrentDir(static_cast<uint8_t>(drive), cwd) != 0) cwd[0] = 0;
        dir.assign("\\");
        if (cwd[0]) {
            dir.append(cwd);
            dir.append('\\');
        }
    }

    if (ext.equals("..")) {
        if (dir.at(dir.len) != '\\') dir.append('\\');
        dir.append("..\\");
        name.assign("*");
        ext.assign(".*");
    }

    // A name or extension with "*" or "?" names files, never a directory:
    // the search would find the first matching directory and the prefix
    // would take the wildcard.
    char letter = static_cast<char>(drive + 64);
    if (!name.equals("*") && !ext.equals(".*") && !hasWildcard(name) && !hasWildcard(ext) &&
        namesDirectory(letter, dir, name, ext)) {
        dir.append(name);
        dir.append(ext);
        dir.append('\\');
        name.assign("*");
        ext.assign(".*");
    }

    if (name.empty()) name.assign("*");
    if (ext.empty()) ext.assign(".*");

    dirPrefix.clear();
    dirPrefix.append(letter);
    dirPrefix.append(':');
    dirPrefix.append(dir);
    nameMask.assign(name);
    nameMask.append(ext);
}

void scanFileSpec(const Text255& pattern, int k) {
    char z[80];
    Text255 p;
    p.assign(pattern);
    p.cut(79);
    p.toZ(z, sizeof z);
    // No swap file is ever offered, this program's or another instance's,
    // live or left over: a run on a live one would destroy the memory image
    // of its menu.
    Text255 dir;
    int cut = p.findLast('\\');
    if (p.findLast(':') > cut) cut = p.findLast(':');
    dir.assign(p.ch, cut);
    SearchRecord found;
    int result = dosFindFirst(z, attrAny, found);
    while (result == 0) {
        // The list holds 500 entries; the search still runs to its end.
        bool swapFile = carriesOwnerRecord(dir, found);
        if (!swapFile && filesFound < INT32_MAX) ++filesFound;
        if (!swapFile && fileList.fileCount < maxEntries) {
            ++fileList.fileCount;
            entryRecord(fileList.fileCount) = found;
            entryFlags(fileList.fileCount).marked = 0;
            entryFlags(fileList.fileCount).specIndex = static_cast<uint8_t>(k);
        }
        result = dosFindNext(found);
    }
}

void buildFileList() {
    filesFound = 0;
    if (settings.fileSpecCount == 0) {
        settings.fileSpecCount = 1;
        settings.fileSpecs[1].assign("*.*");
    }
    for (int k = 1; k <= settings.fileSpecCount && k <= maxFileSpecs; ++k) {
        Text255 prefix, mask;
        resolveFileSpec(settings.fileSpecs[k], prefix, mask);
        settings.fileSpecs[k].assign(prefix);
        Text255 pattern;
        pattern.assign(prefix);
        pattern.append(mask);
        scanFileSpec(pattern, k);
    }
}

void reportListCut(uint8_t attr) {
    if (filesFound <= maxEntries) return;
    setTextAttr(attr);
    bool wait = reportWaitsForKey();
    NumberText count;
    formatNumber(filesFound, count);
    writeText(count.ch, count.len);
    writeZ(" files found; the first 500 are listed");
    if (wait) writeZ(" [Press any key to continue]");
    writeLineEnd();
    if (wait) takeKey();
}
