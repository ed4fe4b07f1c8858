#!/usr/bin/env python3
"""Checks the floors of src/ by their include lines.

Every folder of src/ is a floor, and a file may include headers of its own floor and of
the floors below it, never of one above. The module floors (config, editors, utilities,
help, errors) stand side by side: none of them includes another; they meet through the
procedure registry or the shared floor below them. Only the platform floor includes
system headers (POSIX, Linux, ncurses) or calls the process-wide services of the C
library (environment, exit, clock, command processor): every other floor includes the
C++ standard library alone and reaches those services through platform/.

Usage: check_includes.py [--root SRC_DIR]. Prints one line per fault and exits 1 when
there is any, 0 otherwise.
"""

import argparse
import os
import re
import sys

# The floors from the bottom up: (folder below src/, rank, main header). Floors of equal
# rank are siblings that may not include each other. A floor's main header begins with
# the paragraph that says what lives on the floor and what it may include.
FLOORS = [
    ("base", 0, "base/text.h"),
    ("platform", 1, "platform/files.h"),
    ("services/core", 2, "services/core/value.h"),
    ("services/expr", 3, "services/expr/expr.h"),
    ("services/data", 4, "services/data/workareas.h"),
    ("services/console", 5, "services/console/screen.h"),
    ("services/ui", 6, "services/ui/forms.h"),
    ("support", 7, "support/machine_info.h"),
    ("common", 8, "common/panel.h"),
    ("config", 9, "config/config_store.h"),
    ("editors", 9, "editors/menu_editor.h"),
    ("utilities", 9, None),
    ("help", 9, None),
    ("errors", 9, "errors/error_screens.h"),
    ("shell", 10, "shell/main_menu.h"),
    ("tools", 11, None),
    ("", 11, None),  # src/main.cpp
]

# The floor that may reach the operating system and the terminal.
SYSTEM_FLOOR = "platform"

# The C++ standard library, C++20 (the C headers in their <cname> form).
STANDARD_HEADERS = set(
    """
    algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv
    cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex
    concepts condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio
    cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
    format forward_list fstream functional future initializer_list iomanip ios iosfwd
    iostream istream iterator latch limits list locale map memory memory_resource mutex
    new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
    semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
    streambuf string string_view syncstream system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version
    """.split()
)

# Calls of the C library's process-wide services that belong to the platform floor.
SYSTEM_CALLS = re.compile(
    r"(?<![\w.>:])(?:std::|::)?"
    r"(getenv|setenv|unsetenv|putenv|secure_getenv|exit|_Exit|quick_exit|system|popen|"
    r"localtime|localtime_r|gmtime|gmtime_r|mktime|time|clock_gettime)\s*\("
)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def floor_of(relative):
    """The floor (folder, rank) of a path below src/: the longest folder that holds it."""
    best = None
    for folder, rank, _ in FLOORS:
        prefix = folder + "/" if folder else ""
        if folder and not relative.startswith(prefix):
            continue
        if not folder and "/" in relative:
            continue
        if best is None or len(folder) > len(best[0]):
            best = (folder, rank)
    return best


def code_only(line):
    """The line without string and character literals and // comments."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return line.split("//", 1)[0]


def check_file(src, relative):
    faults = []
    own = floor_of(relative)
    if own is None:
        return [f"{relative}: not in any floor"]
    path = os.path.join(src, relative)
    with open(path, encoding="latin-1") as f:
        text = f.read()
    # Block comments are blanked out, keeping the line numbers.
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    for number, line in enumerate(text.split("\n"), 1):
        where = f"{relative}:{number}"
        m = INCLUDE.match(line)
        if m and m.group(1) == "<":
            header = m.group(2).strip()
            if own[0] != SYSTEM_FLOOR and header not in STANDARD_HEADERS:
                faults.append(f"{where}: system header <{header}> outside {SYSTEM_FLOOR}/")
            continue
        if m:
            header = m.group(2).strip()
            target = header if "/" in header else os.path.join(os.path.dirname(relative), header)
            other = floor_of(target)
            # A header the build makes from a template beside it (NAME.h.in) counts too.
            made = os.path.exists(os.path.join(src, target + ".in"))
            if other is None or not (os.path.exists(os.path.join(src, target)) or made):
                faults.append(f'{where}: "{header}" is no header below src/')
                continue
            if other[1] > own[1]:
                faults.append(f'{where}: "{header}" is on floor {other[0]}/, above {own[0] or "src"}/')
            elif other[1] == own[1] and other[0] != own[0]:
                faults.append(f'{where}: "{header}" belongs to the sibling module {other[0]}/')
            continue
        if own[0] != SYSTEM_FLOOR:
            call = SYSTEM_CALLS.search(code_only(line))
            if call:
                faults.append(f"{where}: {call.group(1)}() outside {SYSTEM_FLOOR}/")
    return faults


def check_main_headers(src):
    faults = []
    for folder, _, header in FLOORS:
        if header is None:
            continue
        path = os.path.join(src, header)
        if not os.path.exists(path):
            faults.append(f"{header}: the main header of {folder}/ is missing")
            continue
        with open(path, encoding="latin-1") as f:
            first = f.readline()
        if not first.startswith(f"// Floor {folder}/"):
            faults.append(f"{header}:1: the main header of {folder}/ does not begin with its floor paragraph")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", "src"))
    args = parser.parse_args()
    src = os.path.normpath(args.root)
    faults = check_main_headers(src)
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                relative = os.path.relpath(os.path.join(dirpath, name), src)
                faults.extend(check_file(src, relative))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include fault(s) in {src}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
