#!/usr/bin/env python3
"""Start-up time of the program: from the start of the process until it logs
"Creating forms...OK", on a new data root and on one used before (whose filter
scan finished, so its cache is read). With a second program (a baseline build)
both are measured in turns in the same run and the difference is printed.

    python3 bench/program_startup.py build/release/src/mirevo_zuzezuvo [BASELINE] [--runs N] [--silent]

--silent also measures the program started with ".SILENT_START", which shows
no splash: the splash's fade-in holds the start-up for its 26 steps of 10 ms.
"""
import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import time

MARKER = b"Creating forms...OK"
SCAN_DONE = (b"Scanning filters OK", b"Loading filters OK")


def start(program, home, wait_for_scan, arguments=()):
    env = dict(os.environ)
    for d in ("root", "data", "config", "runtime"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    env.update(QT_QPA_PLATFORM="offscreen", MIREVO_DATA_ROOT=os.path.join(home, "root"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    t0 = time.monotonic()
    p = subprocess.Popen([program, *arguments], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    log = b""
    while MARKER not in log:
        chunk = os.read(p.stderr.fileno(), 65536)
        if not chunk:
            break
        log += chunk
    started = (time.monotonic() - t0) * 1000
    # A program that scans its filters is left to finish, so the next start
    # of this data root reads the cache (a program without media sources
    # logs no scan: it ends at once).
    deadline = time.monotonic() + 60
    while wait_for_scan and b"streamingMEDIA" in log and not any(s in log for s in SCAN_DONE):
        if time.monotonic() > deadline:
            break
        chunk = os.read(p.stderr.fileno(), 65536)
        if not chunk:
            break
        log += chunk
    p.send_signal(signal.SIGTERM)
    p.stderr.read()
    p.wait()
    return started


def measure(program, arguments=()):
    with tempfile.TemporaryDirectory() as home:
        new_root = start(program, home, True, arguments)
        used_root = start(program, home, False, arguments)
    return new_root, used_root


def summary(values):
    return "median %4.0f ms, min %4.0f ms" % (statistics.median(values), min(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("baseline", nargs="?")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    # (label, program, arguments)
    runs = [(args.program, args.program, ())]
    if args.baseline:
        runs.append((args.baseline, args.baseline, ()))
    if args.silent:
        runs.append((args.program + " .SILENT_START", args.program, (".SILENT_START",)))
    results = {label: ([], []) for label, _, _ in runs}
    for _ in range(args.runs):
        for label, program, arguments in runs:
            new_root, used_root = measure(program, arguments)
            results[label][0].append(new_root)
            results[label][1].append(used_root)
    for label, _, _ in runs:
        print("%s\n  new data root:  %s\n  used data root: %s" %
              (label, summary(results[label][0]), summary(results[label][1])))
    if args.baseline:
        for i, name in ((0, "new data root"), (1, "used data root")):
            a = statistics.median(results[args.program][i])
            b = statistics.median(results[args.baseline][i])
            print("%s: %+.0f ms against the baseline (ratio %.2f)" % (name, a - b, a / b))


if __name__ == "__main__":
    main()
