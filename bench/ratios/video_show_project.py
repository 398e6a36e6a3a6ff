#!/usr/bin/env python3
"""Writes the video show bench/ratios/video_show.sh plays.

  video_show_project.py <folder> <video> <picture> [seconds] [name]

<folder>/<name>.ZEL_Project_mirevo_zuzezuvo (name default videoshow): two
object tracks (addresses 1 and 2) with one load-object command each from 0 s:
the video at address 1 (none when <video> is "-"), the picture at address 2,
both for <seconds> (default 60); the screen's ratio is the video's, 16:9. The
project file
is UTF-16LE without byte-order mark, lines end in CR LF.
"""
import os
import sys

SECOND = 10_000_000  # project time unit: 100 ns


def main():
    folder, video, picture = sys.argv[1:4]
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    name = sys.argv[5] if len(sys.argv) > 5 else "videoshow"
    video_command = ["Type=13", "CommandGUID=1", "Address=1", "StartTime=0",
                     f"Duration={seconds * SECOND}", "StreamVideo=1", "VideoPlayback_0=1",
                     "SMOD_SourceType=0", f"SMOD_SourceFile={video}"]
    picture_command = ["Type=13", "CommandGUID=2", "Address=2", "StartTime=0",
                       f"Duration={seconds * SECOND}", f"ImageFile={picture}"]
    commands = ([video_command] if video != "-" else []) + [picture_command]
    lines = ["[ZEL-FileSettings]", "Is-WideStringFile=1",
             "[ZEL Tarvix 2 Multitrack Project]", "Version=6.00",
             "[Global_Settings]", f"Length={(seconds + 10) * SECOND}", "TrackCount=2",
             "[TrackInfos_0]", "Type=TMirevoObjectSpurControl", "Address=1",
             "[TrackInfos_1]", "Type=TMirevoObjectSpurControl", "Address=2",
             # The screen has the video's ratio, so that the output window
             # over the screen keeps its full size (it keeps the screen's
             # ratio in window mode).
             "[Mirevo_GlobalDevice_0]", "AspectRatio_Screen=1.777778", "AspectRatio_Project=1.777778",
             "[Project_Globals]", f"CommandCount={len(commands)}"]
    for i, command in enumerate(commands):
        lines += [f"[Command_{i}]"] + command
    with open(os.path.join(folder, f"{name}.ZEL_Project_mirevo_zuzezuvo"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-16-le"))


if __name__ == "__main__":
    main()
