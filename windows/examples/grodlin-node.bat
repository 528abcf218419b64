@echo off
rem Starts the door for one node, for a board that runs a batch file as its door:
rem   C:\DOORS\GRODLIN\grodlin-node.bat C:\BBS\NODE1\DOOR32.SYS
rem The league lives in C:\DOORS\GRODLIN, shared by every node; each node's drop file stays in
rem that node's own folder. The caller's socket passes through this file to the door, and the
rem door's exit code comes back to the board as its errorlevel.
cd /d C:\DOORS\GRODLIN
set GRODLIN_SYSOP_LEVEL=255
set GRODLIN_BOARD_NAME=Example Board
C:\DOORS\GRODLIN\grodlin.exe %1
exit /b %errorlevel%
