// Fatal errors: their texts and the one way TRX reports them.
#ifndef TARVELLO_SETTINGS_ERRORS_H
#define TARVELLO_SETTINGS_ERRORS_H

#include <stdint.h>

#include "common/text.h"

typedef Text<80> ErrorText;

void errorText(int16_t number, ErrorText& out);
// The text of an error that a DOS function returned (EXEC's, a create's):
// errorText's, with EXEC's own (8, 10, 11) and the critical errors that a
// failed call reports (19 to 31) in the words of the reports 150 to 162.
void dosErrorText(int16_t dosError, ErrorText& out);
// Returns at once when number is 0 or below; otherwise writes the report in
// attr (below 0: the current attribute), waits for a key and ends the program
// with number as exit code.
void reportError(int16_t number, int16_t attr);

#endif
