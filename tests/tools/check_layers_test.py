#!/usr/bin/env python3
"""tools/check-layers on a small tree: a store source that reaches the
command language and execution in each way an include can be written (by
the part's path in quotes or angle brackets, by a path relative to the file,
and by a bare name resolved next to the file) is refused once per include;
the allowed forms and system headers pass.

    check_layers_test.py TOOL
"""
import os
import subprocess
import sys
import tempfile

TREE = {
    "src/runtime/streams.h": "",
    "src/command/reader.h": "",
    "src/execute/engine.h": "",
    "src/store/memory.h": "",
    "src/store/text_store.cpp": "\n".join([
        '#include <string>',                     # system header
        '#include "runtime/streams.h"',          # allowed: below the store
        '#include "store/memory.h"',             # allowed: its own part
        '#include "memory.h"',                   # allowed: next to the file
        '#include "command/reader.h"',           # 5: forbidden, by the part's path
        '#include <command/reader.h>',           # 6: forbidden, angle brackets
        '#include "../execute/engine.h"',        # 7: forbidden, relative path
        '#  include   <execute/engine.h>',       # 8: forbidden, spaced out
        '#include "../../src/command/reader.h"', # 9: forbidden, out and back in
    ]) + "\n",
}
FORBIDDEN_LINES = [5, 6, 7, 8, 9]


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        for path, text in TREE.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        run = subprocess.run([sys.executable, tool, root], capture_output=True, text=True)
    reported = sorted(int(line.split(":")[1]) for line in run.stdout.splitlines() if line)
    failures = []
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    if reported != FORBIDDEN_LINES:
        failures.append(f"reported lines {reported}, expected {FORBIDDEN_LINES}:\n{run.stdout}{run.stderr}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
