#!/usr/bin/env python3
"""Peers for bench/ratios/network_flood.sh, each role in a process of its own.

  network_flood.py hash PASSWORD                  the stored form of a password
  network_flood.py linkserver PORT GO SECONDS MB  an instance-link server, hostile once the
                                                  file GO exists
  network_flood.py flood PORT SECONDS BIGFILE ADDRESSES
                                                  slow clients from ADDRESSES loopback addresses,
                                                  a WebSocket peer that never reads, a rate
                                                  flooder, password guessers
  network_flood.py port | portpair                a free loopback port, two consecutive ones
  network_flood.py figures OUT ALIVE [LOGSIZES...] the figures of a run, idle beside flood
  network_flood.py monitor PID PORT IDLE FLOOD OUT
                                                  samples the program: main-thread stall,
                                                  resident memory, descriptors, a normal GET;
                                                  OUT.started appears when it begins
Everything runs on loopback; the flooders use addresses 127.0.0.2 and up, the
normal GET comes from 127.0.0.1.
"""
import asyncio
import base64
import hashlib
import json
import logging
import os
import resource
import socket
import struct
import sys
import threading
import time


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


# ---- stored password ---------------------------------------------------------

def password_hash(password, iterations=100000):
    salt = os.urandom(16)
    key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, 32)
    return "$pbkdf2-sha256$%d$%s$%s" % (iterations, base64.b64encode(salt).decode(), base64.b64encode(key).decode())


# ---- hostile instance-link server ------------------------------------------

def utf16(text):
    return text.encode("utf-16-le")


async def link_server(port, go, seconds, megabytes):
    """Greets the client; once the file GO exists sends a stray byte, a message
    without its end and a long run of bytes without any end tag. Reads nothing."""
    end = "\u00b0||\u00b0"
    stop_at = time.monotonic() + seconds

    async def on_command(reader, writer):
        try:
            writer.write(utf16("^Authentification:602" + end))
            while not os.path.exists(go) and time.monotonic() < stop_at:
                await asyncio.sleep(0.1)
            writer.write(b"\x01")  # one odd byte
            writer.write(utf16("^SendStatus=3;0"))  # never ended
            chunk = utf16("x" * 32768)
            for _ in range(max(1, megabytes * 1024 * 1024 // len(chunk))):
                writer.write(chunk)
                await writer.drain()
            await asyncio.sleep(max(0.0, stop_at - time.monotonic()))
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def on_stream(reader, writer):
        await asyncio.sleep(max(0.0, stop_at - time.monotonic()))
        writer.close()

    a = await asyncio.start_server(on_command, "127.0.0.1", port)
    b = await asyncio.start_server(on_stream, "127.0.0.1", port + 1)
    async with a, b:
        await asyncio.sleep(seconds)


# ---- WebSocket client framing -------------------------------------------------

def ws_frame(text, opcode=1):
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x80 | opcode])
    n = len(data)
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def rpc(method, params):
    return json.dumps({"jsonrpc": "2.0", "method": method, "params": params})


async def ws_open(port, source, rcvbuf=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.bind((source, 0))
    sock.setblocking(False)
    await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
    reader, writer = await asyncio.open_connection(sock=sock)
    writer.write(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                  % (port, base64.b64encode(os.urandom(16)).decode())).encode())
    head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 5)
    if b" 101 " not in head.split(b"\r\n")[0]:
        writer.close()
        raise ConnectionError("no upgrade")
    return reader, writer


# ---- the flood ------------------------------------------------------------------

class Tally:
    def __init__(self):
        self.n = {}

    def add(self, key, k=1):
        self.n[key] = self.n.get(key, 0) + k


async def open_from(port, source):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.setblocking(False)
    await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
    return await asyncio.open_connection(sock=sock)


async def slowloris(port, source, deadline, tally):
    """A request head one byte a second, again and again."""
    while time.monotonic() < deadline:
        try:
            reader, writer = await open_from(port, source)
            tally.add("slow heads opened")
            for b in b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 10000:
                if time.monotonic() >= deadline or reader.at_eof():
                    break
                writer.write(bytes([b]))
                await writer.drain()
                await asyncio.sleep(1)
            writer.close()
        except (ConnectionError, OSError, asyncio.TimeoutError):
            tally.add("slow heads refused")
        await asyncio.sleep(0.5)


async def idle_holder(port, source, deadline, tally):
    """Opens a connection and sends nothing."""
    while time.monotonic() < deadline:
        try:
            reader, writer = await open_from(port, source)
            tally.add("idle connections opened")
            try:
                await asyncio.wait_for(reader.read(), max(0.1, deadline - time.monotonic()))
            except asyncio.TimeoutError:
                pass
            writer.close()
        except (ConnectionError, OSError):
            tally.add("idle connections refused")
            await asyncio.sleep(0.2)


async def slow_reader(port, source, path, deadline, tally):
    """Asks for the large file and takes 4 KB a second."""
    while time.monotonic() < deadline:
        try:
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.bind((source, 0))
            sock.setblocking(False)
            await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
            reader, writer = await asyncio.open_connection(sock=sock, limit=4096)
            writer.write(b"GET /" + path + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            tally.add("slow file readers")
            while time.monotonic() < deadline:
                data = await reader.read(4096)
                if not data:
                    break
                tally.add("slow file bytes read", len(data))
                await asyncio.sleep(1)
            writer.close()
        except (ConnectionError, OSError):
            await asyncio.sleep(0.5)


async def big_post(port, source, deadline, tally):
    """Announces a body of 1 GiB and sends as fast as the server takes it."""
    chunk = b"p" * 65536
    while time.monotonic() < deadline:
        try:
            reader, writer = await open_from(port, source)
            writer.write(b"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n")
            tally.add("large bodies started")
            while time.monotonic() < deadline and not reader.at_eof():
                writer.write(chunk)
                await asyncio.wait_for(writer.drain(), 2)
                tally.add("large body bytes sent", len(chunk))
            writer.close()
        except (ConnectionError, OSError, asyncio.TimeoutError):
            pass
        await asyncio.sleep(0.2)


async def deaf_websocket(port, source, deadline, tally):
    """Subscribes to every channel, asks for complete updates once a second
    and never reads."""
    channels = ["cpu", "fps", "idle", "Vol_Out", "PlaybackStatus", "Playposition_long", "Playposition",
                "PlaybackSpeed", "ProjectLength", "ProjectName", "ControlCommandsList", "ZELWebCommands",
                "ZELWebControlStates", "LivePlayers"]
    while time.monotonic() < deadline:
        try:
            reader, writer = await ws_open(port, source, rcvbuf=4096)
            tally.add("deaf WebSockets opened")
            for c in channels:
                writer.write(ws_frame(rpc("sgc@subscribe", {"channel": c})))
            while time.monotonic() < deadline and not reader.at_eof():
                writer.write(ws_frame(rpc("sgc@message", {"message": ".Channels_Refresh"})))
                await asyncio.wait_for(writer.drain(), 2)
                await asyncio.sleep(1)
            writer.close()
        except (ConnectionError, OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            tally.add("deaf WebSockets ended")
        await asyncio.sleep(0.5)


async def rate_flooder(port, source, deadline, tally):
    """Sends help requests far over the message rate."""
    while time.monotonic() < deadline:
        try:
            reader, writer = await ws_open(port, source)
            tally.add("rate flooders opened")
            while time.monotonic() < deadline and not reader.at_eof():
                for _ in range(50):
                    writer.write(ws_frame(rpc("sgc@message", {"message": ".Help"})))
                await asyncio.wait_for(writer.drain(), 2)
                tally.add("flood messages sent", 50)
                await asyncio.sleep(0.01)
            writer.close()
        except (ConnectionError, OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            pass
        await asyncio.sleep(0.2)


async def guesser(port, source, deadline, tally):
    """Tries passwords as fast as the server answers them."""
    n = 0
    while time.monotonic() < deadline:
        try:
            reader, writer = await ws_open(port, source)
            while time.monotonic() < deadline:
                n += 1
                writer.write(ws_frame(rpc("sgc@authentication", {"user": "web", "password": "guess%d" % n})))
                await writer.drain()
                tally.add("passwords guessed")
                await asyncio.wait_for(reader.read(4096), 5)
        except (ConnectionError, OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            pass
        await asyncio.sleep(0.05)


async def flood(port, seconds, bigfile, addresses):
    raise_descriptor_limit()
    # Writes to connections the server has closed are expected by the
    # hundred; the event loop would warn of each.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    deadline = time.monotonic() + seconds
    tally = Tally()
    addr = lambda i: "127.0.0.%d" % (2 + i % max(1, min(addresses, 190)))
    tasks = []
    for i in range(400):
        tasks.append(slowloris(port, addr(i), deadline, tally))
    for i in range(1000):
        tasks.append(idle_holder(port, addr(i), deadline, tally))
    for i in range(10):
        tasks.append(slow_reader(port, addr(i), bigfile.encode(), deadline, tally))
    for i in range(4):
        tasks.append(big_post(port, addr(i), deadline, tally))
    tasks.append(deaf_websocket(port, "127.0.0.201", deadline, tally))
    tasks.append(rate_flooder(port, "127.0.0.202", deadline, tally))
    for i in range(4):
        tasks.append(guesser(port, "127.0.0.%d" % (203 + i), deadline, tally))
    await asyncio.gather(*tasks, return_exceptions=True)
    for k in sorted(tally.n):
        print("flood: %-26s %d" % (k, tally.n[k]))


# ---- the monitor --------------------------------------------------------------

def monitor(pid, port, idle_s, flood_s, out):
    stat = "/proc/%d/task/%d/schedstat" % (pid, pid)
    phases = {"idle": {}, "flood": {}}
    t0 = time.monotonic()
    stop = t0 + idle_s + flood_s

    def phase(t):
        return "idle" if t - t0 < idle_s else "flood"

    def put(name, key, value, how=max):
        p = phases[name]
        p[key] = how(p.get(key, value), value)

    def sampler():
        # The main thread's longest stretch on the processor without a break
        # (a wait off the processor shows in the normal GET).
        last_cpu, last_ready = (int(v) for v in open(stat).read().split()[:2])
        last_t = time.monotonic()
        busy_since = None
        next_mem = 0
        while time.monotonic() < stop:
            time.sleep(0.002)
            try:
                cpu, ready = (int(v) for v in open(stat).read().split()[:2])
            except (OSError, ValueError, IndexError):
                if not os.path.exists("/proc/%d" % pid):
                    return
                continue
            t = time.monotonic()
            p = phases[phase(t)]
            p["cpu_ns"] = p.get("cpu_ns", 0) + cpu - last_cpu
            p["wall_ns"] = p.get("wall_ns", 0) + (t - last_t) * 1e9
            # Time ready to run but left waiting for a processor.
            put(phase(t), "ready_wait_ms", (ready - last_ready) / 1e6)
            last_ready = ready
            if cpu - last_cpu >= 0.8 * (t - last_t) * 1e9:
                busy_since = busy_since or last_t
                put(phase(t), "stall_ms", (t - busy_since) * 1000)
            else:
                busy_since = None
            last_cpu, last_t = cpu, t
            if t >= next_mem:
                next_mem = t + 0.1
                try:
                    rss = next(int(l.split()[1]) for l in open("/proc/%d/status" % pid) if l.startswith("VmRSS"))
                    fds = len(os.listdir("/proc/%d/fd" % pid))
                except (OSError, StopIteration) as e:
                    phases[phase(t)]["sample_error"] = str(e)
                    continue
                put(phase(t), "rss_mb", rss / 1024)
                put(phase(t), "fds", fds)

    def prober():
        # A normal GET of the start page from 127.0.0.1 every 25 ms.
        while time.monotonic() < stop:
            t = time.monotonic()
            ok = False
            why = "no answer"
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=3) as s:
                    put(phase(t), "connect_max_ms", (time.monotonic() - t) * 1000)
                    s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                    data = b""
                    while True:
                        part = s.recv(65536)
                        if not part:
                            break
                        data += part
                    ok = data.startswith(b"HTTP/1.1 200")
                    why = data.split(b"\r\n")[0].decode(errors="replace") or "closed without an answer"
            except OSError as e:
                why = type(e).__name__
            ms = (time.monotonic() - t) * 1000
            p = phases[phase(t)]
            p.setdefault("get_ms", []).append(ms)
            if not ok:
                p["get_failed"] = p.get("get_failed", 0) + 1
                p.setdefault("why", {})
                p["why"][why] = p["why"].get(why, 0) + 1
            time.sleep(max(0.0, 0.025 - ms / 1000))

    open(out + ".started", "w").close()
    threads = [threading.Thread(target=sampler), threading.Thread(target=prober)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for p in phases.values():
        g = sorted(p.pop("get_ms", [0.0]))
        p["get_max_ms"] = g[-1]
        p["get_p99_ms"] = g[min(len(g) - 1, int(len(g) * 0.99))]
        p["gets"] = len(g)
        p.setdefault("get_failed", 0)
        p.setdefault("stall_ms", 0.0)
        p.setdefault("connect_max_ms", 0.0)
        p.setdefault("ready_wait_ms", 0.0)
        p["cpu_pct"] = 100.0 * p.pop("cpu_ns", 0) / max(1.0, p.pop("wall_ns", 1.0))
    json.dump(phases, open(out, "w"))


# ---- ports and the printed figures (shared with link_flood.sh) -----------------

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    return s.getsockname()[1]


def free_port_pair():
    """Two consecutive free ports (a link server's commands and files)."""
    for p in range(47300, 47900, 2):
        try:
            a = socket.socket()
            a.bind(("127.0.0.1", p))
            b = socket.socket()
            b.bind(("127.0.0.1", p + 1))
            a.close()
            b.close()
            return p
        except OSError:
            pass
    return 0


def figures(path, alive, log_growth=None):
    """The idle and flood figures side by side; log_growth: (idle, flood) KB/s."""
    f = json.load(open(path))
    i, x = f["idle"], f["flood"]

    def row(name, a, b, unit, note=""):
        print(f"{name:<34} {a:>10} {b:>12}  {unit:<5} {note}")

    row("", "idle", "flood", "")
    row("main thread longest stall", f"{i['stall_ms']:.1f}", f"{x['stall_ms']:.1f}", "ms")
    row("main thread busy", f"{i['cpu_pct']:.1f}", f"{x['cpu_pct']:.1f}", "%")
    row("main thread waiting for a processor", f"{i['ready_wait_ms']:.1f}", f"{x['ready_wait_ms']:.1f}", "ms",
        "longest, in one 2 ms sample")
    row("resident memory (peak)", f"{i.get('rss_mb', 0):.0f}", f"{x.get('rss_mb', 0):.0f}", "MB")
    row("descriptors in use (peak)", i.get("fds", 0), x.get("fds", 0), "")
    if log_growth:
        row("log growth", f"{log_growth[0]:.1f}", f"{log_growth[1]:.1f}", "KB/s")
    ok = x["get_max_ms"] < 50 and x["get_failed"] == 0
    row("normal GET, longest", f"{i['get_max_ms']:.1f}", f"{x['get_max_ms']:.1f}", "ms",
        f"target < 50 ms throughout: {'ok' if ok else 'OVER'}")
    row("  of which connecting, longest", f"{i['connect_max_ms']:.1f}", f"{x['connect_max_ms']:.1f}", "ms")
    row("normal GET, p99", f"{i['get_p99_ms']:.1f}", f"{x['get_p99_ms']:.1f}", "ms")
    row("normal GETs sent / failed", f"{i['gets']}/{i['get_failed']}", f"{x['gets']}/{x['get_failed']}", "")
    for name, p in f.items():
        for why, n in sorted(p.get("why", {}).items()):
            print(f"  normal GET failed ({name}): {why} x{n}")
    print(f"program still running after the flood: {alive}")


if __name__ == "__main__":
    role = sys.argv[1]
    if role == "port":
        print(free_port())
    elif role == "portpair":
        print(free_port_pair())
    elif role == "figures":
        growth = None
        if len(sys.argv) > 4:
            start, idle_end, flood_end, idle_s, flood_s = (float(v) for v in sys.argv[4:9])
            growth = ((idle_end - start) / 1024 / idle_s, (flood_end - idle_end) / 1024 / flood_s)
        figures(sys.argv[2], sys.argv[3], growth)
    elif role == "hash":
        print(password_hash(sys.argv[2]))
    elif role == "linkserver":
        asyncio.run(link_server(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), int(sys.argv[5])))
    elif role == "flood":
        asyncio.run(flood(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], int(sys.argv[5])))
    elif role == "monitor":
        monitor(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    else:
        sys.exit("unknown role " + role)
