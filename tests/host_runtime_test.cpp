// The run time of the simulated machine: program ends, exit procedures and
// the dynamic memory, seen from a whole program run.
#include <gtest/gtest.h>

#include <string>

#include "menu/file_scan.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

ExitProc before;
void first() { writeZ("first "); }
void second() {
    writeZ("second ");
    setExitProc(before);  // the chain goes on with the one it replaced
}

void chainProgram() {
    setExitProc(first);
    before = exitProc();
    setExitProc(second);
    haltProgram(300);
}

TEST(HostRuntime, OrderlyEndRunsTheChainFromItsHeadAndKeepsTheLowEightBits) {
    Machine m;
    RunResult r = m.run(chainProgram, "");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.lineOutput, "second first ");
    EXPECT_EQ(r.exitCode, 300 & 0xFF);
}

void immediateProgram() {
    setExitProc(first);
    terminateNow(254);
}

TEST(HostRuntime, ImmediateEndRunsNoExitProcedure) {
    Machine m;
    RunResult r = m.run(immediateProgram, "");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.lineOutput, "");
    EXPECT_EQ(r.exitCode, 254);
}

void fileListFitsProgram() {
    HeapMark mark = heapMark();
    reserveFileList();
    // The two arrays leave 12 of the 22,512 bytes.
    heapReserve(12);
    heapRelease(mark);
    reserveFileList();
    haltProgram(7);
}

void overflowProgram() {
    reserveFileList();
    heapReserve(13);
    haltProgram(0);
}

TEST(HostRuntime, TheFileListFitsTheDynamicMemoryAndOneByteMoreEndsWith203) {
    Machine m;
    RunResult fits = m.run(fileListFitsProgram, "");
    ASSERT_TRUE(fits.ok()) << fits.failure;
    EXPECT_EQ(fits.exitCode, 7);

    RunResult over = m.run(overflowProgram, "");
    ASSERT_TRUE(over.ok()) << over.failure;
    EXPECT_EQ(over.exitCode, 203);
    EXPECT_EQ(over.lineOutput, "Runtime error 203\r\n");
}

void tailProgram() {
    char tail[127];
    int n = commandTail(tail, 126);
    writeText(tail, n);
    haltProgram(n);
}

TEST(HostRuntime, TheCommandTailHoldsAtMost126Characters) {
    // The shell's blank before the first word is one of the 126.
    Machine m;
    RunResult r = m.run(tailProgram, std::string(130, 'x'));
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 126);
    EXPECT_EQ(r.lineOutput, " " + std::string(125, 'x'));
}

}  // namespace
