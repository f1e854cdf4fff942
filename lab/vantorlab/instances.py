"""Instances of an experiment: files given on the command line, or found in
folders, plain or compressed, each with its family."""
import bz2
import gzip
import lzma
import os
import shutil

# Suffixes of instance files (".xcsp" is found in benchmark archives too),
# and how to open each for reading bytes.
OPENERS = {}
for _base in (".xml", ".xcsp"):
    OPENERS.update({_base: open, _base + ".gz": gzip.open, _base + ".bz2": bz2.open,
                    _base + ".xz": lzma.open, _base + ".lzma": lzma.open})


def suffix_of(path):
    """The instance suffix of path (".xml", ".xml.gz", ...), or None."""
    for suffix in OPENERS:
        if path.endswith(suffix):
            return suffix
    return None


def is_compressed(path):
    return suffix_of(path) not in (None, ".xml", ".xcsp")


class InstanceError(Exception):
    pass


def find_instances(args):
    """[(path, family)] for the files and folders in args, in a stable order:
    arguments in the order given, files inside a folder sorted by path.  A
    folder is searched recursively; the family of a file found in it is its
    folder relative to the folder given ("" at the top).  A file given by
    itself has family "".  A path met twice is kept once."""
    found = []
    seen = set()

    def add(path, family):
        key = os.path.normpath(path)
        if key not in seen:
            seen.add(key)
            found.append((path, family))

    for arg in args:
        if os.path.isdir(arg):
            inside = []
            visited = set()
            for root, dirs, files in os.walk(arg, followlinks=True):
                real = os.path.realpath(root)
                if real in visited:  # a link back up the tree
                    dirs[:] = []
                    continue
                visited.add(real)
                dirs.sort()
                for name in files:
                    if suffix_of(name):
                        inside.append(os.path.join(root, name))
            if not inside:
                raise InstanceError("no instance (*.xml or *.xcsp, plain or .gz .bz2 .xz "
                                    ".lzma) in folder %s" % arg)
            for path in sorted(inside):
                family = os.path.relpath(os.path.dirname(path), arg)
                add(path, "" if family == "." else family.replace(os.sep, "/"))
        elif os.path.isfile(arg):
            add(arg, "")
        elif os.path.exists(arg):
            raise InstanceError("%s is neither a file nor a folder" % arg)
        else:
            raise InstanceError("no such file or folder: %s" % arg)
    return found


def open_plain(path, dest):
    """Writes the decompressed bytes of the instance at path into the open
    binary file dest (an uncompressed file is copied as is)."""
    opener = OPENERS.get(suffix_of(path)) or open
    try:
        with opener(path, "rb") as src:
            shutil.copyfileobj(src, dest, 1 << 20)
    except (OSError, EOFError, lzma.LZMAError) as e:
        raise InstanceError("cannot read %s: %s" % (path, e))
    dest.flush()
    dest.seek(0)
