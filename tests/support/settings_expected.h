// The usage and version screens of TRX as the user must see them, line by
// line, shared by the tests that read them from the test machine and from
// the real binary.
#ifndef TARVELLO_TESTS_SUPPORT_SETTINGS_EXPECTED_H
#define TARVELLO_TESTS_SUPPORT_SETTINGS_EXPECTED_H

#include <string>
#include <vector>

namespace settings_expected {

inline std::string blanks(int n) { return std::string(size_t(n), ' '); }

inline const std::vector<std::string> usageLines = {
    "Thank you for using Tarvello",
    "",
    "USAGE:" + blanks(10) + "TRX /Ffilespec1...[/Ffilespec10]" + blanks(2) + "/Ccommand.ext",
    blanks(16) + "[/1parm1.../1parmx] [/2parm1.../2parmx]  [/Ttitle]",
    blanks(18) + "[/@configfile] [/A1color]...[/A0color] [/PN] [/PY]",
    blanks(18) + "[/!Cfilespec] [/!Pparams] [/Sseconds] [/IY] [/IN]",
    "",
    blanks(15) + "filespec is any valid DOS path/file name.",
    blanks(15) + "command is the program name to call with the chosen file.",
    blanks(15) + "Be sure to include the file extension (.COM, .EXE, etc)",
    blanks(15) + "title is a title to display at the top of the menu.",
    blanks(15) + "parm1 ... parmX are the optional command line parameters",
    blanks(17) + "to add to the command line in the batch file.",
    blanks(17) + "(/1 parms go before the filespec, /2 parms after)",
    blanks(15) + "/P is for No/Yes pause, /I is for No/Yes Include path spec in file name",
    blanks(15) + "configfile is an optional configuration file (see documentation)",
    blanks(15) + "colors are the optional menu colors (see documentation)",
    "",
    blanks(15) + "TRX runs the selected files picked from a menu of",
    blanks(15) + "the files meeting the filespec.  Usage could",
    blanks(15) + "be as follows:",
    blanks(18) + "TRX /F*.GIF /CC:\\VPIC.EXE /2/R /TGIF_Pictures",
    "",
};

inline const std::vector<std::string> versionLines = {
    "Tarvello  v 1.40",
    "Released on Sep 7, 1991.",
    "Memory Increase implemented",
    "Non Batch version",
};

}  // namespace settings_expected

#endif
