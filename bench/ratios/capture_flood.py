#!/usr/bin/env python3
"""Hostile peers of the link server's capture inputs and of the link client,
one kind after the other, with the program's figures for each, for
bench/ratios/capture_flood.sh; everything on loopback.

  capture_flood.py ports                        five free ports: a hostile link
                                                server's pair, the capture
                                                server, the motion-capture socket
  capture_flood.py linkserver PORT FLAG SECONDS a link server for the program's
                                                client, hostile while the file
                                                FLAG exists
  capture_flood.py run PID WEBPORT LOG FLAG CAPTUREPORT UDPPORT LINKPORT IDLE FLOOD SETTLE
                                                the phases and their figures
  capture_flood.py attack KIND ...              one attacker (run starts them)

Each phase runs FLOOD seconds and is followed by SETTLE quiet seconds; its
figures are the main thread's longest stall (longest stretch on the processor
without a break, sampled every 2 ms), its share of a core, resident memory
before, at its peak and after the quiet seconds, the descriptors in use (peak),
the log's growth, and the longest normal GET of the web server's start page
(one every 25 ms), next to the idle figures of the same run.
"""
import asyncio
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

END = "\u00b0||\u00b0"
DEG = "\u00b0"


def utf16(text):
    return text.encode("utf-16-le")


# ---- ports ---------------------------------------------------------------------

def ports():
    def pair():
        for p in range(48300, 48900, 2):
            try:
                a, b = socket.socket(), socket.socket()
                a.bind(("127.0.0.1", p))
                b.bind(("127.0.0.1", p + 1))
                a.close()
                b.close()
                return p
            except OSError:
                pass
        sys.exit("no free port pair")

    def free(kind=socket.SOCK_STREAM):
        s = socket.socket(socket.AF_INET, kind)
        s.bind(("127.0.0.1", 0))
        p = s.getsockname()[1]
        s.close()
        return p

    print(pair(), free(), free(socket.SOCK_DGRAM))


# ---- the hostile link server -----------------------------------------------------

async def link_server(port, flag, seconds):
    """Greets the client and reads what it sends. While FLAG exists it sends,
    round after round: a file in place named 2000 folders deep (once), a
    message without an end (12 MB), 400 KB messages that the client quotes in
    its log, and a flood of status, position and ping messages."""
    stop_at = time.monotonic() + seconds

    async def drain(reader):
        try:
            while await reader.read(65536):
                pass
        except (ConnectionError, OSError):
            pass

    async def on_command(reader, writer):
        draining = asyncio.ensure_future(drain(reader))
        try:
            writer.write(utf16("^Authentification:602" + END))
            deep_sent = False
            while time.monotonic() < stop_at and not writer.is_closing():
                if not os.path.exists(flag):
                    await asyncio.sleep(0.05)
                    continue
                if not deep_sent:
                    deep_sent = True
                    name = "/" + "a/" * 2000 + "x.txt"
                    writer.write(utf16("^SendStringFileInPlace=10;" + name + ";") + b"[Warp]\nA=1" + utf16(END))
                writer.write(utf16("^SendStatus=3;0"))
                chunk = utf16("x" * 32768)
                for _ in range(12 * 1024 * 1024 // len(chunk)):
                    writer.write(chunk)
                    await writer.drain()
                # The end of the endless message, so that the rest reads afresh.
                writer.write(utf16(END))
                for _ in range(10):
                    writer.write(utf16("^DeliverInteractivityServerConnectionData=" + "q" * 200000 + END))
                    await writer.drain()
                # Pings are answered: few enough that the answers fit the
                # client's send queue.
                burst = ("^SendStatus=1" + END + "^SendPlayPosition=123456789" + END) * 2000 + \
                    ("^RequestPing=%d" % int(time.monotonic() * 1000) + END) * 100
                for _ in range(20):
                    writer.write(utf16(burst))
                    await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            draining.cancel()
            writer.close()

    async def on_stream(reader, writer):
        await drain(reader)
        writer.close()

    a = await asyncio.start_server(on_command, "127.0.0.1", port)
    b = await asyncio.start_server(on_stream, "127.0.0.1", port + 1)
    async with a, b:
        await asyncio.sleep(seconds)


# ---- attackers -------------------------------------------------------------------

class Tally:
    def __init__(self):
        self.n = {}

    def add(self, key, k=1):
        self.n[key] = self.n.get(key, 0) + k

    def report(self, who):
        for k in sorted(self.n):
            print("%s: %-28s %d" % (who, k, self.n[k]), flush=True)


def attack_datagrams(port, seconds):
    """300-byte garbage datagrams as fast as the system takes them."""
    tally = Tally()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    junk = b"g" * 300
    stop_at = time.monotonic() + seconds
    while time.monotonic() < stop_at:
        for _ in range(100):
            try:
                s.sendto(junk, ("127.0.0.1", port))
                tally.add("datagrams sent")
            except OSError:
                tally.add("datagrams refused by the system")
    tally.report("motion capture")


async def attack_connections(port, seconds):
    """500 connections from one address, held."""
    tally = Tally()
    stop_at = time.monotonic() + seconds
    held = []
    for _ in range(500):
        if time.monotonic() >= stop_at:
            break
        try:
            held.append(await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.2", 0)), 2))
            tally.add("connections opened")
        except (OSError, asyncio.TimeoutError):
            tally.add("connections failed")
    await asyncio.sleep(1.0)
    # The ones the program closed again.
    for r, _ in held:
        try:
            if await asyncio.wait_for(r.read(1), 0.01) == b"":
                tally.add("connections closed by the program")
        except asyncio.TimeoutError:
            tally.add("connections held")
        except (ConnectionError, OSError):
            tally.add("connections closed by the program")
    await asyncio.sleep(max(0.0, stop_at - time.monotonic()))
    for _, w in held:
        w.close()
    tally.report("capture port")


async def attack_clients(port, seconds):
    """Twenty identified link clients flooding pings, complete-status and
    name requests."""
    tally = Tally()
    stop_at = time.monotonic() + seconds

    async def client(i):
        try:
            r, w = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.%d" % (10 + i), 0))
        except OSError:
            tally.add("refused")
            return
        text = ""
        while "^RequestIdentification=" not in text or END not in text.split("^RequestIdentification=")[-1]:
            data = await asyncio.wait_for(r.read(65536), 5)
            if not data:
                tally.add("closed before identifying")
                return
            text += data[: len(data) & ~1].decode("utf-16-le", "replace")
        nonce = text.split("^RequestIdentification=")[-1].split(END)[0]
        w.write(utf16("^Identification=602;" + os.urandom(16).hex() + ";" + END))
        tally.add("identified")

        async def read():
            try:
                while data := await r.read(65536):
                    tally.add("bytes answered", len(data))
            except (ConnectionError, OSError):
                pass

        reading = asyncio.ensure_future(read())
        block = utf16(("^RequestPing=%s" % nonce[:8] + END + "^RequestCompleteStatus" + DEG +
                       "^RequestProjectName" + DEG + "^Request_Server_SessionData" + DEG) * 500)
        while time.monotonic() < stop_at and not w.is_closing():
            w.write(block)
            tally.add("requests", 2000)
            try:
                await asyncio.wait_for(w.drain(), 2)
            except (asyncio.TimeoutError, ConnectionError):
                break
        reading.cancel()
        w.close()

    await asyncio.gather(*(client(i) for i in range(20)), return_exceptions=True)
    tally.report("link clients")


def attack_flag(flag, seconds):
    """The hostile link server turns hostile for the phase."""
    open(flag, "w").close()
    try:
        time.sleep(seconds)
    finally:
        os.remove(flag)


# ---- the phases and their figures ------------------------------------------------

def run(pid, web_port, log, flag, capture_port, udp_port, link_port, idle_s, flood_s, settle_s):
    stat = "/proc/%d/task/%d/schedstat" % (pid, pid)
    me = os.path.abspath(__file__)
    phases = [
        ("idle", None),
        ("motion-capture datagrams", ["datagrams", str(udp_port)]),
        ("capture-port connections", ["connections", str(capture_port)]),
        ("hostile link server", ["flag", flag]),
        ("20 identified link clients", ["clients", str(link_port)]),
    ]
    figures = {}
    current = {"name": None}
    lock = threading.Lock()
    done = threading.Event()

    def rss_fds():
        rss = next(int(l.split()[1]) for l in open("/proc/%d/status" % pid) if l.startswith("VmRSS"))
        return rss / 1024, len(os.listdir("/proc/%d/fd" % pid))

    def put(key, value):
        with lock:
            f = figures.get(current["name"])
            if f is not None:
                f[key] = max(f.get(key, value), value)

    def sampler():
        last_cpu = int(open(stat).read().split()[0])
        last_t = time.monotonic()
        busy_since = None
        next_mem = 0
        while not done.is_set():
            time.sleep(0.002)
            try:
                cpu = int(open(stat).read().split()[0])
            except (OSError, ValueError, IndexError):
                if not os.path.exists("/proc/%d" % pid):
                    return
                continue
            t = time.monotonic()
            with lock:
                f = figures.get(current["name"])
                if f is not None:
                    f["cpu_ns"] = f.get("cpu_ns", 0) + cpu - last_cpu
                    f["wall_ns"] = f.get("wall_ns", 0) + (t - last_t) * 1e9
            if cpu - last_cpu >= 0.8 * (t - last_t) * 1e9:
                busy_since = busy_since or last_t
                put("stall_ms", (t - busy_since) * 1000)
            else:
                busy_since = None
            last_cpu, last_t = cpu, t
            if t >= next_mem:
                next_mem = t + 0.1
                try:
                    rss, fds = rss_fds()
                except (OSError, StopIteration):
                    continue
                put("rss_peak_mb", rss)
                put("fds_peak", fds)

    def prober():
        while not done.is_set():
            t = time.monotonic()
            try:
                with socket.create_connection(("127.0.0.1", web_port), timeout=3) as s:
                    s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                    while s.recv(65536):
                        pass
            except OSError:
                put("get_failed", 1)
            ms = (time.monotonic() - t) * 1000
            put("get_max_ms", ms)
            time.sleep(max(0.0, 0.025 - ms / 1000))

    threads = [threading.Thread(target=sampler), threading.Thread(target=prober)]
    for th in threads:
        th.start()
    reports = []
    for name, kind in phases:
        length = idle_s if kind is None else flood_s
        rss, _ = rss_fds()
        log_before = os.path.getsize(log)
        with lock:
            figures[name] = {"rss_before_mb": rss, "stall_ms": 0.0, "get_max_ms": 0.0, "get_failed": 0}
            current["name"] = name
        attacker = None
        if kind is not None:
            attacker = subprocess.Popen([sys.executable, me, "attack"] + kind + [str(length)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)
        time.sleep(length)
        if attacker is not None:
            try:
                out, _ = attacker.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(attacker.pid, signal.SIGKILL)
                out, _ = attacker.communicate()
            reports.append(out.strip())
            time.sleep(settle_s)  # the stall and peaks of the quiet seconds count too
        with lock:
            f = figures[name]
            f["log_growth_kb"] = (os.path.getsize(log) - log_before) / 1024
            f["seconds"] = length + (settle_s if kind else 0)
            f["cpu_pct"] = 100.0 * f.pop("cpu_ns", 0) / max(1.0, f.pop("wall_ns", 1.0))
        try:
            f["rss_after_mb"], f["fds_after"] = rss_fds()
        except (OSError, StopIteration):
            f["rss_after_mb"], f["fds_after"] = -1, -1
    done.set()
    for th in threads:
        th.join()
    for r in reports:
        print(r)
    print()
    print("%-28s %9s %6s %21s %11s %11s %8s" % ("", "stall ms", "core%", "RSS MB before/peak/after",
                                               "fds peak", "log KB/s", "GET ms"))
    for name, _ in phases:
        f = figures[name]
        print("%-28s %9.1f %6.1f %7.1f/%6.1f/%6.1f %11d %11.1f %8.1f%s" % (
            name, f["stall_ms"], f["cpu_pct"], f["rss_before_mb"], f.get("rss_peak_mb", 0), f["rss_after_mb"],
            f.get("fds_peak", 0), f["log_growth_kb"] / max(1, f["seconds"]), f["get_max_ms"],
            "  (%d GETs failed)" % f["get_failed"] if f["get_failed"] else ""))
    print("targets: stall under 20 ms, each GET within 50 ms, memory and descriptors back after the quiet seconds")


if __name__ == "__main__":
    role = sys.argv[1]
    if role == "ports":
        ports()
    elif role == "linkserver":
        asyncio.run(link_server(int(sys.argv[2]), sys.argv[3], float(sys.argv[4])))
    elif role == "run":
        run(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6]), int(sys.argv[7]),
            int(sys.argv[8]), float(sys.argv[9]), float(sys.argv[10]), float(sys.argv[11]))
    elif role == "attack":
        kind, seconds = sys.argv[2], float(sys.argv[-1])
        if kind == "datagrams":
            attack_datagrams(int(sys.argv[3]), seconds)
        elif kind == "connections":
            asyncio.run(attack_connections(int(sys.argv[3]), seconds))
        elif kind == "clients":
            asyncio.run(attack_clients(int(sys.argv[3]), seconds))
        elif kind == "flag":
            attack_flag(sys.argv[3], seconds)
    else:
        sys.exit("unknown role " + role)
