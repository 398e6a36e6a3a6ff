#!/usr/bin/env python3
"""Peers for bench/ratios/websocket_flood.sh, on loopback only.

  flood PORT SECONDS   WebSocket peers that upgrade, shrink their receive
                       buffer to 4 KB, send masked pings of 100 bytes as fast
                       as they can and never read; each opens a new
                       connection when the server ends one, until SECONDS
                       are over. Next to them a page-like client subscribed
                       to live channels tells the longest gap between its
                       channel messages.
  rss PID              the resident memory of PID in MB.
"""
import asyncio
import json
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from network_flood import rpc, ws_frame, ws_open  # noqa: E402


def ping_block(count):
    frame = bytearray([0x89, 0x80 | 94]) + os.urandom(4) + os.urandom(94)
    return bytes(frame) * count


async def pinger(port, source, until, tally):
    block = ping_block(1000)
    while time.monotonic() < until:
        try:
            reader, writer = await ws_open(port, source, rcvbuf=4096)
        except (OSError, ConnectionError, asyncio.TimeoutError):
            tally["refused"] = tally.get("refused", 0) + 1
            await asyncio.sleep(0.05)
            continue
        tally["connections"] = tally.get("connections", 0) + 1
        try:
            while time.monotonic() < until:
                writer.write(block)
                tally["pings"] = tally.get("pings", 0) + 1000
                await asyncio.wait_for(writer.drain(), 1)
                if writer.transport.is_closing():
                    break
        except asyncio.TimeoutError:
            # The server does not take more now; the connection is given up.
            tally["stuck"] = tally.get("stuck", 0) + 1
        except (OSError, ConnectionError):
            pass
        writer.transport.abort()


async def read_frame(reader):
    head = await reader.readexactly(2)
    n = head[1] & 0x7F
    if n == 126:
        n = struct.unpack(">H", await reader.readexactly(2))[0]
    elif n == 127:
        n = struct.unpack(">Q", await reader.readexactly(8))[0]
    return head[0] & 0x0F, await reader.readexactly(n)


async def subscriber(port, until, tally):
    reader, writer = await ws_open(port, "127.0.0.1")
    for channel in ("idle", "cpu", "fps", "Playposition"):
        writer.write(ws_frame(rpc("sgc@subscribe", {"channel": channel})))
    last = None
    gap = 0.0
    events = 0
    try:
        while time.monotonic() < until:
            opcode, data = await asyncio.wait_for(read_frame(reader), max(0.1, until - time.monotonic()))
            if opcode == 9:
                writer.write(bytes([0x8A, 0x80 | len(data)]) + b"\0\0\0\0" + data)
            if opcode != 1 or b"sgc@event" not in data:
                continue
            now = time.monotonic()
            events += 1
            if last is not None:
                gap = max(gap, now - last)
            last = now
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, OSError):
        pass
    writer.close()
    tally["channel messages"] = events
    tally["channel messages, longest gap ms"] = round(gap * 1000, 1)


async def flood(port, seconds):
    until = time.monotonic() + seconds
    tally = {}
    await asyncio.gather(subscriber(port, until, tally),
                         *(pinger(port, "127.0.0.%d" % (2 + i), until, tally) for i in range(2)))
    for key, value in tally.items():
        print(f"websocket flood: {key}: {value}")


def rss(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS"):
            return int(line.split()[1]) / 1024
    return 0.0


if __name__ == "__main__":
    role = sys.argv[1]
    if role == "flood":
        asyncio.run(flood(int(sys.argv[2]), float(sys.argv[3])))
    elif role == "rss":
        print(f"{rss(int(sys.argv[2])):.0f}")
    else:
        sys.exit("unknown role " + role)
