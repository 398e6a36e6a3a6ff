#!/usr/bin/env python3
"""Moves the renderer's three layers out of src/renderer/ into folders of
their own below src/, so that the tree shows their order (the renderer
foundation below the multi-head presets, the shaders and the renderer core
above them):

    src/renderer/foundation -> src/renderer_foundation
    src/renderer/shaders    -> src/renderer_shaders
    src/renderer/core       -> src/renderer_core

and rewrites every path that names them in the tracked text files (includes,
CMake, scripts, docs, comments), formatting the C++ files it rewrote (their
includes may sort anew). Run it from anywhere inside a worktree, also
on a branch made before the move: files added there move along, and a second
run changes nothing.

    python3 scripts/move-renderer-folders.py [--dry-run]
"""

import os
import re
import subprocess
import sys

MOVES = (("foundation", "renderer_foundation"), ("shaders", "renderer_shaders"), ("core", "renderer_core"))
# "renderer/core/X.h", "src/renderer/core", "../renderer/shaders/...": a
# path part "renderer" followed by one of the three folders. A name that only
# ends in "renderer" ("openvr_renderer/core") is not one of them.
PATH = re.compile(r"(?<![\w.-])renderer/(foundation|shaders|core)(?![\w.-])")
NEW = {old: new for old, new in MOVES}
THIS = os.path.normpath("scripts/move-renderer-folders.py")


def git(*args, capture=True):
    return subprocess.run(["git", *args], check=True, text=True, stdout=subprocess.PIPE if capture else None).stdout


def move_folders(dry_run):
    for old, new in MOVES:
        source, target = os.path.join("src", "renderer", old), os.path.join("src", new)
        if not os.path.isdir(source):
            continue
        if not os.path.exists(target):
            print(f"move {source} -> {target}")
            if not dry_run:
                git("mv", source, target, capture=False)
            continue
        # The target exists (a branch that had both): each file moves alone.
        for path in git("ls-files", source).splitlines():
            dest = os.path.join(target, os.path.relpath(path, source))
            print(f"move {path} -> {dest}")
            if not dry_run:
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                git("mv", path, dest, capture=False)
    if not dry_run and os.path.isdir(os.path.join("src", "renderer")):
        # Untracked leftovers (editor backups) stay; an empty folder goes.
        try:
            os.removedirs(os.path.join("src", "renderer"))
        except OSError:
            pass


def rewrite_paths(dry_run):
    changed = []
    for path in git("ls-files").splitlines():
        if os.path.normpath(path) == THIS or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        new_text = PATH.sub(lambda m: NEW[m.group(1)], text)
        if new_text != text:
            changed.append(path)
            print(f"rewrite {path} ({len(PATH.findall(text))})")
            if not dry_run:
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(new_text)
    return changed


def sort_includes(paths):
    # A rewritten include may sort elsewhere in its block: the C++ files
    # rewritten are formatted as .clang-format says (scripts/check-format.sh).
    sources = [p for p in paths if p.endswith((".cpp", ".h"))]
    for i in range(0, len(sources), 100):
        subprocess.run(["clang-format", "-i", *sources[i : i + 100]], check=True)


def main():
    dry_run = "--dry-run" in sys.argv[1:]
    os.chdir(git("rev-parse", "--show-toplevel").strip())
    move_folders(dry_run)
    changed = rewrite_paths(dry_run)
    if not dry_run:
        sort_includes(changed)
    print(f"{len(changed)} files rewritten" + (" (dry run)" if dry_run else ""))


if __name__ == "__main__":
    main()
