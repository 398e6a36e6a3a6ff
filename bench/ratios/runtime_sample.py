#!/usr/bin/env python3
"""Samples the threads of running processes for bench/ratios/runtime.sh.

  runtime_sample.py <seconds> <name>=<pid> [<name>=<pid> ...]

Every 0.25 s it reads, for every thread of each process, the CPU time the
scheduler counted (/proc/<pid>/task/<tid>/schedstat, ns) and the voluntary
context switches (status: voluntary_ctxt_switches), i.e. how often the thread
went to sleep and was woken again. A thread's share of the window is its last
reading minus its first; a thread that starts inside the window counts from
zero, one that ends inside it keeps what it had at its last reading, so no
thread drops out of the sum.

Prints one line a process:
  <name> cpu_pct=<% of one core> main_wakeups=<per s> all_wakeups=<per s>
and then one line a thread name (threads of the same name summed):
  <name> thread "<thread name>" count=<threads> wakeups=<per s> cpu_pct=<%>
"""
import os
import sys
import time


def read_threads(pid):
    """{tid: (name, cpu_ns, voluntary switches)} of the live threads of pid."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(f"{base}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches = int(line.split()[1])
                        break
        except (OSError, ValueError, IndexError):
            continue  # the thread ended while it was read
        threads[int(tid)] = (name, cpu, switches)
    return threads


def main():
    seconds = float(sys.argv[1])
    processes = [(arg.split("=", 1)[0], int(arg.split("=", 1)[1])) for arg in sys.argv[2:]]
    first = {pid: read_threads(pid) for _, pid in processes}
    last = {pid: dict(first[pid]) for _, pid in processes}
    start = time.monotonic()
    while True:
        left = seconds - (time.monotonic() - start)
        if left <= 0:
            break
        time.sleep(min(0.25, left))
        for _, pid in processes:
            last[pid].update(read_threads(pid))
    elapsed = time.monotonic() - start
    for name, pid in processes:
        cpu = 0
        wakeups = 0
        main_wakeups = 0
        by_name = {}
        for tid, (thread, cpu1, switches1) in last[pid].items():
            _, cpu0, switches0 = first[pid].get(tid, (thread, 0, 0))
            d_cpu = cpu1 - cpu0
            d_switches = switches1 - switches0
            cpu += d_cpu
            wakeups += d_switches
            if tid == pid:
                main_wakeups = d_switches
                thread = "main thread"
            entry = by_name.setdefault(thread, [0, 0, 0])
            entry[0] += 1
            entry[1] += d_switches
            entry[2] += d_cpu
        print(f"{name} cpu_pct={100 * cpu / 1e9 / elapsed:.3f} main_wakeups={main_wakeups / elapsed:.1f} "
              f"all_wakeups={wakeups / elapsed:.1f}")
        for thread, (count, switches, thread_cpu) in sorted(by_name.items(), key=lambda e: -e[1][1]):
            print(f'{name} thread "{thread}" count={count} wakeups={switches / elapsed:.1f} '
                  f"cpu_pct={100 * thread_cpu / 1e9 / elapsed:.3f}")


if __name__ == "__main__":
    main()
