#!/usr/bin/env python3
"""Checks the include structure of the tree, without a build.

1. Layers: no file includes a header of a layer it may not use. The table
   below is the one place that says which folder may include which.
2. Links: every target of CMakeLists.txt links exactly the libraries whose
   headers it includes (following its folder's own headers).
3. Loops: inside each folder of src/, no two units include each other, however
   indirectly. A unit is foo.cpp plus foo.h; unit A uses unit B when A's .cpp
   or .h includes B's .h. Loops that are known and being taken apart are
   listed in ALLOWED_LOOPS; the check fails when one of them is gone too, so
   the list only ever shrinks.

  check-includes.py [ROOT]      check the tree at ROOT (default: this checkout)
  check-includes.py --self-test plant a fault of each kind (an upward include,
                                a wrong link list, a loop, a folder missing from
                                the table) in a small temporary tree and show
                                that each is caught
Exit status 0 when clean, 1 with the findings on standard output.
"""
import os
import re
import sys
import tempfile

# Which library folders each folder may include, besides its own. A folder of
# src/ is a library; tools/<name> may include the libraries it links.
# None: anything (tests, benchmarks, fuzz targets).
LAYERS = {
    "src/platform": set(),
    "src/config": {"platform"},
    "src/msgbase": {"platform"},
    "src/setupui": {"platform"},
    "src/doorkit": {"platform", "config"},
    "src/sysopmail": {"doorkit", "config", "platform", "msgbase"},
    "src/door": {"doorkit", "config", "platform", "msgbase", "sysopmail"},
    "src/setup": {"setupui", "config", "platform"},
    "tools/msgbase-check": {"msgbase"},
    "tools/orvel-mkcfg": {"config", "platform"},
    "tools/orvel-telnetd": set(),   # it plays the BBS: none of the door's libraries
    "tools/orvelmon": {"config", "doorkit", "platform"},
    "tests": None,
    "bench": None,
    "fuzz": None,
}

# Include loops known today and being taken apart, one entry per loop (a
# group of units that all reach each other): the folder and its units.
ALLOWED_LOOPS = []

SOURCE_SUFFIXES = (".cpp", ".h")
# The link lists of CMakeLists.txt: orvel_library(orvel_<lib> <folder> deps...)
# and set(<kind>_links_<name> libs...) for tools, test folders, benchmarks and
# fuzz targets.
CMAKE_LIBRARY = re.compile(r"^\s*orvel_library\(orvel_\w+\s+(\w+)((?:\s+[\w:-]+)*)\s*\)", re.M)
CMAKE_TABLE = re.compile(r"^\s*set\((tool|test|bench|fuzz)_links_([\w-]+)((?:\s+[\w:-]+)*)\s*\)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root, folder):
    base = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def includes(root, path):
    """(line number, included path) for every quoted include of a file."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                found.append((number, m.group(1)))
    return found


def layer_of(path):
    """The entry of LAYERS a file falls under, or None."""
    best = None
    for folder in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check_layers(root, libraries):
    problems = []
    for folder, allowed in LAYERS.items():
        if allowed is None or not os.path.isdir(os.path.join(root, folder)):
            continue
        own = folder.split("/", 1)[1] if folder.startswith("src/") else None
        for path in source_files(root, folder):
            if layer_of(path) != folder:
                continue
            for number, target in includes(root, path):
                if "/" not in target:
                    continue  # a file of the same folder
                lib = target.split("/", 1)[0]
                if lib not in libraries or lib == own or lib in allowed:
                    continue
                may = ", ".join(sorted(allowed)) or "none of the libraries"
                problems.append(f"{path}:{number}: includes {target}: {folder} may include {may}")
    return problems


def unit_graph(root, folder):
    """Units of a src/ folder and, for each, the units whose header it includes."""
    lib = os.path.basename(folder)
    files = [p for p in source_files(root, folder) if os.path.dirname(p) == folder]
    units = {}
    for path in files:
        units.setdefault(os.path.splitext(os.path.basename(path))[0], []).append(path)
    headers = {os.path.splitext(os.path.basename(p))[0] for p in files if p.endswith(".h")}
    edges = {u: set() for u in units}
    for unit, paths in units.items():
        for path in paths:
            for _, target in includes(root, path):
                parts = target.split("/")
                if len(parts) == 2 and parts[0] == lib and parts[1].endswith(".h"):
                    other = parts[1][:-2]
                    if other in headers and other != unit:
                        edges[unit].add(other)
    return units, edges


def loops(edges):
    """The include loops of a folder: every group of two or more units that
    all reach each other (strongly connected), each as a sorted list."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges[unit]):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.remove(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return sorted(found)


def describe(folder, group, units, edges):
    arrows = "; ".join(f"{u} -> {' '.join(sorted(edges[u] & set(group)))}" for u in group)
    files = " ".join(p for u in group for p in units[u])
    return f"{folder}: include loop among {' '.join(group)} ({arrows}) in {files}"


def check_loops(root):
    problems = []
    allowed = {(folder, tuple(sorted(units))) for folder, units in ALLOWED_LOOPS}
    seen = {}
    src = os.path.join(root, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))) if os.path.isdir(src) else []
    for name in folders:
        folder = "src/" + name
        units, edges = unit_graph(root, folder)
        for group in loops(edges):
            key = (folder, tuple(group))
            seen[key] = describe(folder, group, units, edges)
            if key not in allowed:
                problems.append(seen[key])
    for folder, units in ALLOWED_LOOPS:
        if (folder, tuple(sorted(units))) not in seen:
            problems.append(f"{folder}: the allowed loop among {' '.join(sorted(units))} is gone or has "
                            "changed: take it off ALLOWED_LOOPS (or write down what is left of it)")
    return problems


def subfolders(root, top):
    base = os.path.join(root, top)
    return sorted(d for d in os.listdir(base) if os.path.isdir(os.path.join(base, d))) if os.path.isdir(base) else []


def included_libraries(root, paths, libraries):
    """The libraries whose headers these files include, through the local
    headers they include as well."""
    paths, libs = list(paths), set()
    for path in paths:
        for _, target in includes(root, path):
            if "/" in target:
                if target.split("/", 1)[0] in libraries:
                    libs.add(target.split("/", 1)[0])
                continue
            local = os.path.normpath(os.path.join(os.path.dirname(path), target))
            if os.path.isfile(os.path.join(root, local)) and local not in paths:
                paths.append(local)
    return libs


def target_sources(root, kind, name):
    """The files a CMake link list speaks for, or None when there are none."""
    folder = {"library": "src/", "tool": "tools/", "test": "tests/"}.get(kind)
    if folder:
        base = folder + name
        files = [p for p in source_files(root, base) if os.path.dirname(p) == base]
    else:
        files = [p for p in [f"{kind}/{name}.cpp"] if os.path.isfile(os.path.join(root, p))]
    return files or None


def check_links(root, libraries):
    cmake = os.path.join(root, "CMakeLists.txt")
    if not os.path.isfile(cmake):
        return []
    with open(cmake, encoding="utf-8") as f:
        text = f.read()
    lists = [("library", m.group(1), m.group(2)) for m in CMAKE_LIBRARY.finditer(text)]
    lists += [(m.group(1), m.group(2), m.group(3)) for m in CMAKE_TABLE.finditer(text)]
    problems = []
    for kind, name, links in lists:
        what = f"{kind} {name}"
        files = target_sources(root, kind, name)
        if files is None:
            problems.append(f"CMakeLists.txt: links for {what}, which has no source files")
            continue
        linked = {l[len("orvel_"):] for l in links.split() if l.startswith("orvel_")} & libraries
        included = included_libraries(root, files, libraries) - ({name} if kind == "library" else set())
        for lib in sorted(linked - included):
            problems.append(f"CMakeLists.txt: {what} links orvel_{lib} but includes none of its headers")
        for lib in sorted(included - linked):
            problems.append(f"CMakeLists.txt: {what} includes headers of {lib} but does not link orvel_{lib}")
    return problems


def check_table(root):
    """Every library and tool folder has its line in LAYERS."""
    return [f"{top}/{name}: not in the layer table of scripts/check-includes.py: say what it may include"
            for top in ("src", "tools") for name in subfolders(root, top) if f"{top}/{name}" not in LAYERS]


def check(root):
    libraries = set(subfolders(root, "src"))
    return check_table(root) + check_layers(root, libraries) + check_links(root, libraries) + check_loops(root)


def self_test():
    """A small tree with planted faults: each must be found, and nothing else."""
    files = {
        "src/platform/clock.h": "#pragma once\n",
        "src/platform/link.h": '#pragma once\n#include "platform/clock.h"\n',
        "src/platform/link.cpp": '#include "platform/link.h"\n#include "doorkit/keys.h"\n',
        "src/msgbase/area.cpp": '#include "platform/clock.h"\n// #include "config/config.h"\n#include "config/config.h"\n',
        "src/config/config.h": "#pragma once\n",
        "src/doorkit/keys.h": '#pragma once\n#include "platform/link.h"\n#include "config/config.h"\n',
        "src/doorkit/keys.cpp": '#include "doorkit/keys.h"\n#include "doorkit/console.h"\n',
        "src/doorkit/console.h": "#pragma once\n",
        "src/doorkit/console.cpp": '#include "doorkit/console.h"\n#include "doorkit/keys.h"\n',
        "src/doorkit/chat.cpp": '#include "doorkit/keys.h"\n',
        "src/newpart/thing.cpp": '#include "platform/clock.h"\n',
        "tools/orvel-telnetd/main.cpp": '#include "telnet.h"\n#include "platform/link.h"\n',
        "tools/orvel-telnetd/telnet.h": "#pragma once\n",
        "tools/orvelmon/main.cpp": '#include "doorkit/keys.h"\n#include "door/menu.h"\n',
        "src/door/menu.h": "#pragma once\n",
        "CMakeLists.txt": "orvel_library(orvel_platform platform)\n"
                          "orvel_library(orvel_doorkit doorkit orvel_platform)\n"
                          "set(tool_links_orvelmon orvel_doorkit orvel_platform)\n",
        "tests/door/menu_test.cpp": '#include "door/menu.h"\n#include "setup/common.h"\n',
    }
    planted = [
        "src/newpart: not in the layer table of scripts/check-includes.py: say what it may include",
        "src/platform/link.cpp:2: includes doorkit/keys.h: src/platform may include none of the libraries",
        "src/msgbase/area.cpp:3: includes config/config.h: src/msgbase may include platform",
        "tools/orvel-telnetd/main.cpp:2: includes platform/link.h: tools/orvel-telnetd may include none of the libraries",
        "tools/orvelmon/main.cpp:2: includes door/menu.h: tools/orvelmon may include config, doorkit, platform",
        "CMakeLists.txt: library platform includes headers of doorkit but does not link orvel_doorkit",
        "CMakeLists.txt: library doorkit includes headers of config but does not link orvel_config",
        "CMakeLists.txt: tool orvelmon links orvel_platform but includes none of its headers",
        "CMakeLists.txt: tool orvelmon includes headers of door but does not link orvel_door",
        "src/doorkit: include loop among console keys (console -> keys; keys -> console) in "
        "src/doorkit/console.cpp src/doorkit/console.h src/doorkit/keys.cpp src/doorkit/keys.h",
    ]
    gone = ("src/platform: the allowed loop among clock link is gone or has changed: "
            "take it off ALLOWED_LOOPS (or write down what is left of it)")
    cases = [
        ("every planted fault", [], planted),
        # A loop on the allowed list passes; an allowed one that is gone is reported.
        ("allowed loops", [("src/doorkit", ["keys", "console"]), ("src/platform", ["clock", "link"])],
         planted[:-1] + [gone]),
    ]
    failed = []
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        saved = list(ALLOWED_LOOPS)
        for name, allowed, want in cases:
            ALLOWED_LOOPS[:] = allowed
            found = check(root)
            if found != want:
                failed.append(f"{name}: found {found!r}, wanted {want!r}")
        ALLOWED_LOOPS[:] = saved
    for f in failed:
        print("self-test FAILED: " + f)
    if not failed:
        print("self-test passed")
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
