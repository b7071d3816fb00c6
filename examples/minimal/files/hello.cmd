@echo off
echo Hello from Lanthorn.
pause
