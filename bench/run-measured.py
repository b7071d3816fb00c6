#!/usr/bin/env python3
"""Runs one command and writes "EXIT_CODE WALL_SECONDS PEAK_RSS_KIB" to a file.

    run-measured.py RESULT_FILE COMMAND [ARGS...]

The peak RSS is that of the largest process of the command's tree, not only
of the process started here: this process becomes a child subreaper, so a
descendant that its parent leaves behind (a process that Wine starts for a
CreateProcess, for example) is re-parented to it, reaped by it and counted
in RUSAGE_CHILDREN as well. Under `wine64 PROGRAM.exe` the Windows program
runs in the very process that was started (the loader replaces itself with
it), so its peak is what the kernel records for that process. The
wineserver is not counted: it runs before the command starts and outlives it.

The command keeps this process's standard output and error; its standard
input is /dev/null.
"""
import ctypes
import os
import resource
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: run-measured.py RESULT_FILE COMMAND [ARGS...]\n")
        return 2
    result_file, command = sys.argv[1], sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.stderr.write("run-measured: prctl(PR_SET_CHILD_SUBREAPER) failed\n")
        return 1
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    code = child.wait()
    wall = time.monotonic() - start
    # Descendants that ended and were handed to us: reap them so that their
    # peak counts. Ones still running are not waited for.
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if code < 0:
        code = 128 - code  # killed by a signal, as a shell reports it
    with open(result_file, "w") as out:
        out.write(f"{code} {wall:.4f} {peak_kib}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
