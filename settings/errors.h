// Fatal errors: their texts and the one way TRX reports them.
#ifndef TARVELLO_SETTINGS_ERRORS_H
#define TARVELLO_SETTINGS_ERRORS_H

#include <stdint.h>

#include "common/text.h"

typedef Text<80> ErrorText;

void errorText(int16_t number, ErrorText& out);
// Returns at once when number is 0 or below; otherwise writes the report in
// attr (below 0: the current attribute), waits for a key and ends the program
// with number as exit code.
void reportError(int16_t number, int16_t attr);

#endif
