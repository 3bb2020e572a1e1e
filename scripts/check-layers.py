#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer, or when
engine code outside the platform folders includes a Windows header.
The layers come from layers.txt at the root of the tree."""

import os
import re
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inl)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
# Headers of the Windows SDK and of DirectX, in the spellings the code uses.
WINDOWS = re.compile(
    r"^(windows|winuser|winbase|windef|wingdi|winreg|shellapi|shlobj|shobjidl|"
    r"commctrl|objbase|ole2|oleidl|unknwn|mmsystem|mmreg|dsound|dshow|strmif|"
    r"uxtheme|gdiplus|d3d9|d3d9types|d3d9caps|d3dx9.*|dxerr|dxgi.*|d3d1\d.*|"
    r"wincodec|shlwapi|winnt|process|tlhelp32|psapi)\.h$",
    re.I,
)


def read_layers(path):
    layers, platform = [], []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            name, folders = line[0], line[1:]
            if name == "platform":
                platform += folders
            else:
                layers.append((name, folders))
    return layers, platform


def owner(path, folders):
    """The longest folder prefix of `path` among `folders`, or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    """The wrong-way includes under `root`, as messages."""
    layers, platform = read_layers(os.path.join(root, "layers.txt"))
    rank = {}
    for i, (_, folders) in enumerate(layers):
        for folder in folders:
            rank[folder] = i
    names = [name for name, _ in layers]
    host_rank = names.index("host")
    folders = list(rank)

    errors = []
    for top in sorted(set(f.split("/")[0] for f in folders)):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                mine = owner(rel, folders)
                if mine is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in QUOTED.findall(text):
                    theirs = owner(header, folders)
                    if theirs is not None and rank[theirs] > rank[mine]:
                        errors.append(
                            f"{rel}: includes {header} of layer "
                            f"'{names[rank[theirs]]}' above its own '{names[rank[mine]]}'"
                        )
                if rank[mine] < host_rank and owner(rel, platform) is None:
                    for header in ANGLED.findall(text):
                        if WINDOWS.match(os.path.basename(header)):
                            errors.append(
                                f"{rel}: includes the Windows header <{header}> "
                                f"outside the platform folders"
                            )
    return errors, len(names)


def self_test():
    """The check on a small tree whose only faults are two known wrong includes."""
    tree = tempfile.mkdtemp(prefix="layers-")
    try:
        shutil.copy(os.path.join(ROOT, "layers.txt"), tree)
        files = {
            "gfx/a.h": '#include "common/b.h"\n#include <vector>\n',
            "gfx/c.cpp": '#include "scene/d.h"\n',
            "lights/e.cpp": "#include <windows.h>\n",
            "gfx/d3d9/f.cpp": "#include <d3d9.h>\n",
            "host/win32/g.cpp": '#include <windows.h>\n#include "scene/d.h"\n',
        }
        for rel, text in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(tree, rel), "w", encoding="utf-8") as f:
                f.write(text)
        errors, _ = check(tree)
        want = ["gfx/c.cpp: includes scene/d.h", "lights/e.cpp: includes the Windows header"]
        found = [any(e.startswith(w) for e in errors) for w in want]
        if len(errors) != 2 or not all(found):
            print("layer check self-test failed:", errors)
            return False
        return True
    finally:
        shutil.rmtree(tree)


def main():
    if not self_test():
        return 1
    errors, layer_count = check(ROOT)
    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} wrong-way include(s)")
        return 1
    print(f"layer check: {layer_count} layers, includes point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
