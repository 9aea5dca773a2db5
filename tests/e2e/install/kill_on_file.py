#!/usr/bin/env python3
"""Kills a process (SIGKILL) the moment a file event happens in a folder, through inotify: quick
enough to land inside a save that takes a few milliseconds, where polling would miss it.

Usage: kill_on_file.py <pid> <folder> <file name> <appears|modified|close|moved> [timeout s]
  appears the file is created or renamed into the folder (a new file: its content is being
          written)
  modified its content changed (cut to nothing or written)
  close   a writer closed it (written, not yet moved into place)
  moved   it was renamed away (the save's move is done)
Exit code 0 once killed, 1 when the process ended or the time ran out first.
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


def main():
    pid, folder, name, event = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    deadline = time.monotonic() + float(sys.argv[5] if len(sys.argv) > 5 else 60)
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
                os.kill(pid, signal.SIGKILL)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
