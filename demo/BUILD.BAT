@ECHO OFF
REM Builds the hello program with a DOS compiler
TCC HELLO.C
IF ERRORLEVEL 1 GOTO END
HELLO
:END
