#!/usr/bin/env python3
"""Writes the projects bench/ratios/runtime.sh runs the program with.

  runtime_projects.py <folder>

<folder>/commands50k.ZEL_Project_mirevo_zuzezuvo: a control track with 50,000
control commands (100 channels, one command every 5 s on each, actions idle).
<folder>/twosounds.ZEL_Project_mirevo_zuzezuvo: two wave tracks, each with one
reference to a 90 s sine WAV written next to it (440 Hz and 660 Hz).
Project files are UTF-16LE without byte-order mark, lines end in CR LF.
"""
import math
import os
import struct
import sys
import wave

SECOND = 10_000_000  # project time unit: 100 ns


def write_project(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-16-le"))


def header(length, tracks):
    lines = ["[ZEL-FileSettings]", "Is-WideStringFile=1",
             "[ZEL Tarvix 2 Multitrack Project]", "Version=6.00",
             "[Global_Settings]", f"Length={length}", f"TrackCount={len(tracks)}"]
    for i, (kind, address) in enumerate(tracks):
        lines += [f"[TrackInfos_{i}]", f"Type={kind}", f"Address={address}"]
    return lines


def commands50k(path, count=50_000, channels=100):
    rows = count // channels
    lines = header((rows + 1) * 5 * SECOND, [("TControlSpurControl", 0)])
    lines += ["[Project_Globals]", f"CommandCount={count}"]
    for k in range(count):
        lines += [f"[Command_{k}]", "Type=9", f"CommandGUID={k + 1}", "Address=0",
                  f"ChannelNr={k % channels}", f"StartTime={(k // channels) * 5 * SECOND}",
                  f"Duration={SECOND}", f"ID=C{k}"]
    write_project(path, lines)


def sine_wav(path, freq, seconds, rate=48000):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        period = [int(8000 * math.sin(2 * math.pi * freq * i / rate)) for i in range(rate)]
        second = b"".join(struct.pack("<hh", v, v) for v in period)
        for _ in range(seconds):
            w.writeframes(second)


def twosounds(folder, seconds=90):
    sounds = []
    for i, freq in enumerate((440, 660)):
        name = os.path.join(folder, f"sound{i}.wav")
        sine_wav(name, freq, seconds)
        sounds.append(name)
    lines = header((seconds + 10) * SECOND, [("TWaveSpurControl", 0), ("TWaveSpurControl", 1)])
    lines += ["[Project_Globals]", f"CommandCount={len(sounds)}"]
    for k, name in enumerate(sounds):
        lines += [f"[Command_{k}]", "Type=2", f"CommandGUID={k + 1}", f"Address={k}",
                  f"StartTime={k * SECOND}", f"Duration={seconds * SECOND}", f"WaveFile={name}"]
    write_project(os.path.join(folder, "twosounds.ZEL_Project_mirevo_zuzezuvo"), lines)


def main():
    folder = sys.argv[1]
    commands50k(os.path.join(folder, "commands50k.ZEL_Project_mirevo_zuzezuvo"))
    twosounds(folder)


if __name__ == "__main__":
    main()
