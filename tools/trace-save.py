#!/usr/bin/env python3
"""Reads what tools/trace-save.sh recorded of one «Guardar Registro» and prints it as tables.

  trace-save.py calls TRACE [SERVER_TRACE]   system calls between the probe's marks, by file
  trace-save.py walks GDB_LOG REPO           the source files each write's stack walks, and the
                                             table-sized copies with where they were made

TRACE is `strace -f -ttt -yy` of the probe; SERVER_TRACE the same of the
database server's processes, cut to the time between the probe's marks.
"""

import collections
import os
import re
import sys

MARK = re.compile(r'access\("ludravenique-trace-(begin|end)"')
LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
FD = re.compile(r"^(\d+)<([^>]*(?:>[^<,)]*)?)>")
READS = {"read", "pread64", "readv", "preadv", "preadv2", "recvfrom", "recvmsg", "recv"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2", "sendto", "sendmsg", "send"}
SYNCS = {"fsync", "fdatasync", "sync_file_range"}
# What every turn of the event loop and the clock ask for: not the save's.
NOISE = ("/etc/localtime", "anon_inode:", "pipe:", "/dev/", "/proc/", "/sys/", "/usr/", "/etc/", "/run/")


def lines(path):
    """Whole calls: strace splits a call that another thread interrupted in two."""
    pending = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, when, rest = m.group(1), float(m.group(2)), m.group(3)
            if rest.endswith("<unfinished ...>"):
                pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
                continue
            r = re.match(r"^<\.\.\. (\w+) resumed>(.*)$", rest)
            if r:
                rest = pending.pop(pid, r.group(1) + "(") + r.group(2)
            yield pid, when, rest


def kind(path, probe_dir):
    """A file's part in the save, with the run's own names (dates, random suffixes) left out."""
    if path.startswith(("UNIX-STREAM", "TCP", "TCPv6", "UDP", "socket:", "UNIX")):
        return "connection"
    name = os.path.basename(path)
    if probe_dir and path == probe_dir:
        return "(the data file's folder)"
    if probe_dir and path.startswith(probe_dir + "/"):
        path = path[len(probe_dir) + 1:]
    elif probe_dir and path.startswith(os.path.dirname(probe_dir) + "/"):
        path = "…/" + path[len(os.path.dirname(probe_dir)) + 1:]
    path = re.sub(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(\.\d+)?Z?", "DATE", path)
    path = re.sub(r"\.[A-Za-z0-9]{6}$", ".TEMP", path)
    path = re.sub(r"/[0-9a-f]{32}\.recuperacion", "/…/KEY.recuperacion", path)
    if "pg_wal/" in path:
        return "pg_wal/ (write-ahead log)"
    if re.search(r"base/\d+/", path):
        return "base/ (table pages)"
    if re.search(r"/global/\d+", path):
        return "global/ (shared catalogs)"
    if re.search(r"/ludravenique-pg\.[^/]+/data$", path):
        return "data/ (files opened by a relative name)"
    for part in ("pg_xact", "pg_stat_tmp", "pg_subtrans", "pg_logical", "pg_replslot", "pg_multixact"):
        if part in path:
            return part + "/"
    return path if path else name


def calls(trace, probe_dir, window=None, backends=None):
    """Per file: calls, bytes read, bytes written, syncs, renames; and the window of the marks."""
    table = collections.OrderedDict()
    inside = window is not None
    begin = end = None
    for pid, when, rest in lines(trace):
        mark = MARK.search(rest)
        if mark and window is None:
            if mark.group(1) == "begin":
                inside, begin = True, when
            else:
                inside, end = False, when
            continue
        if window is not None:
            inside = window[0] <= when <= window[1]
        if not inside:
            continue
        c = CALL.match(rest)
        if not c:
            continue
        name, args, result = c.group(1), c.group(2), c.group(3)
        paths = re.findall(r"(?:^|[(, ])(?:\d+|AT_FDCWD)<([^>]+)>", "(" + args)
        quoted = re.findall(r'"(/[^"]*)"', args)
        if name in ("openat", "open", "newfstatat", "statx", "unlinkat", "mkdir", "renameat", "renameat2",
                    "rename", "faccessat", "access", "readlink", "flock", "fcntl", "linkat"):
            targets = quoted or paths[:1]
            if name in ("renameat", "renameat2", "unlinkat", "linkat"):
                dirs = re.findall(r'\d+<([^>]+)>, "([^"]+)"', args)
                targets = [d + "/" + f for d, f in dirs] or targets
        else:
            targets = paths[:1]
        for path in targets:
            if path.startswith(NOISE) or "ludravenique-trace-" in path:
                continue
            # The folders above the data file's, read once to name it, and the probe's own output.
            if probe_dir and (probe_dir.startswith(path + "/") or path.endswith((".out", ".err"))):
                continue
            k = kind(path, probe_dir)
            if backends is not None:
                k = ("backend: " if pid in backends else "other processes: ") + k
            row = table.setdefault(k, {"calls": 0, "read": 0, "written": 0, "syncs": 0, "opens": 0,
                                       "renames": 0, "pids": set()})
            row["calls"] += 1
            row["pids"].add(pid)
            n = int(result) if result.lstrip("-").isdigit() else 0
            if name in READS and n > 0:
                row["read"] += n
            elif name in WRITES and n > 0:
                row["written"] += n
            elif name in SYNCS:
                row["syncs"] += 1
            elif name in ("openat", "open") and n >= 0:
                row["opens"] += 1
            elif name.startswith("rename") and path == targets[-1]:
                row["renames"] += 1
    return table, (begin, end)


def print_calls(title, table):
    print(f"{title}")
    print(f"  {'file':<58} {'calls':>8} {'read B':>10} {'written B':>10} {'fsync':>5} "
          f"{'open':>4} {'rename':>8}")
    total = collections.Counter()
    for k, row in table.items():
        if not (row["calls"]):
            continue
        print(f"  {k[-58:]:<58} {row['calls']:>8} {row['read']:>10} {row['written']:>10} {row['syncs']:>5} "
              f"{row['opens']:>4} {row['renames']:>8}")
        for key in ("calls", "read", "written", "syncs", "opens", "renames"):
            total[key] += row[key]
    print(f"  {'total':<58} {total['calls']:>8} {total['read']:>10} {total['written']:>10} {total['syncs']:>5} "
          f"{total['opens']:>4} {total['renames']:>8}")


def main_calls(argv):
    trace, probe_dir = argv[0], argv[1]
    table, window = calls(trace, probe_dir)
    print_calls("program", table)
    if len(argv) > 2:
        if window[0] is None or window[1] is None:
            print("  (the probe's marks are missing: no window for the server)")
            return
        everyone, _ = calls(argv[2], "", window)
        # The backend of the probe's connection is the process that talked on a socket meanwhile.
        backends = everyone.get("connection", {}).get("pids", set())
        server, _ = calls(argv[2], "", window, backends)
        print_calls("server (its processes, between the two marks)", server)


def main_walks(argv):
    log, repo = argv[0], os.path.realpath(argv[1])
    stops, current = [], None
    with open(log, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("@@stop "):
                what = line[len("@@stop "):].split(" thread ")[0]
                what = re.sub(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(\.\d+)?Z?", "DATE", what)
                what = re.sub(r"[0-9a-f]{32}", "KEY", re.sub(r"\.[A-Za-z0-9]{6}$", ".TEMP", what))
                current = {"what": what, "frames": []}
                stops.append(current)
            elif current is not None and line.startswith("@@frame "):
                path, _, function = line[len("@@frame "):].partition(" ")
                current["frames"].append((function, path))
    walks = collections.Counter()
    copies = collections.Counter()
    for stop in stops:
        # Outermost first, only the program's own sources.
        files = []
        for function, path in reversed(stop["frames"]):
            path = os.path.realpath(path) if os.path.isabs(path) else path
            rel = os.path.relpath(path, repo) if path.startswith(repo) else None
            # A layer's headers are copied into the build folder, each under its layer's name.
            published = re.search(r"/layers/(\w+)/\1/(.+)$", path)
            if published:
                rel = f"src/{published.group(1)}/{published.group(2)}"
            if rel is None or not rel.startswith("src/"):
                continue
            name = rel[len("src/"):]
            if not files or files[-1] != name:
                files.append(name)
        if stop["what"].startswith("copy"):
            copies[(stop["what"], " → ".join(files))] += 1
        else:
            walks[(stop["what"], tuple(files))] += 1
    print("walks (each write's stack, outermost first, by the file that defines each function; files under src/)")
    outside = sum(n for (_, files), n in walks.items() if not files)
    for (what, files), n in walks.items():
        if not files:
            continue
        returns = sum(c - 1 for c in collections.Counter(files).values() if c > 1)
        print(f"  {what} ×{n}: {len(set(files))} files, {returns} returns to a file already walked")
        print(f"    {' → '.join(files)}")
    # The stacks of the writes that reach a file or the server, not the event loop's wake-ups or the probe's output.
    real = [files for (what, files), _ in walks.items()
            if files and not what.startswith(("write anon_inode", "write (standard output)"))]
    union = sorted({f for files in real for f in files})
    print(f"  files on the stacks of the writes to files and to the server: {len(union)}: {', '.join(union)}")
    if outside:
        print(f"  and {outside} writes with no file of the program on the stack (the event loop's own)")
    print("copies of 233000 B or more (memcpy/memmove)")
    if not copies:
        print("  none")
    for (what, files), n in copies.items():
        print(f"  {what} ×{n}: {files or '(outside src/)'}")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "calls":
        main_calls(sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "walks":
        main_walks(sys.argv[2:])
    else:
        sys.exit(__doc__)
