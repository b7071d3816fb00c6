@echo off
rem Lantern Notes: opens a note (or a new one) in Notepad.
if "%~1"=="" (notepad "%USERPROFILE%\notes.lnote") else (notepad "%~1")
