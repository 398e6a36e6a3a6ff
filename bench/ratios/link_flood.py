#!/usr/bin/env python3
"""Hostile peers of the link server, a network I/O adapter and a PJLink
projector for bench/ratios/link_flood.sh; everything on loopback.

  link_flood.py devices ADAPTERPORT PJLINKPORT GO SECONDS
                                  an adapter and a projector that greet the
                                  program and, once the file GO exists, flood
                                  it with lines (commands, garbage)
  link_flood.py attack LINKPORT SECONDS
                                  peers of the program's link server (which
                                  has a link password): large pings that
                                  are never read, unidentified
                                  messages, a thousand connections, wrong
                                  link passwords, a stray byte
The normal GET and the samples come from network_flood.py's monitor.
"""
import asyncio
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from network_flood import monitor, raise_descriptor_limit, utf16  # noqa: E402

END = "\u00b0||\u00b0"
DEG = "\u00b0"


class Tally:
    def __init__(self):
        self.n = {}

    def add(self, key, k=1):
        self.n[key] = self.n.get(key, 0) + k


tally = Tally()


# ---- the devices ----------------------------------------------------------------

async def devices(adapter_port, pjlink_port, go, seconds):
    stop_at = time.monotonic() + seconds

    async def flood_lines(writer, greeting, lines):
        writer.write(greeting)
        while not os.path.exists(go) and time.monotonic() < stop_at:
            await asyncio.sleep(0.05)
        while time.monotonic() < stop_at:
            writer.write(lines)
            try:
                await asyncio.wait_for(writer.drain(), 1)
            except (asyncio.TimeoutError, ConnectionError):
                if writer.is_closing():
                    return
            await asyncio.sleep(0.001)

    async def on_adapter(reader, writer):
        tally.add("adapter connections")
        lines = b".START\n.PAUSE\n.STOP\n.SHUTDOWN_PROGRAM\n" + b"x" * 2000 + b"\n"
        await flood_lines(writer, b"8Pin-Input-Server to Tarvix-Client\n", lines * 20)

    async def on_projector(reader, writer):
        tally.add("projector connections")
        lines = (b"%1POWR=1\r" + b"g" * 3000 + b"\r%1NAME=" + b"n" * 500 + b"\r") * 20
        await flood_lines(writer, b"PJLINK 0\r", lines)

    servers = [await asyncio.start_server(on_adapter, "127.0.0.1", adapter_port),
               await asyncio.start_server(on_projector, "127.0.0.1", pjlink_port)]
    await asyncio.sleep(seconds)
    for s in servers:
        s.close()
    for k in sorted(tally.n):
        print("devices: %-26s %d" % (k, tally.n[k]))


# ---- the link server's peers ---------------------------------------------------------

async def attack(port, seconds):
    raise_descriptor_limit()
    stop_at = time.monotonic() + seconds

    async def pinger(source):
        # Never reads; not identified (the server has a link password).
        try:
            _, w = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            tally.add("pinger refused")
            return
        big = utf16("^RequestPing=" + "p" * 400000 + END)
        while time.monotonic() < stop_at and not w.is_closing():
            w.write(big)
            tally.add("ping bytes", len(big))
            try:
                await asyncio.wait_for(w.drain(), 2)
            except (asyncio.TimeoutError, ConnectionError):
                break
        tally.add("pinger ended")

    async def chatter():
        # Unidentified messages as fast as the server takes them.
        try:
            _, w = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.3", 0))
        except OSError:
            return
        block = utf16(("^RequestProjectName" + DEG + "^RequestFile=/etc/hostname" + END) * 2000)
        while time.monotonic() < stop_at and not w.is_closing():
            w.write(block)
            tally.add("unidentified messages", 4000)
            try:
                await asyncio.wait_for(w.drain(), 2)
            except (asyncio.TimeoutError, ConnectionError):
                break

    async def crowd():
        # A thousand connections from one address, held.
        held = []
        for _ in range(1000):
            if time.monotonic() >= stop_at:
                break
            try:
                held.append(await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.4", 0)))
                tally.add("crowd connections opened")
            except OSError:
                tally.add("crowd connections failed")
        await asyncio.sleep(max(0.0, stop_at - time.monotonic()))
        for _, w in held:
            w.close()

    async def guesser():
        # Wrong proofs, one connection each.
        while time.monotonic() < stop_at:
            try:
                r, w = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.5", 0))
                data = await asyncio.wait_for(r.read(4096), 2)
                if b"^\x00R\x00e\x00q\x00" in data:
                    w.write(utf16("^Identification=602;" + "1" * 32 + ";" + "0" * 64 + END))
                    tally.add("wrong proofs")
                else:
                    tally.add("guess connection refused")
                await asyncio.wait_for(r.read(4096), 2)
                w.close()
            except (OSError, asyncio.TimeoutError):
                tally.add("guess connection failed")
            await asyncio.sleep(0.01)

    async def stray():
        # One byte out of step, then messages: the server must read on.
        try:
            _, w = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.6", 0))
        except OSError:
            return
        w.write(b"x" + utf16("^RequestPing=after" + END))
        await asyncio.sleep(max(0.0, stop_at - time.monotonic()))
        w.close()

    tasks = [pinger("127.0.0.2"), pinger("127.0.0.7"), chatter(), crowd(), guesser(), stray()]
    await asyncio.gather(*tasks, return_exceptions=True)
    for k in sorted(tally.n):
        print("link peers: %-26s %d" % (k, tally.n[k]))


if __name__ == "__main__":
    role = sys.argv[1]
    if role == "devices":
        asyncio.run(devices(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5])))
    elif role == "attack":
        asyncio.run(attack(int(sys.argv[2]), float(sys.argv[3])))
    elif role == "monitor":
        monitor(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    else:
        sys.exit("unknown role " + role)
