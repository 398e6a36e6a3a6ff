#!/usr/bin/env python3
"""Brings the ledger of unset services entries (docs/services-ledger.txt) up to
date with what the program leaves unset after its start-up.

  bash scripts/build.sh release && python3 scripts/services_ledger.py

starts the built program under the offscreen platform, reads the entries it
reports unset, and rewrites the ledger: entries now set are dropped, entries
kept keep their note, new ones get the provider named in their comment (or
"?", to be filled in by hand). tests/app/ServicesLedger_test.cpp checks the
ledger against the program.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
LEDGER = os.path.join(ROOT, "docs", "services-ledger.txt")
HEADER = """\
# Ledger of unset services entries: every entry the program leaves unset
# after its start-up, each with the subsystem that will fill it.
# tests/app/ServicesLedger_test.cpp fails when an unset entry is missing here
# or a listed entry is set; after connecting entries, run
# `python3 scripts/services_ledger.py` to update this file.
"""


def unset_entries(program):
    with tempfile.TemporaryDirectory() as home:
        report = os.path.join(home, "unset.txt")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", MIREVO_DATA_ROOT=home, MIREVO_UNSET_SERVICES_FILE=report)
        for sub, var in (("data", "XDG_DATA_HOME"), ("config", "XDG_CONFIG_HOME"), ("runtime", "XDG_RUNTIME_DIR")):
            os.makedirs(os.path.join(home, sub), mode=0o700)
            env[var] = os.path.join(home, sub)
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while not os.path.exists(report):
                if time.time() > deadline or proc.poll() is not None:
                    sys.exit("the program wrote no list of unset entries")
                time.sleep(0.2)
        finally:
            proc.terminate()
            proc.wait(30)
        with open(report, encoding="latin-1") as f:
            return [line.strip() for line in f if line.strip()]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "src", "mirevo_zuzezuvo")
    notes = {}
    if os.path.exists(LEDGER):
        with open(LEDGER, encoding="utf-8") as f:
            for line in f:
                m = re.match(r"^(T\w+Services\.\w+)\s+(.*\S)", line)
                if m:
                    notes[m.group(1)] = m.group(2)
    catalog = subprocess.run(
        [sys.executable, os.path.join(ROOT, "scripts", "services_catalog.py"), "--list"],
        check=True, capture_output=True, text=True).stdout
    providers = dict(line.split("\t", 1) for line in catalog.splitlines())
    unset = unset_entries(program)
    width = max(len(e) for e in unset) + 2
    lines = [HEADER]
    for entry in unset:
        note = notes.get(entry) or providers.get(entry, "").strip() or "?"
        lines.append(f"{entry.ljust(width)}{note}\n")
    tmp = LEDGER + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.writelines(lines)
    os.replace(tmp, LEDGER)
    print(f"{len(unset)} entries unset; {sum(1 for e in unset if e not in notes)} new in the ledger")


if __name__ == "__main__":
    main()
