#!/usr/bin/env python3
"""A show with one bad file of each kind beside good media, next to the same
show without the bad files, both played in this run on one virtual X server.

The good media: a video whose frames code their number in their grey (shown
in the output's top left quarter) and a red picture (top right). The bad
files, each on an address of its own in the bottom row: a truncated ASCII
PLY, a PLY header claiming 100 million vertices, a garbage OBJ, a model whose
texture is missing, a missing model, picture and video, an effect file that
includes itself, a technique whose pixel shader loops very long, .webp, .tif
and .dds pictures, a truncated PNG, an empty one, a text file named .png, a
PNG header claiming 100000 x 100000 pixels, a 7000 x 5000 picture, a
left-over partial "_Backup_Actual" and stale "_Backup_Previous" beside the
project, and the window layout, multi-head presets and video thumbnails of
the first show's data root overwritten with garbage.

Each show is opened with a silent start and played; after a warm-up the
output window is sampled for MEASURE_SECONDS (default 20): the video's frames
shown a second (decoded from the grey), whether the picture is shown, and how
many bytes the log file grew (and the console output, for information). Then a handed-over pause must be logged (the
program is alive and answers) and SIGTERM must end it. Printed per show, and
the show with bad files against the one without: the video's rate ratio
(goal at least 0.80) and the log growth against its bound (the baseline's
growth plus 64 kB a minute).

    bench/ratios/bad_files.py <build folder>
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MEASURE_SECONDS = float(os.environ.get("MEASURE_SECONDS", "20"))
WARMUP_SECONDS = float(os.environ.get("WARMUP_SECONDS", "15"))
LOG_BOUND_PER_MINUTE = 64 * 1024
CODES = 28  # frame i shows luma 16 + 8 (i mod CODES)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def png(path, width, height, rgb):
    """A PNG of one colour, written row by row (large ones too)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    packer = zlib.compressobj(6)
    parts = [packer.compress(row) for _ in range(height)]
    parts.append(packer.flush())
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(parts)))
        f.write(chunk(b"IEND", b""))


def coded_video(path, frames, width=160, height=120):
    """VP8 in WebM at 25 fps; frame i grey with luma 16 + 8 (i mod CODES)."""
    gst = subprocess.Popen(
        ["gst-launch-1.0", "-q", "fdsrc", "fd=0", "!", "rawvideoparse", "format=i420", "width=%d" % width,
         "height=%d" % height, "framerate=25/1", "!", "vp8enc", "deadline=1", "keyframe-max-dist=5",
         "target-bitrate=2000000", "!", "webmmux", "!", "filesink", "location=" + path],
        stdin=subprocess.PIPE)
    chroma = bytes([128]) * (2 * (width // 2) * (height // 2))
    for i in range(frames):
        gst.stdin.write(bytes([16 + 8 * (i % CODES)]) * (width * height) + chroma)
    gst.stdin.close()
    if gst.wait() != 0:
        sys.exit("gst-launch-1.0 could not make the video")


def project_lines(commands):
    lines = ["[ZEL-FileSettings]", "Is-WideStringFile=1", "[ZEL Tarvix 2 Multitrack Project]", "Version=6.00",
             "[Global_Settings]", "TrackCount=1", "[TrackInfos_0]", "Type=TControlSpurControl", "Address=0",
             "[Project_Globals]", "CommandCount=%d" % len(commands)]
    for k, c in enumerate(commands):
        lines.append("[Command_%d]" % k)
        lines.append("CommandGUID=%d" % (k + 1))
        lines.extend(c)
    return lines


def write_project(path, commands):
    text = "\r\n".join(project_lines(commands)) + "\r\n"
    write(path, text.encode("utf-16-le"))


def load_object(address, *values):
    return ["Type=13", "Address=%d" % address, "StartTime=0", "Duration=6000000000"] + list(values)


def place(address, x, y, scale):
    return [["Type=18", "X=%g" % x, "Y=%g" % y, "Z=0", "Address=%d" % address, "StartTime=0", "Duration=1"],
            ["Type=24", "X=%g" % scale, "Y=%g" % scale, "Z=%g" % scale, "Address=%d" % address, "StartTime=0",
             "Duration=1"]]


def good_commands(media):
    commands = [load_object(1, "StreamVideo=1", "VideoPlayback_0=1", "SMOD_SourceType=0",
                            "SMOD_SourceFile=" + media["video"]),
                load_object(2, "ImageFile=" + media["picture"])]
    # The output's head is 4:3 wide: its top left and top right quarters.
    commands += place(1, -1.0 / 3, 0.25, 0.5) + place(2, 1.0 / 3, 0.25, 0.5)
    return commands


def make_bad_files(d):
    """The bad files and the commands that use them (addresses 3 and up)."""
    def path(name):
        return os.path.join(d, name)
    cube = open(os.path.join(REPO, "tests/data/3dmodels/textured_cube.obj"), "rb").read()
    write(path("cut_cube.ply"), (b"ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                                 b"property float z\nelement face 6\nproperty list uchar int vertex_indices\n"
                                 b"end_header\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
                                 b"1.000000 1.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.0000")
          [:260])
    write(path("claims.ply"), b"ply\nformat binary_little_endian 1.0\nelement vertex 100000000\nproperty float x\n"
                              b"property float y\nproperty float z\nend_header\n" + bytes(64))
    write(path("garbage.obj"), bytes((i * 37 + 11) % 256 for i in range(4096)))
    write(path("no_texture.obj"), cube.replace(b"mtllib textured_cube.mtl", b"mtllib no_texture.mtl"))
    write(path("no_texture.mtl"), b"newmtl Checker\nKd 1 0.5 0\nmap_Kd missing_texture.png\n")
    write(path("Cycle.zelfx"), b"#include \"Cycle.hlsl\"\n\ntechnique Cycle_Image\npass P0\n"
                               b"VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
                               b"PixelShader = compile ps_5_1 PS_Cycle();\n")
    write(path("Cycle.hlsl"), b"#include \"Cycle.hlsl\"\nfloat4 PS_Cycle() : SV_Target { return float4(0, 1, 0, 1); }\n")
    shutil.copy(os.path.join(REPO, "src/renderer_core/shaders/mirevo_Objects.hlsli"), path("mirevo_Objects.hlsli"))
    write(path("Slow.zelfx"), b"#include \"Slow.hlsl\"\ntechnique Slow\npass Loop\nZEL_Pass_3D\n"
                              b"VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
                              b"PixelShader = compile ps_5_1 PS_Slow();\n")
    write(path("Slow.hlsl"), b"#include \"mirevo_Objects.hlsli\"\n"
                             b"float4 PS_Slow(TObjectPixel In) : SV_Target {\n"
                             b"    float v = In.Tex.x;\n"
                             b"    uint steps = 60000u + (Obj.iRenderFrameNr & 1u);\n"
                             b"    [loop] for (uint i = 0; i < steps; ++i)\n"
                             b"        [unroll] for (uint k = 0; k < 32u; ++k) v = frac(v * 1.618034 + 0.1);\n"
                             b"    return float4(0, 1, v * 0.001, 1);\n}\n")
    png(path("shader_picture.png"), 32, 32, (255, 0, 255))
    write(path("picture.webp"), b"RIFF\x24\x00\x00\x00WEBPVP8 " + bytes(32))
    write(path("picture.tif"), b"II*\x00\x08\x00\x00\x00" + bytes(64))
    write(path("picture.dds"), b"DDS " + bytes(124))
    png(path("truncated_full.png"), 64, 64, (0, 255, 255))
    write(path("truncated.png"), open(path("truncated_full.png"), "rb").read()[:60])
    os.remove(path("truncated_full.png"))
    write(path("empty.png"), b"")
    write(path("text.png"), b"this is no picture\n" * 20)
    write(path("huge_header.png"), b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0"
                                   b"\x08\x06\x00\x00\x00" + bytes(4))
    png(path("large.png"), 7000, 5000, (0, 0, 255))

    models = ["cut_cube.ply", "claims.ply", "garbage.obj", "no_texture.obj", "missing_model.obj"]
    pictures = ["picture.webp", "picture.tif", "picture.dds", "truncated.png", "empty.png", "text.png",
                "huge_header.png", "large.png", "missing_picture.png"]
    commands = []
    address = 3
    for m in models:
        commands.append(load_object(address, "LayoutType=1", "ThreeDeeModelFile=" + path(m)))
        address += 1
    for p in pictures:
        commands.append(load_object(address, "ImageFile=" + path(p)))
        address += 1
    commands.append(load_object(address, "ImageFile=" + path("shader_picture.png"),
                                "ShaderFile=" + path("Cycle.zelfx"), "ShaderTechniqueToUse=Cycle_Image"))
    address += 1
    commands.append(load_object(address, "ImageFile=" + path("shader_picture.png"),
                                "ShaderFile=" + path("Slow.zelfx"), "ShaderTechniqueToUse=Slow"))
    address += 1
    commands.append(load_object(address, "StreamVideo=1", "VideoPlayback_0=1", "SMOD_SourceType=0",
                                "SMOD_SourceFile=" + path("missing_video.webm")))
    address += 1
    # Along the bottom row, small.
    for a in range(3, address):
        x = -0.62 + 1.24 * (a - 3) / max(1, address - 4)
        commands += place(a, x, -0.33, 0.1)
    return commands, address - 3


def damage_program_files(home):
    """The window layout, the multi-head presets and the video thumbnails the
    show without bad files left behind, overwritten with garbage."""
    garbage = bytes((i * 73 + 5) % 256 for i in range(700))
    for folder, _, files in os.walk(home):
        for f in files:
            if f.startswith("WindowConfiguration") or f.endswith(".ZEL_MultiHeadPreset") or f.endswith(".vgd"):
                write(os.path.join(folder, f), garbage)


class Screen:
    def __init__(self, work):
        self.dir = os.path.join(work, "framebuffer")
        os.makedirs(self.dir)
        self.server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x900x24", "-fbdir", self.dir,
                                        "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        number = self.server.stdout.readline().strip()
        if not number:
            sys.exit("Xvfb gave no display number")
        self.display = ":" + number.decode()

    def read(self):
        """(width, height, bytes per line, pixels) of the frame buffer, or None."""
        try:
            data = open(os.path.join(self.dir, "Xvfb_screen0"), "rb").read()
        except OSError:
            return None
        if len(data) < 100:
            return None
        f = struct.unpack(">25I", data[:100])
        header, width, height, order, bits, line, colours = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
        offset = header + colours * 12
        if bits != 32 or order != 0 or offset + line * height > len(data):
            return None
        return width, height, line, data[offset:offset + line * height]

    def close(self):
        self.server.terminate()
        self.server.wait()


def pixel(frame, x, y):
    _, _, line, px = frame
    i = y * line + x * 4
    return px[i + 2], px[i + 1], px[i]  # B, G, R, X in memory


class Show:
    def __init__(self, name, work, program, screen, project):
        self.name, self.program, self.screen, self.project = name, program, screen, project
        self.home = os.path.join(work, "home")
        for d in ("root", "runtime", "config", "data"):
            os.makedirs(os.path.join(self.home, d), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        self.log_path = os.path.join(work, name + ".log")
        self.env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=screen.display,
                        MIREVO_DATA_ROOT=os.path.join(self.home, "root"),
                        XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        self.process = None

    def log(self):
        try:
            return open(self.log_path, "rb").read().decode("utf-8", "replace")
        except OSError:
            return ""

    def log_file_size(self):
        try:
            return os.path.getsize(os.path.join(self.home, "root", "Logs", "mirevo_zuzezuvo_log.txt"))
        except OSError:
            return 0

    def wait_for(self, text, seconds=180):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if text in self.log():
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        return text in self.log()

    def hand_over(self, *arguments):
        return subprocess.run([self.program] + list(arguments), env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120).returncode

    def start(self):
        self.log_file = open(self.log_path, "wb")
        self.process = subprocess.Popen([self.program, ".SILENT_START", self.project], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.log_file)
        if not self.wait_for("Opening project OK [" + self.project):
            self.fail("the project did not open")
        m = None
        deadline = time.time() + 120
        while m is None and time.time() < deadline:
            m = re.search(r"Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\]", self.log())
            time.sleep(0.1)
        if m is None:
            self.fail("no viewport was logged")
        self.full = (int(m.group(1)), int(m.group(2)))
        self.used = tuple(int(g) for g in m.groups()[2:])
        self.hand_over(".START_0")
        if not self.wait_for("Set playback status[Playing]"):
            self.fail("the show did not start playing")

    def fail(self, why):
        tail = "\n".join(self.log().splitlines()[-30:])
        self.stop()
        sys.exit("%s: %s; the log ends:\n%s" % (self.name, why, tail))

    def regions(self, frame):
        """The screen rectangles of the video and of the picture (x0, y0, x1, y1)."""
        # The output window's client area is the screen's top right corner
        # in the standard arrangement.
        ux, uy, uw, uh = self.used
        ox, oy = frame[0] - self.full[0] + ux, uy
        # The middle of each top quarter (placed a third of the height left
        # and right of the centre, half the height high).
        cx_video, cx_picture, cy = ox + uw / 2 - uh / 3, ox + uw / 2 + uh / 3, oy + uh / 4
        r = uh / 8
        return ((int(cx_video - r), int(cy - r), int(cx_video + r), int(cy + r)),
                (int(cx_picture - r), int(cy - r), int(cx_picture + r), int(cy + r)))

    def sample(self, frame, rect):
        x0, y0, x1, y1 = rect
        values = []
        for y in range(y0, y1, 3):
            for x in range(x0, x1, 3):
                values.append(pixel(frame, x, y))
        return values

    def measure(self):
        time.sleep(WARMUP_SECONDS)
        frame = None
        while frame is None:
            frame = self.screen.read()
        video_rect, picture_rect = self.regions(frame)
        log_start = len(self.log().encode())
        file_start = self.log_file_size()
        start = time.time()
        last_code, advanced, samples, red_samples = None, 0, 0, 0
        while time.time() - start < MEASURE_SECONDS:
            frame = self.screen.read()
            if frame is None:
                continue
            greys = [g for (r, g, b) in self.sample(frame, video_rect) if abs(r - g) < 12 and abs(b - g) < 12]
            if len(greys) > 10:
                mean = sum(greys) / len(greys)
                code = int(round(((mean * 219.0 / 255.0) + 16 - 16) / 8.0)) % CODES
                if last_code is not None:
                    advanced += (code - last_code) % CODES
                last_code = code
            reds = [1 for (r, g, b) in self.sample(frame, picture_rect) if r > 200 and g < 40 and b < 40]
            red_samples += 1 if len(reds) > 10 else 0
            samples += 1
            time.sleep(0.08)
        seconds = time.time() - start
        if os.environ.get("BAD_FILES_KEEP") and frame is not None:
            w, h, line, px = frame
            rows = [bytes(b for x in range(w) for b in (px[y * line + x * 4 + 2], px[y * line + x * 4 + 1],
                                                        px[y * line + x * 4])) for y in range(h)]
            write(self.log_path + ".ppm", b"P6 %d %d 255\n" % (w, h) + b"".join(rows))
        self.rate = advanced / seconds
        self.picture_shown = samples > 0 and red_samples == samples
        self.console_growth = len(self.log().encode()) - log_start
        self.log_growth = self.log_file_size() - file_start
        if os.environ.get("BAD_FILES_KEEP"):
            write(self.log_path + ".window", self.log().encode()[log_start:log_start + self.console_growth])
        self.seconds = seconds
        self.hand_over(".PAUSE")
        self.alive = self.wait_for("Set playback status[Paused]", 60)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(120)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.exit_code = self.process.returncode if self.process else None
        if getattr(self, "log_file", None):
            self.log_file.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.join(sys.argv[1], "src", "mirevo_zuzezuvo")
    if not os.access(program, os.X_OK):
        sys.exit("missing %s: build the release preset first" % program)
    for tool in ("Xvfb", "gst-launch-1.0"):
        if not shutil.which(tool):
            sys.exit("%s missing" % tool)
    work = tempfile.mkdtemp()
    screen = None
    try:
        media = {"video": os.path.join(work, "coded.webm"), "picture": os.path.join(work, "red.png")}
        coded_video(media["video"], 1500)
        png(media["picture"], 64, 48, (255, 0, 0))
        bad_dir = os.path.join(work, "bad")
        os.makedirs(bad_dir)
        bad_commands, bad_count = make_bad_files(bad_dir)
        good_project = os.path.join(work, "good.ZEL_Project_mirevo_zuzezuvo")
        bad_project = os.path.join(work, "bad.ZEL_Project_mirevo_zuzezuvo")
        write_project(good_project, good_commands(media))
        write_project(bad_project, good_commands(media) + bad_commands)
        # A save that was killed: a partial new copy and the stale old one.
        write(bad_project + "_Backup_Actual", open(bad_project, "rb").read()[:300])
        write(bad_project + "_Backup_Previous", open(good_project, "rb").read())
        screen = Screen(work)
        results = []
        for name, project in (("without bad files", good_project), ("with %d bad files" % (bad_count + 5), bad_project)):
            if project == bad_project:
                damage_program_files(os.path.join(work, "home"))
            show = Show(name.split()[0] + "_show", work, program, screen, project)
            show.name = name
            show.start()
            show.measure()
            show.stop()
            results.append(show)
            print("show %-20s alive %-3s  exit %-3s  video %5.1f frames/s  picture %-7s  log file +%6.1f kB"
                  "  (console +%6.1f kB) in %.0f s"
                  % (name, "yes" if show.alive else "NO", show.exit_code, show.rate,
                     "shown" if show.picture_shown else "MISSING", show.log_growth / 1024.0,
                     show.console_growth / 1024.0, show.seconds))
        good, bad = results
        rate_ratio = bad.rate / good.rate if good.rate > 0 else 0.0
        bound = good.log_growth + LOG_BOUND_PER_MINUTE * bad.seconds / 60.0
        print("bad files: video rate %.2f of the show without them (goal >= 0.80); log grew %.1f kB, bound %.1f kB "
              "(ratio %.2f, goal <= 1.00); alive %s"
              % (rate_ratio, bad.log_growth / 1024.0, bound / 1024.0, bad.log_growth / bound,
                 "yes" if bad.alive and bad.exit_code == 0 else "NO"))
    finally:
        if screen:
            screen.close()
        if os.environ.get("BAD_FILES_KEEP"):
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
