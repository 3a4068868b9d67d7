// The existence test by directory search, in a file of its own: CFGTR links
// it (with the error texts) without the rest of the settings reader.
#include "platform/dos.h"
#include "settings/reading.h"

bool fileExists(const Text255& name) {
    char path[256];
    name.toZ(path, sizeof path);
    SearchRecord record;  // a result area of its own
    return dosFindFirst(path, attrAny, record) == 0;
}
