// The installer program's entry point. Everything happens in RunInstaller
// (Startup.cpp), which never returns: every path ends in ExitInstaller or in
// the fatal-error path.
#include "app/program/Startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    RunInstaller(instance, commandLine);
}
