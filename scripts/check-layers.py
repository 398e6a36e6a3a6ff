#!/usr/bin/env python3
"""Checks that no source file under src/ includes a header of a layer above its own.

The layers, bottom to top, are the table below: each folder of src/ and the
CMake target it builds. A file may include headers of its own layer, of the
layers its target links (directly or through them, as src/CMakeLists.txt
says) and of src/services (the provider structs a lower layer calls upward
through). Anything else is reported: an include of a layer above (one ranked
higher) or of a layer beside it that its target does not link. The provider
structs themselves include only foundation/ZEL_Services.h and each other.
Two libraries are loaded at run time, never linked: the program includes only
their C interface (the *_API.h headers of their folders) and they include
nothing of the program.

The script also checks the table itself: every folder below src/ that holds
sources must be listed, and every target a layer links must stand below it.

  python3 scripts/check-layers.py          # exit status 1 on any finding
  python3 scripts/check-layers.py --table  # print the layers in order
"""

import os
import re
import sys

# Bottom to top: (folder below src/, target). A layer links only layers above
# it in this list. Folders not listed here belong to the layer of their
# nearest listed parent.
LAYERS = [
    ("services", None),  # provider structs: header-only, callable from every layer
    ("renderer_tools", "ZEL_Renderer_Tools"),  # loaded at run time: includes nothing of the program
    ("openvr_bridge", "ZEL_OpenVR_Manager"),  # loaded at run time: includes nothing of the program
    ("platform", "platform"),
    ("platform/gpu", "platform_gpu"),
    ("platform/media", "platform_media"),
    ("foundation", "foundation"),
    ("foundation/forms", "foundation_forms"),
    ("project", "project"),
    ("timeline", "timeline"),
    ("timeline/forms", "timeline_forms"),
    ("mainwindow", "mainwindow"),
    ("renderer_foundation", "renderer_foundation"),
    ("multihead", "multihead"),
    ("multihead/forms", "multihead_forms"),
    ("renderer_shaders", "renderer_shaders"),
    ("renderer_core", "renderer_core"),
    ("network", "network"),
    ("control", "control"),
    ("media", "media"),
    ("editors", "editors"),
    ("media/forms", "media_forms"),
    ("video", "video"),
    ("scene", "scene"),
    ("audio", "audio"),
    ("visual", "visual"),
    ("webserver", "webserver"),
    ("webserver/forms", "webserver_forms"),
    ("control/forms", "control_forms"),
    ("network/forms", "network_forms"),
    ("audio/forms", "audio_forms"),
    ("visual/forms", "visual_forms"),
    ("export", "export"),
    ("editors/visual", "editors_visual"),
    ("editors/audio", "editors_audio"),
    ("app", "mirevo_zuzezuvo"),
]

RUN_TIME_LIBRARIES = ("renderer_tools", "openvr_bridge")
# What the provider structs may include besides each other.
SERVICES_MAY_INCLUDE = ("foundation/ZEL_Services.h",)
# Header-only helpers two layers share without linking each other.
SHARED_HEADERS = {
    "platform/PlatformVulkanDrivers.h": ("platform_gpu",),
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def read_cmake_links(cmake_file):
    """Target -> the program's targets it links, from zel_add_subsystem and target_link_libraries."""
    text = open(cmake_file, encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    links = {}
    for m in re.finditer(r"\b(zel_add_subsystem|target_link_libraries|add_executable)\s*\(([^)]*)\)", text):
        words = m.group(2).split()
        if not words:
            continue
        name = words[0]
        if m.group(1) == "zel_add_subsystem":
            deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        elif m.group(1) == "target_link_libraries":
            deps = [w for w in words[1:] if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
        else:
            deps = []
        links.setdefault(name, set()).update(deps)
    return links


def closure(target, links, seen=None):
    seen = set() if seen is None else seen
    for dep in links.get(target, ()):
        if dep not in seen:
            seen.add(dep)
            closure(dep, links, seen)
    return seen


def layer_of(path):
    """The listed folder a path below src/ belongs to (the longest listed prefix)."""
    best = None
    for folder, _ in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    src = os.path.join(root, "src")
    rank = {folder: i for i, (folder, _) in enumerate(LAYERS)}
    target_of = dict(LAYERS)
    if "--table" in sys.argv[1:]:
        for i, (folder, target) in enumerate(LAYERS):
            print(f"{i:3d}  src/{folder + '/':24s} {target or '(header-only, callable from every layer)'}")
        return 0

    links = read_cmake_links(os.path.join(src, "CMakeLists.txt"))
    findings = []

    # The table: each layer links only layers below it.
    rank_of_target = {target: rank[folder] for folder, target in LAYERS if target}
    for folder, target in LAYERS:
        for dep in sorted(links.get(target, ())):
            if dep in rank_of_target and rank_of_target[dep] >= rank[folder]:
                findings.append(f"table: {target} links {dep}, which is not listed below it")

    allowed = {}
    for folder, target in LAYERS:
        reach = closure(target, links) if target else set()
        allowed[folder] = {f for f, t in LAYERS if t in reach} | {folder, "services"}

    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        rel_dir = os.path.relpath(dirpath, src).replace(os.sep, "/")
        sources = sorted(f for f in filenames if f.endswith(SOURCE_SUFFIXES))
        if not sources or rel_dir == ".":
            continue
        own = layer_of(rel_dir)
        if own is None:
            findings.append(f"src/{rel_dir}: folder of no layer (add it to LAYERS in {os.path.basename(__file__)})")
            continue
        for name in sources:
            path = os.path.join(dirpath, name)
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in INCLUDE_RE.finditer(text):
                inc = m.group(1)
                if "/" not in inc:
                    continue  # a header of the same folder
                if not os.path.exists(os.path.join(src, inc)):
                    continue  # a generated header or one of a library
                other = layer_of(os.path.dirname(inc))
                if other is None:
                    continue
                if own == "services":
                    if other == "services" or inc in SERVICES_MAY_INCLUDE:
                        continue
                elif own in RUN_TIME_LIBRARIES:
                    if other == own:
                        continue
                elif other in allowed[own]:
                    continue
                elif other in RUN_TIME_LIBRARIES and inc.endswith("_API.h"):
                    continue
                elif target_of[own] in SHARED_HEADERS.get(inc, ()):
                    continue
                line = text.count("\n", 0, m.start()) + 1
                how = "a layer above" if rank[other] > rank[own] else "a layer its target does not link"
                findings.append(f"src/{rel_dir}/{name}:{line}: includes {inc} of {how} (src/{other})")

    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} include(s) across the layers; the order is {os.path.basename(__file__)} --table")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
