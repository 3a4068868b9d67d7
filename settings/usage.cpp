#include "settings/usage.h"

#include "common/params.h"
#include "common/version.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace {

const char* const usageLines[] = {
    "Thank you for using Tarvello",
    "",
    "USAGE:          TRX /Ffilespec1...[/Ffilespec10]  /Ccommand.ext",
    "                [/1parm1.../1parmx] [/2parm1.../2parmx]  [/Ttitle]",
    "                  [/@configfile] [/A1color]...[/A0color] [/PN] [/PY]",
    "                  [/!Cfilespec] [/!Pparams] [/Sseconds] [/IY] [/IN]",
    "",
    "               filespec is any valid DOS path/file name.",
    "               command is the program name to call with the chosen file.",
    "               Be sure to include the file extension (.COM, .EXE, etc)",
    "               title is a title to display at the top of the menu.",
    "               parm1 ... parmX are the optional command line parameters",
    "                 to add to the command line in the batch file.",
    "                 (/1 parms go before the filespec, /2 parms after)",
    "               /P is for No/Yes pause, /I is for No/Yes Include path spec in file name",
    "               configfile is an optional configuration file (see documentation)",
    "               colors are the optional menu colors (see documentation)",
    "",
    "               TRX runs the selected files picked from a menu of",
    "               the files meeting the filespec.  Usage could",
    "               be as follows:",
    "                  TRX /F*.GIF /CC:\\VPIC.EXE /2/R /TGIF_Pictures",
    "",
};

const char* const versionLines[] = {
    "Tarvello  v " TRX_VERSION,
    "Released on Sep 7, 1991.",
    "Memory Increase implemented",
    "Non Batch version",
};

}  // namespace

void handleVersionRequest() {
    if (!isVersionRequest()) return;
    for (const char* line : versionLines) writeLine(line);
    haltProgram(0);
}

void showUsage() {
    for (const char* line : usageLines) writeLine(line);
    haltProgram(0);
}
