#!/usr/bin/env python3
"""An include that reaches up or sideways across the layers must not compile.

Each case copies a source of a lower layer, adds one include of a layer it may not use, and
compiles the copy with the command the build uses for the original. The unchanged copy must
compile, so that a failure can only come from the added include.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# (source of the lower layer, header of a layer above it or beside it)
CASES = [
    ("core/hex.cpp", "platform/ini.h"),
    ("core/option_word.cpp", "job/profile.h"),
    ("platform/ini.cpp", "formats/image.h"),
    ("formats/image.cpp", "job/records/record_store.h"),
    ("formats/catalogue.cpp", "wizard/controls/MessageBox.h"),
    ("job/records/record_store.cpp", "job/profile.h"),
    ("job/profile.cpp", "wizard/windows/WizardForm.h"),
    ("job/recorded_upload.cpp", "loader/zvsend.h"),
    ("job/stats.cpp", "program/arguments.h"),
    ("loader/command.cpp", "job/profile.h"),
    ("wizard/controls/Controls.cpp", "wizard/windows/WizardForm.h"),
    ("wizard/windows/scr_7.cpp", "wizard/Shell.h"),
    ("wizard/windows/AboutUnit.cpp", "program/arguments.h"),
]


def compile_copy(entry, source_dir, text, work):
    copy = os.path.join(work, os.path.basename(entry["file"]))
    with open(copy, "w") as out:
        out.write(text)
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    original = entry["file"]
    args = [copy if a == original else a for a in args]
    if "-o" in args:
        args[args.index("-o") + 1] = os.path.join(work, "copy.o")
    # The copy's own folder's headers, as the original finds them beside itself.
    args.insert(1, "-iquote" + os.path.dirname(original))
    return subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)


def main():
    build, source_dir = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.realpath(e["file"]): e for e in json.load(f)}
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for source, header in CASES:
            entry = commands.get(os.path.join(source_dir, source))
            if entry is None:
                failures.append(f"{source}: not in the build")
                continue
            with open(entry["file"]) as f:
                text = f.read()
            plain = compile_copy(entry, source_dir, text, work)
            if plain.returncode != 0:
                failures.append(f"{source}: the unchanged copy does not compile:\n{plain.stderr}")
                continue
            reaching = compile_copy(entry, source_dir, f'#include "{header}"\n' + text, work)
            if reaching.returncode == 0:
                failures.append(f"{source}: compiles with #include \"{header}\"")
            elif header not in reaching.stderr:
                failures.append(f"{source}: failed for another reason than {header}:\n"
                                f"{reaching.stderr}")
            else:
                print(f"ok: {source} cannot include {header}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
