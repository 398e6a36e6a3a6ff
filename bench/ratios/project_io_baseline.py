#!/usr/bin/env python3
"""Baseline of the project save/open ratios: the records of the benchmark
project (the same tracks and commands as project_bench builds) written to a
file with json.dump and read back with json.load.

    project_io_baseline.py TRACKS COMMANDS FILE
prints "json_write_s=<seconds> json_read_s=<seconds> json_bytes=<size>".
"""
import json
import os
import sys
import time


def records(tracks, commands):
    track_records = [{"Type": "TrackClass%d" % (t % 5), "Caption": "Track %d" % t, "Address": t}
                     for t in range(tracks)]
    command_records = []
    for i in range(commands):
        r = {"Type": 701, "CommandGUID": i + 1, "Comment": "Cue %d" % i, "Address": i % tracks,
             "StartTime": (i // tracks) * 20000000, "Duration": 15000000}
        if i % 10 == 0:
            r["GroupID_0"] = 1 + i // 100
        command_records.append(r)
    return {"Global_Settings": {"Length": (commands // tracks + 10) * 20000000, "TrackCount": tracks},
            "Project_Globals": {"CommandCount": commands},
            "Tracks": track_records, "Commands": command_records}


def best_of(runs, f):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    tracks, commands, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    data = records(tracks, commands)

    def write():
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f)
            f.flush()

    def read():
        with open(path, "r", encoding="utf-8") as f:
            loaded = json.load(f)
        assert len(loaded["Commands"]) == commands

    write_s = best_of(3, write)
    read_s = best_of(3, read)
    print("json_write_s=%.4f json_read_s=%.4f json_bytes=%d" % (write_s, read_s, os.path.getsize(path)))


if __name__ == "__main__":
    main()
