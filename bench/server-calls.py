#!/usr/bin/env python3
"""Counts the wineserver requests that one Windows program made, from the
trace of a wineserver started with WINEDEBUG=+server (a client that finds
no server running starts one with -d, which writes every request and reply
of every process to its standard error).

    server-calls.py TRACE PROGRAM.exe [FILES]

The program's process is the one whose image file is PROGRAM.exe, as the
request that made it names it; when none is named so, it is the first
process of the trace (the one wine64 started itself: a console program is
started by that first process instead). Its threads count with it; other
processes (the services a new server starts, the desktop) do not. Prints
the total on the first line, then the requests by name, most frequent
first (and per file when FILES is given).
"""
import collections
import re
import sys

LINE = re.compile(r"^([0-9a-f]{4}): ([a-z_0-9]+)\((.*)$")


def count(path, image):
    thread_process = {}  # thread -> process
    images = {}  # process -> image file name, from the request that made it
    first = None
    asked = {}  # thread -> what its last new_process or new_thread request was about
    requests = collections.defaultdict(collections.Counter)  # process -> name -> count
    with open(path, errors="replace") as trace:
        for line in trace:
            m = LINE.match(line)
            if not m:
                continue
            thread, name, rest = m.groups()
            if rest.startswith(") = "):  # a reply
                if name == "init_first_thread":
                    pid = re.search(r"pid=([0-9a-f]{4})", rest)
                    if pid:
                        thread_process[thread] = pid.group(1)
                        if first is None:
                            first = pid.group(1)
                elif name == "new_process" and thread in asked:
                    pid = re.search(r"pid=([0-9a-f]{4})", rest)
                    if pid and asked[thread]:
                        images[pid.group(1)] = asked[thread]
                elif name == "new_thread" and asked.get(thread) and thread in thread_process:
                    tid = re.search(r"tid=([0-9a-f]{4})", rest)
                    if tid:
                        thread_process[tid.group(1)] = thread_process[thread]
                continue
            if name == "new_process":
                names = [n for n in re.findall(r'L"([^"]*)"', rest) if n.lower().endswith(".exe")]
                asked[thread] = names[0].replace("\\\\", "\\").rsplit("\\", 1)[-1].lower() if names else ""
            elif name == "new_thread":
                asked[thread] = "process=ffffffff" in rest
            process = thread_process.get(thread)
            if process:
                requests[process][name] += 1
    wanted = [p for p, i in images.items() if i == image.lower()]
    if not wanted and first:
        wanted = [first]
    total = collections.Counter()
    for p in wanted:
        total.update(requests[p])
    return total


def main():
    counts = count(sys.argv[1], sys.argv[2])
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    print(sum(counts.values()))
    for name, n in counts.most_common():
        print("%8d %8.2f %s" % (n, n / files if files else 0, name))


if __name__ == "__main__":
    main()
