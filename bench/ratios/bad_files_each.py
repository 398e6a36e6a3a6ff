#!/usr/bin/env python3
"""One show per bad file: a good video, a good picture and a good sound, plus
one bad file (or the project itself damaged), started unattended
(".SILENT_START") on a virtual X server and played. A bad file the project
does not name (a theme, warp, mask, inputs preset, macro or font file) lies
in the data root's or the user's folder where the program looks for it.

Printed for each case: whether the program lived (a handed-over pause is
logged), the seconds from the start to the opened project and to the good
video moving on screen (goal: within 5 s of the start), the good video's
frames a second, whether the picture is shown and the sound is heard (the
audio driver's output file holds more than silence), the largest resident
memory, the log file's growth and the seconds SIGTERM took to end the
program (goal: 2). The script prints what it finds; it does not fail.

    bench/ratios/bad_files_each.py <build folder> [case name part ...]

MEASURE_SECONDS (default 8) sets each show's measurement.
"""
import math
import re
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bad_files as bf  # noqa: E402  (the shared media, screen and show helpers)

MEASURE_SECONDS = float(os.environ.get("MEASURE_SECONDS", "8"))
PLAY_GOAL_SECONDS = 5.0


def sine_wav(path, seconds=60, rate=48000, freq=440):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        period = b"".join(struct.pack("<hh", v, v) for v in
                          (int(8000 * math.sin(2 * math.pi * freq * i / rate)) for i in range(rate)))
        for _ in range(seconds):
            w.writeframes(period)


def wav_header(rate, data_size, body=b""):
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4 & 0xFFFFFFFF, 4, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" +
            struct.pack("<I", data_size) + body)


def project_text(commands, count=None):
    lines = ["[ZEL-FileSettings]", "Is-WideStringFile=1", "[ZEL Tarvix 2 Multitrack Project]", "Version=6.00",
             "[Global_Settings]", "TrackCount=1", "[TrackInfos_0]", "Type=TWaveSpurControl", "Address=0",
             "[Project_Globals]", "CommandCount=%d" % (len(commands) if count is None else count)]
    for k, c in enumerate(commands):
        lines += ["[Command_%d]" % k, "CommandGUID=%d" % (k + 1)] + c
    return "\r\n".join(lines) + "\r\n"


def good_commands(media):
    """The picture (address 1, top right), the video over it (address 2, top
    left) and the sound, each placed right behind its load, so that a cut
    project shows the video wherever its load was read."""
    return ([bf.load_object(1, "ImageFile=" + media["picture"])] + bf.place(1, 1.0 / 3, 0.25, 0.5) +
            [bf.load_object(2, "StreamVideo=1", "VideoPlayback_0=1", "SMOD_SourceType=0",
                            "SMOD_SourceFile=" + media["video"])] + bf.place(2, -1.0 / 3, 0.25, 0.5) +
            [["Type=2", "Address=0", "StartTime=0", "Duration=600000000", "WaveFile=" + media["sound"]]])


def object_with(address, *values):
    return [bf.load_object(address, *values)] + bf.place(address, 0.0, -0.33, 0.1)


class Cases:
    """Each case: name -> function(folder) giving the project's bytes and
    its file name there."""

    def __init__(self, media):
        self.media = media
        self.list = []

    def add(self, name, make):
        self.list.append((name, make))

    def project(self, folder, extra=(), count=None):
        return project_text(good_commands(self.media) + list(extra), count).encode("utf-16-le")


def build_cases(media):
    cases = Cases(media)
    cases.add("no bad file (warming the data root up)", lambda d: cases.project(d))
    cases.add("no bad file (the baseline)", lambda d: cases.project(d))

    def with_file(file_name, data, *values_for):
        def make(d):
            path = os.path.join(d, file_name)
            bf.write(path, data() if callable(data) else data)
            return cases.project(d, object_with(3, *[v % path if "%s" in v else v for v in values_for]))
        return make

    # A missing picture in a folder of many folders beside the project's, and
    # a 4,000,000-character name there.
    def big_tree(d, name):
        tree = os.path.join(os.path.dirname(d), "big_tree")
        if not os.path.isdir(tree):
            for i in range(20000):
                os.makedirs(os.path.join(tree, "f%d" % (i // 100), "g%d" % (i % 100)))
        return cases.project(d, object_with(3, "ImageFile=" + os.path.join(tree, name)))
    cases.add("missing picture beside 20,000 folders", lambda d: big_tree(d, "missing.png"))
    cases.add("4,000,000-character name beside 20,000 folders", lambda d: big_tree(d, "x" * 4000000 + ".png"))
    cases.add("4,000,000-character name in the project's folder",
              lambda d: cases.project(d, object_with(3, "ImageFile=" + os.path.join(d, "y" * 4000000 + ".png"))))

    # The project itself damaged.
    def sound(d):
        return cases.project(d)
    for tenth in range(1, 10):
        cases.add("project cut at %d%%" % (tenth * 10), lambda d, t=tenth: sound(d)[:len(sound(d)) * t // 10 & ~1])
    cases.add("project cut at an odd byte", lambda d: sound(d)[:len(sound(d)) // 2 | 1])
    cases.add("project with CommandCount=2000000000", lambda d: cases.project(d, count=2000000000))
    # These three hold no readable media: nothing plays, the program lives.
    cases.add("project of 0 bytes", lambda d: b"")
    cases.add("project of random bytes", lambda d: bytes(random.Random(134).randrange(256) for _ in range(20000)))
    cases.add("project in UTF-16BE", lambda d: project_text(good_commands(media)).encode("utf-16-be"))
    cases.add("project in UTF-16LE with a byte-order mark",
              lambda d: b"\xff\xfe" + project_text(good_commands(media)).encode("utf-16-le"))

    # Files of other kinds.
    garbage = bytes((i * 37 + 11) % 256 for i in range(4096))
    text_object = ("LayoutType=2", "SurfaceFontType=1", "SurfaceFontScalingType=3", "SurfaceFont_Text=H-H")
    cases.add("text source of a text object, garbage",
              with_file("text_source.txt", garbage, *text_object, "SurfaceFontName=Arial",
                        "SurfaceFont_TextSourceFileNameURL=%s"))
    cases.add("text source of a text object, cut UTF-16",
              with_file("text_source_cut.txt", "Line one\r\nLine two\r\n".encode("utf-16")[:11], *text_object,
                        "SurfaceFontName=Arial", "SurfaceFont_TextSourceFileNameURL=%s"))
    cases.add("text source of a text object, 30 MB",
              with_file("text_source_large.txt", b"Line of a very long text source\n" * 1000000, *text_object,
                        "SurfaceFontName=Arial", "SurfaceFont_TextSourceFileNameURL=%s"))

    def font_case(file_name, data, family):
        def make(d):
            cases.data_root_files = [("data/fonts/" + file_name, data() if callable(data) else data)]
            return cases.project(d, object_with(3, *text_object, "SurfaceFontName=" + family))
        return make
    cases.add("font file of garbage", font_case("Broken.ttf", b"\0\1\0\0" + garbage, "Broken"))
    system_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    if os.path.exists(system_font):
        cases.add("font file cut (a third of a system font)",
                  font_case("CutSans.ttf", lambda: open(system_font, "rb").read()[:os.path.getsize(system_font) // 3],
                            "DejaVu Sans"))
    x_model = (b"xof 0303txt 0032\nMesh {\n 999999999;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;;\n}\n")
    cases.add("DirectX .x model claiming 999999999 vertices",
              with_file("garbage.x", x_model, "LayoutType=1", "ThreeDeeModelFile=%s"))
    cases.add(".off model claiming more faces than it holds",
              with_file("faces.off", b"OFF\n3 2000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                        "LayoutType=1", "ThreeDeeModelFile=%s"))

    def sound_case(file_name, data):
        def make(d):
            path = os.path.join(d, file_name)
            bf.write(path, data)
            return cases.project(d, [["Type=2", "Address=0", "StartTime=0", "Duration=600000000",
                                      "WaveFile=" + path]])
        return make
    cases.add("WAV claiming a 1.07 GHz sample rate", sound_case("fast.wav", wav_header(1070000000, 4000, bytes(4000))))
    cases.add("WAV whose data size lies (0x7FFFFFF0)", sound_case("lies.wav", wav_header(48000, 0x7FFFFFF0, bytes(4000))))

    def shader_case(name, hlsl):
        def make(d):
            fx = os.path.join(d, name + ".zelfx")
            bf.write(fx, b"#include \"" + name.encode() + b".hlsl\"\ntechnique T\npass P0\n"
                     b"VertexShader = compile vs_5_1 VS_ObjectMesh();\nPixelShader = compile ps_5_1 PS_T();\n")
            bf.write(os.path.join(d, name + ".hlsl"), hlsl() if callable(hlsl) else hlsl)
            bf.png(os.path.join(d, "shader_picture.png"), 32, 32, (255, 0, 255))
            return cases.project(d, object_with(3, "ImageFile=" + os.path.join(d, "shader_picture.png"),
                                                "ShaderFile=" + fx, "ShaderTechniqueToUse=T"))
        return make
    cases.add("effect file with an include cycle", shader_case("Cycle", b"#include \"Cycle.hlsl\"\n"))
    cases.add("shader that never ends", shader_case("Open", b"float4 PS_T() : SV_Target {\n/* " + b"x" * 1000))
    cases.add("shader of 5 MB", shader_case("Large", lambda: b"// filler line of a large shader\n" * 160000 +
                                            b"float4 PS_T() : SV_Target { return 1; }\n"))
    cases.add("shader of exponentially nested macros", shader_case("Nested", b"#define M0 x x\n" + b"".join(
        b"#define M%d M%d M%d\n" % (i, i - 1, i - 1) for i in range(1, 40)) + b"float4 PS_T() : SV_Target "
        b"{ float x = 1; return M39; }\n"))

    def data_root_case(relative, data):
        def make(d):
            cases.data_root_files = [(relative, data)]
            return cases.project(d)
        return make
    # Files in the data root's folders, where the program finds them.
    cases.add("theme file of garbage", data_root_case("root/Themes/Broken.ini", garbage))
    cases.add("theme file cut", data_root_case("root/Themes/Cut.ini",
                                               b"[Global Settings]\nApplication_Style=Jet\nCmdColor_UnSel"))
    presets = "root/mirevo standard/Presets/"
    cases.add("warp file of garbage", data_root_case(presets + "Warp/Broken.ZEL_Warp", garbage))
    cases.add("mask file of garbage", data_root_case(presets + "SoftedgeMask/Broken.ZEL_Softedge_mask", garbage))
    cases.add("inputs preset claiming 2000000000 inputs",
              data_root_case(presets + "InputPresets/Broken.ZEL_CommandInputPreset",
                             "[Globals]\r\nInputsCount=2000000000\r\n".encode("utf-16-le")))
    cases.add("macro file of garbage", data_root_case("root/Macros/Broken.ZEL_Macro", garbage))
    return cases


class Show(bf.Show):
    def __init__(self, name, work, program, screen, project, audio_file):
        super().__init__(name, work, program, screen, project)
        self.env["SDL_DISKAUDIOFILE"] = audio_file
        self.audio_file = audio_file

    def start_unattended(self):
        self.log_file = open(self.log_path, "wb")
        self.started = time.time()
        self.process = subprocess.Popen([self.program, ".SILENT_START", self.project], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.log_file)
        self.open_seconds = None
        if self.wait_for("Opening project OK [", 60):
            self.open_seconds = time.time() - self.started
        self.hand_over(".START_0")
        self.wait_for("Set playback status[Playing]", 30)

    def resident_kb(self):
        try:
            for line in open("/proc/%d/status" % self.process.pid):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    def audio_size(self):
        try:
            return os.path.getsize(self.audio_file)
        except OSError:
            return 0

    def heard(self, offset):
        try:
            with open(self.audio_file, "rb") as f:
                f.seek(offset)
                data = f.read(1 << 20)
        except OSError:
            return False
        return len(data) > 4096 and data.count(0) < len(data) * 0.9

    def measure_case(self):
        """Video rate, picture, sound and memory over MEASURE_SECONDS, and
        when the video first moved (seconds from the start)."""
        self.moved_at, self.rate, self.picture_shown, self.sound_heard, self.peak_kb = None, 0.0, False, False, 0
        self.log_growth = 0
        self.full = self.used = None
        # The heads' layout for the opened project (the one before it is the
        # start-up window's).
        m = None
        deadline = time.time() + 20
        while m is None and time.time() < deadline and self.process.poll() is None:
            log = self.log()
            opened = log.rfind("Opening project OK [")
            m = None if opened < 0 else re.search(
                r"Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\]", log[opened:])
            time.sleep(0.1)
        if m is None:
            return
        self.full = (int(m.group(1)), int(m.group(2)))
        self.used = tuple(int(g) for g in m.groups()[2:])
        file_start, audio_start = self.log_file_size(), self.audio_size()
        start = time.time()
        last_code, advanced, samples, red = None, 0, 0, 0
        while time.time() - start < MEASURE_SECONDS and self.process.poll() is None:
            self.peak_kb = max(self.peak_kb, self.resident_kb())
            frame = self.screen.read()
            if frame is None:
                continue
            video_rect, picture_rect = self.regions(frame)
            greys = [g for (r, g, b) in self.sample(frame, video_rect) if abs(r - g) < 12 and abs(b - g) < 12]
            if len(greys) > 10:
                code = int(round((sum(greys) / len(greys) * 219.0 / 255.0) / 8.0)) % bf.CODES
                # A screen read while a frame is being drawn gives a stray
                # code: steps above 8 codes are no frames' progress.
                step = None if last_code is None else (code - last_code) % bf.CODES
                if step and step <= 8:
                    advanced += step
                    if self.moved_at is None:
                        self.moved_at = time.time() - self.started
                last_code = code
                if os.environ.get("BAD_FILES_CODES"):
                    print(code, end=" ", flush=True)
            reds = [1 for (r, g, b) in self.sample(frame, picture_rect) if r > 200 and g < 40 and b < 40]
            red += 1 if len(reds) > 10 else 0
            samples += 1
            time.sleep(0.08)
        seconds = max(0.001, time.time() - start)
        if os.environ.get("BAD_FILES_KEEP") and frame is not None:
            w, h, line, px = frame
            rows = [bytes(b for x in range(w) for b in (px[y * line + x * 4 + 2], px[y * line + x * 4 + 1],
                                                        px[y * line + x * 4])) for y in range(h)]
            bf.write(self.log_path + ".ppm", b"P6 %d %d 255\n" % (w, h) + b"".join(rows))
        self.rate = advanced / seconds
        self.picture_shown = 100.0 * red / samples if samples else 0.0
        self.sound_heard = self.heard(audio_start)
        self.log_growth = self.log_file_size() - file_start

    def finish(self):
        self.alive = False
        if self.process.poll() is None:
            self.hand_over(".PAUSE")
            self.alive = self.wait_for("Set playback status[Paused]", 20)
        self.term_seconds = None
        if self.process.poll() is None:
            t = time.time()
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
                self.term_seconds = time.time() - t
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log_file.close()


def fmt(value, pattern, missing="-"):
    return missing if value is None else pattern % value


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.join(sys.argv[1], "src", "mirevo_zuzezuvo")
    if not os.access(program, os.X_OK):
        sys.exit("missing %s: build the release preset first" % program)
    for tool in ("Xvfb", "gst-launch-1.0"):
        if not shutil.which(tool):
            sys.exit("%s missing" % tool)
    wanted = [w.lower() for w in sys.argv[2:]]
    work = tempfile.mkdtemp()
    screen = None
    try:
        media = {"video": os.path.join(work, "coded.webm"), "picture": os.path.join(work, "red.png"),
                 "sound": os.path.join(work, "sine.wav")}
        bf.coded_video(media["video"], 1500)
        bf.png(media["picture"], 64, 48, (255, 0, 0))
        sine_wav(media["sound"])
        cases = build_cases(media)
        screen = bf.Screen(work)
        print("%-48s %-5s %6s %6s %7s %-7s %-5s %8s %9s %6s" % ("case", "alive", "open s", "play s", "video/s",
                                                                 "picture", "sound", "RSS MB", "log kB", "TERM s"))
        for n, (name, make) in enumerate(cases.list):
            if wanted and n > 1 and not any(w in name.lower() for w in wanted):
                continue
            case_dir = os.path.join(work, "case%02d" % n)
            # One data root for all cases, as on a machine that ran the
            # program before (the first start scans the media filters).
            home = os.path.join(work, "home")
            os.makedirs(case_dir)
            cases.data_root_files = []
            project = os.path.join(case_dir, "show.ZEL_Project_mirevo_zuzezuvo")
            bf.write(project, make(case_dir))
            for relative, data in cases.data_root_files:
                os.makedirs(os.path.dirname(os.path.join(home, relative)), exist_ok=True)
                bf.write(os.path.join(home, relative), data)
            show = Show("case%02d" % n, work, program, screen, project, os.path.join(case_dir, "audio.raw"))
            show.start_unattended()
            show.measure_case()
            show.finish()
            play_ok = show.moved_at is not None and show.moved_at <= PLAY_GOAL_SECONDS
            print("%-48s %-5s %6s %6s %7.1f %-7s %-5s %8.0f %9.1f %6s%s"
                  % (name[:48], "yes" if show.alive else "NO", fmt(show.open_seconds, "%.1f"),
                     fmt(show.moved_at, "%.1f"), show.rate, "%3.0f%%" % show.picture_shown,
                     "heard" if show.sound_heard else "NONE", show.peak_kb / 1024.0, show.log_growth / 1024.0,
                     fmt(show.term_seconds, "%.1f", "KILLED"), "" if play_ok else "   (video not playing within 5 s)"),
                  flush=True)
            for relative, _ in cases.data_root_files:
                os.remove(os.path.join(home, relative))
            if not os.environ.get("BAD_FILES_KEEP"):
                shutil.rmtree(case_dir, ignore_errors=True)
    finally:
        if screen:
            screen.close()
        if os.environ.get("BAD_FILES_KEEP"):
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
