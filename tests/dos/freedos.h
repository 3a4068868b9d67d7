// The FreeDOS engine of the DOS tests: FreeDOS under QEMU (qemu-system-i386,
// headless). dos_engine::Session runs on it when TRX_DOS_ENGINE is "freedos";
// a test is written once and runs here as on DOSBox.
//
// Each run boots a copy of the FreeDOS floppy (TARVELLO_FREEDOS_IMAGE, or
// ../shared/freedos/FREEDOS.IMG beside the project) as A:, whose AUTOEXEC.BAT
// calls C:\T.BAT and then ends the machine through the debug-exit port.
// C: is a FAT16 hard-disk image made at the session's first run from its
// directory and kept for its later runs (the same disk, whatever a run left
// on it); the files the test writes between runs are copied in, and after
// each run every file of C: is copied back to the directory, so that
// readFile and exists see what DOS left. After every run `fsck.fat -n`
// checks C:; an inconsistent FAT fails the run (Outcome::diskCheck holds
// fsck's words). Keys come from FEED.EXE as on DOSBox.
//
// What only this engine does, set on the Session before run():
//   s.waitFor("text");       the monitor waits until a row of the screen
//                            shows text (steps run in order while DOS runs)
//   s.sendKey("ctrl-c");     a key typed through the QEMU monitor (its
//                            sendkey names: "ctrl-c", "ctrl-pause" for
//                            Ctrl-Break, "ret", "shift-a", ...)
//   s.monitorSnapshot();     the screen now, into Outcome::monitorScreens
//   s.resetMachine();        QEMU's system_reset: the run ends there, with
//                            Outcome::reset; C: stays as the reset left it,
//                            and the next s.run() boots on it again
//   s.floppyB = "x.img";     an image attached write-protected as B:
//                            (writable with s.floppyBWritable); s.ejectB()
//                            and s.insertB() take it out and put it back
//   s.typeInOneGo({...});    keys queued on the machine's own clock
//   s.waitGuestTicks(n);     the monitor waits n ticks of the BIOS timer
// Outcome::diskCheck is "" when fsck found C: consistent. A test of this
// engine alone skips elsewhere: if (dos_engine::engine() != Engine::freedos).
#ifndef TARVELLO_TESTS_DOS_FREEDOS_H
#define TARVELLO_TESTS_DOS_FREEDOS_H

#include <string>
#include <vector>

#include "tests/dos/engine.h"

namespace freedos {

// Why FreeDOS cannot run here ("" when it can): no image, no QEMU, no tools.
std::string unavailable();

// Whether the floppy with HimemX and Jemm386 is there (FDMEM.IMG beside the
// plain one, or TARVELLO_FREEDOS_MEM_IMAGE). It boots when the session asks
// for EMS, XMS or upper memory (Session::ems, xms, umb):
//   ems and umb   HimemX, Jemm386: EMS (page frame), XMS, upper memory
//   ems           JEMM386.EXE NORAM: EMS and XMS, no upper memory
//   umb           JEMM386.EXE NOEMS: XMS and upper memory; INT 67h answers,
//                 but there is no page frame and no page to use
//   xms           HimemX alone
//   none          the plain floppy (no memory manager)
// FreeCOM on it keeps its own image in XMS while a program runs.
bool hasMemoryManagers();

// A 1.44 MB FAT12 floppy image at path holding the host files (for
// Session::floppyB); "" when made, else why not.
std::string makeFloppy(const std::string& path, const std::vector<std::string>& hostFiles);
// The names in the image's root, blank-separated, upper case.
std::string floppyNames(const std::string& path);
// fsck.fat -n on the image: "" when consistent, else its words.
std::string checkFloppy(const std::string& path);

// Boots the machine on the session's directory (T.BAT written there), runs
// the monitor steps, waits for the end, copies the files back and checks C:.
void run(dos_engine::Session& s, dos_engine::Outcome& result);

}  // namespace freedos

#endif
