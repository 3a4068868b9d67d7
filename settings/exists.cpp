#include "platform/dos.h"
#include "settings/reading.h"

bool fileExists(const Text255& name) {
    char path[256];
    name.toZ(path, sizeof path);
    SearchRecord record;  // a result area of its own
    return dosFindFirst(path, attrAny, record) == 0;
}
