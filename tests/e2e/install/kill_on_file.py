#!/usr/bin/env python3
"""Kills a process (SIGKILL) the moment a file event happens in a folder, through inotify: quick
enough to land inside a save that takes a few milliseconds, where polling would miss it.

Usage: kill_on_file.py [--stop] <pid> <folder> <file name> <event> [timeout s]
  appears the file is created or renamed into the folder (a new file: its content is being
          written)
  modified its content changed (cut to nothing or written)
  close   a writer closed it (written, not yet moved into place)
  moved   it was renamed away (the save's move is done)
  line=<text>  the file was written and now holds the exact line <text> once more than when
          the watch began (a new log line)
--stop freezes the process (SIGSTOP) instead, so a test can change the machine at that moment
and let it go on with SIGCONT; "frozen" is printed then.
Exit code 0 once killed (frozen), 1 when the process ended or the time ran out first.
"""
import ctypes
import os
import select
import signal
import struct
import sys
import time

IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE = 0x002, 0x008, 0x040, 0x080, 0x100
MASKS = {"appears": IN_CREATE | IN_MOVED_TO, "modified": IN_MODIFY, "close": IN_CLOSE_WRITE,
         "moved": IN_MOVED_FROM}


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def line_count(path, line):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\n").count(line)
    except OSError:
        return 0


def main():
    args = sys.argv[1:]
    stop = args[0] == "--stop"
    if stop:
        args = args[1:]
    pid, folder, name, event = int(args[0]), args[1], args[2], args[3]
    deadline = time.monotonic() + float(args[4] if len(args) > 4 else 60)
    line = None
    if event.startswith("line="):
        line, event = event[len("line="):], "modified"
        lines_before = line_count(os.path.join(folder, name), line)
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        sys.exit("inotify_init1 failed")
    # The folder may appear only during the run (a first save creates it).
    while libc.inotify_add_watch(fd, folder.encode(), MASKS[event]) < 0:
        if not alive(pid) or time.monotonic() > deadline:
            return 1
        time.sleep(0.001)
    wanted = name.encode()
    while alive(pid) and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        data = os.read(fd, 65536)
        offset = 0
        while offset < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            got = data[offset + 16:offset + 16 + length].rstrip(b"\0")
            offset += 16 + length
            if got == wanted and mask & MASKS[event]:
                if line is None or line_count(os.path.join(folder, name), line) > lines_before:
                    return act(pid, stop)
    return 1


def act(pid, stop):
    os.kill(pid, signal.SIGSTOP if stop else signal.SIGKILL)
    if stop:
        print("frozen", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
