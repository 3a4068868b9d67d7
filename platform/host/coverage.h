// In a coverage build, a process that ends without its exit procedures (by
// _exit, or by a signal raised again) writes gcov's counts first; otherwise
// the lines it ran would not be counted.
#ifndef TARVELLO_HOST_COVERAGE_H
#define TARVELLO_HOST_COVERAGE_H

#ifdef TARVELLO_COVERAGE
extern "C" void __gcov_dump(void);
inline void dumpCoverage() { __gcov_dump(); }
#else
inline void dumpCoverage() {}
#endif

#endif
