#!/usr/bin/env python3
"""A fuzz target's saved corpus as one zip archive (<Target>_seed_corpus.zip beside the
target's sources): a flat set of inputs, each a file named for itself.

  pack <archive> <folder>     the archive becomes exactly the inputs of the folder
  add <archive> <folder>      the folder's inputs join those of the archive (an input of the
                              folder replaces one of the same name); the archive is created
                              when missing
  unpack <archive> <folder>   the folder (emptied first) holds exactly the archive's inputs
  verify <archive> <folder>   succeeds when the archive holds exactly the folder's inputs,
                              byte for byte
  count <archive>             prints how many inputs the archive holds

An archive is written the same way every time: names sorted, one fixed timestamp and mode,
no extra fields, so packing unchanged inputs again gives the same bytes. An archive whose
inputs already equal the new ones is left untouched, whatever compressor wrote it, so an
unchanged corpus never shows as a change. Every write is checked by reading the archive
back before it replaces the old one.
"""
import os
import sys
import tempfile
import zipfile

# The earliest time a zip entry can record; every entry carries it.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FIXED_MODE = 0o644
UNIX_SYSTEM = 3


def fail(message):
    print(f"corpus-archive: {message}", file=sys.stderr)
    sys.exit(1)


def check_name(name, where):
    """An input's name is a plain file name: no folder part, nothing that leaves the folder."""
    if (not name or name in (".", "..") or "/" in name or "\\" in name or "\0" in name):
        fail(f"{where} holds an entry that is not a plain file name: {name!r}")


def read_folder(folder):
    if not os.path.isdir(folder):
        fail(f"no corpus folder {folder}")
    inputs = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path):
            fail(f"{path} is not a plain file; a corpus folder holds only inputs")
        check_name(name, folder)
        with open(path, "rb") as f:
            inputs[name] = f.read()
    return inputs


def read_archive(archive):
    inputs = {}
    try:
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                if info.is_dir():
                    fail(f"{archive} holds a folder entry {info.filename!r}")
                check_name(info.filename, archive)
                if info.filename in inputs:
                    fail(f"{archive} holds {info.filename!r} twice")
                inputs[info.filename] = z.read(info)
    except (zipfile.BadZipFile, OSError) as error:
        fail(f"cannot read {archive}: {error}")
    return inputs


def archive_bytes(inputs):
    """The archive of the inputs, written the same way for the same inputs."""
    with tempfile.SpooledTemporaryFile() as buffer:
        with zipfile.ZipFile(buffer, "w") as z:
            for name in sorted(inputs):
                info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = UNIX_SYSTEM
                info.external_attr = (0o100000 | FIXED_MODE) << 16
                z.writestr(info, inputs[name], compresslevel=9)
        buffer.seek(0)
        return buffer.read()


def write_archive(archive, inputs):
    """Writes the archive unless it already holds exactly these inputs; True when written."""
    if os.path.exists(archive) and read_archive(archive) == inputs:
        return False
    folder = os.path.dirname(os.path.abspath(archive))
    handle, scratch = tempfile.mkstemp(prefix=".corpus-", suffix=".zip", dir=folder)
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(archive_bytes(inputs))
        if read_archive(scratch) != inputs:
            fail(f"the archive written for {archive} does not read back as its inputs")
        os.chmod(scratch, FIXED_MODE)
        os.replace(scratch, archive)
    finally:
        if os.path.exists(scratch):
            os.unlink(scratch)
    return True


def unpack(archive, folder):
    inputs = read_archive(archive)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            fail(f"{folder} holds a folder {name}; unpack only into a corpus folder")
        os.unlink(path)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return len(inputs)


def describe_difference(archived, present):
    missing = sorted(set(present) - set(archived))
    extra = sorted(set(archived) - set(present))
    changed = sorted(n for n in set(present) & set(archived) if present[n] != archived[n])
    lines = []
    for label, names in (("not in the archive", missing), ("only in the archive", extra),
                         ("different bytes", changed)):
        if names:
            shown = ", ".join(names[:5]) + (" ..." if len(names) > 5 else "")
            lines.append(f"  {len(names)} {label}: {shown}")
    return "\n".join(lines)


def main(argv):
    if len(argv) < 2 or argv[0] not in ("pack", "add", "unpack", "verify", "count") \
            or len(argv) != (2 if argv[0] == "count" else 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command, archive = argv[0], argv[1]
    if command == "count":
        print(len(read_archive(archive)))
    elif command == "pack":
        inputs = read_folder(argv[2])
        written = write_archive(archive, inputs)
        print(f"{archive}: {len(inputs)} inputs{'' if written else ', unchanged'}")
    elif command == "add":
        inputs = read_archive(archive) if os.path.exists(archive) else {}
        added = read_folder(argv[2])
        replaced = sorted(n for n in added if n in inputs and inputs[n] != added[n])
        new = sum(1 for n in added if n not in inputs)
        inputs.update(added)
        written = write_archive(archive, inputs)
        print(f"{archive}: {len(inputs)} inputs, {new} added"
              f"{', replaced ' + ', '.join(replaced) if replaced else ''}"
              f"{'' if written else ', unchanged'}")
    elif command == "unpack":
        unpack(archive, argv[2])
    elif command == "verify":
        archived, present = read_archive(archive), read_folder(argv[2])
        if archived != present:
            print(f"{archive} differs from {argv[2]}:\n{describe_difference(archived, present)}",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
