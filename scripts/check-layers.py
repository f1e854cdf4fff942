#!/usr/bin/env python3
"""Checks that the subsystem folders of src/ include only downward.

Usage: check-layers.py [SRC_DIR]   (default: the src/ folder of this tree)

Every #include of a file under SRC_DIR/<folder>/ that names a file of
another folder (as "folder/..." from SRC_DIR, or as a relative path) must
name a folder of a lower layer.  Folders of one layer do not include each
other, except the pairs listed in SAME_LAYER.  A folder missing from LAYERS
is an error too, so that a new subsystem gets a place in the order.  Prints
one line per fault and exits with 1 when there is any, else 0.
"""
import os
import re
import sys

# From the bottom up.
LAYERS = [
    ("xcsp", "xcsp3"),                            # reader
    ("network",),
    ("propagation",),
    ("search",),
    ("localsearch", "encodings", "compilation"),
    ("cores", "tools"),
    ("driver",),
]

# Same-layer includes that are part of the design: the XCSP3 reader feeds
# the same callback interface as the XCSP 2.1 reader and reuses its XML
# parser.
SAME_LAYER = {("xcsp3", "xcsp")}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(folder):
    for rank, group in enumerate(LAYERS):
        if folder in group:
            return rank
    return None


def folder_of(src, path):
    """The src/ folder holding path, or None outside the folders of src/."""
    parts = os.path.relpath(path, src).split(os.sep)
    if parts[0] == os.pardir or len(parts) < 2:
        return None
    return parts[0] if os.path.isdir(os.path.join(src, parts[0])) else None


def included_folder(src, including_file, name, quoted):
    """The src/ folder of the file that `name` names, or None when it is
    not a file of the tree (a system or library header)."""
    if quoted:
        # A quoted include is looked up beside the including file first.
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
        if os.path.exists(beside):
            return folder_of(src, beside)
    return folder_of(src, os.path.normpath(os.path.join(src, name)))


def check(src):
    """The list of faults of the tree under src, as printable lines."""
    faults = []
    src = os.path.abspath(src)
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        rank = layer_of(folder)
        if rank is None:
            faults.append("src/%s: folder has no place in the layer order" % folder)
            continue
        for root, _, files in os.walk(os.path.join(src, folder)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, f)
                shown = os.path.relpath(path, os.path.dirname(src))
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for lineno, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = included_folder(src, path, m.group(2), m.group(1) == '"')
                        if target is None or target == folder:
                            continue
                        trank = layer_of(target)
                        if trank is None:
                            continue  # reported once as a folder without layer
                        if trank > rank:
                            faults.append("%s:%d: upward include of %s: %s is below %s"
                                          % (shown, lineno, m.group(2), folder, target))
                        elif trank == rank and (folder, target) not in SAME_LAYER:
                            faults.append("%s:%d: include of %s across one layer: %s and %s"
                                          % (shown, lineno, m.group(2), folder, target))
    return faults


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), os.pardir, "src")
    if not os.path.isdir(src):
        print("check-layers: no folder %s" % src, file=sys.stderr)
        return 2
    faults = check(src)
    for f in faults:
        print(f)
    if faults:
        print("layers: %d include(s) against the layer order" % len(faults))
        return 1
    print("layers: every include of %s goes down the layers" % os.path.normpath(src))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
