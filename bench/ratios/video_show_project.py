#!/usr/bin/env python3
"""Writes the shows bench/ratios/video_show.sh and video_show_several.sh play.

  video_show_project.py <folder> <video> <picture> [seconds] [name]
  video_show_project.py --several <folder> <seconds> <video> <video> <video> <video>

The first form: <folder>/<name>.ZEL_Project_mirevo_zuzezuvo (name default
videoshow): two object tracks (addresses 1 and 2) with one load-object
command each from 0 s: the picture at address 1, the video at address 2
(none when <video> is "-"), drawn over the picture and covering it, as the
video fills the screen, both for <seconds> (default 60); the screen's ratio
is the video's, 16:9.

The second form: <folder>/several.ZEL_Project_mirevo_zuzezuvo: four object
tracks (addresses 1 to 4), each playing its video from 0 s for <seconds>,
scaled to half the scene's width and height and moved into one of its
quarters (the left two on the left head, the right two on the right head of
two 16:9 heads side by side); the screen's ratio is the two heads', 32:9.

The project file is UTF-16LE without byte-order mark, lines end in CR LF.
"""
import os
import sys

SECOND = 10_000_000  # project time unit: 100 ns


def video_command(address, video, seconds):
    return ["Type=13", f"CommandGUID={address}", f"Address={address}", "StartTime=0",
            f"Duration={seconds * SECOND}", "StreamVideo=1", "VideoPlayback_0=1",
            "SMOD_SourceType=0", f"SMOD_SourceFile={video}"]


def write(folder, name, tracks, aspect, seconds, commands):
    lines = ["[ZEL-FileSettings]", "Is-WideStringFile=1",
             "[ZEL Tarvix 2 Multitrack Project]", "Version=6.00",
             "[Global_Settings]", f"Length={(seconds + 10) * SECOND}", f"TrackCount={tracks}"]
    for t in range(tracks):
        lines += [f"[TrackInfos_{t}]", "Type=TMirevoObjectSpurControl", f"Address={t + 1}"]
    # The screen has the heads' ratio, so that the output window over the
    # screen keeps its full size (it keeps the screen's ratio in window mode).
    lines += ["[Mirevo_GlobalDevice_0]", f"AspectRatio_Screen={aspect}", f"AspectRatio_Project={aspect}",
              "[Project_Globals]", f"CommandCount={len(commands)}"]
    for i, command in enumerate(commands):
        lines += [f"[Command_{i}]"] + command
    with open(os.path.join(folder, f"{name}.ZEL_Project_mirevo_zuzezuvo"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-16-le"))


def main():
    if sys.argv[1] == "--several":
        folder, seconds, videos = sys.argv[2], int(sys.argv[3]), sys.argv[4:8]
        commands = []
        guid = 10
        for i, video in enumerate(videos):
            address = i + 1
            # The scene is 2 x 16/9 wide and 2 high in world units, each
            # head 16/9 of it; an object of scale 1 is 16/9 x 1 (half a
            # head's width, half its height). Scaled by 2 and 1 it fills a
            # quarter of the scene; its centre at the quarter's.
            x = -16 / 9 if i < 2 else 16 / 9
            y = 0.5 if i % 2 == 0 else -0.5
            commands.append(video_command(address, video, seconds))
            for values in (["Type=24", "X=2", "Y=1", "Z=1"], ["Type=18", f"X={x:.6f}", f"Y={y}", "Z=0"]):
                guid += 1
                commands.append([values[0], f"CommandGUID={guid}", f"Address={address}", "StartTime=0",
                                 "Duration=1"] + values[1:])
        write(folder, "several", 4, "3.555556", seconds, commands)
        return
    folder, video, picture = sys.argv[1:4]
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    name = sys.argv[5] if len(sys.argv) > 5 else "videoshow"
    picture_command = ["Type=13", "CommandGUID=1", "Address=1", "StartTime=0",
                       f"Duration={seconds * SECOND}", f"ImageFile={picture}"]
    commands = [picture_command] + ([video_command(2, video, seconds)] if video != "-" else [])
    write(folder, name, 2, "1.777778", seconds, commands)


if __name__ == "__main__":
    main()
