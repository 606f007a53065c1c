#!/usr/bin/env python3
"""Saved fuzz corpora as archives: Tools/fuzz/corpus-archive.py writes the same bytes for the
same inputs, the build's own unpacking (cmake -E tar) gives them back, and
Tools/pack-fuzz-corpora.sh turns plain corpus folders into archives without losing an input.
Run with the source tree as the first argument and the cmake program as the second."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.getcwd()
CMAKE = sys.argv[2] if len(sys.argv) > 2 else "cmake"
TOOL = os.path.join(SOURCE_DIR, "Tools", "fuzz", "corpus-archive.py")

# Inputs of the kinds a corpus holds: named seeds, SHA-1 names, an empty input, every byte value.
INPUTS = {
    "seed-header-only": b"QRN\x00\x01",
    "0123456789abcdef0123456789abcdef01234567": bytes(range(256)) * 3,
    "empty": b"",
    "ffffffffffffffffffffffffffffffffffffffff": b"\xff" * 4000,
}


def write_folder(folder, inputs, order=None, mtime=None, mode=0o644):
    os.makedirs(folder, exist_ok=True)
    for name in order or sorted(inputs):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(inputs[name])
        os.chmod(path, mode)
        if mtime is not None:
            os.utime(path, (mtime, mtime))


def read_folder(folder):
    result = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


def tool(*args, check=True):
    run = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)
    if check and run.returncode != 0:
        raise AssertionError(f"corpus-archive {' '.join(args)} failed:\n{run.stderr}")
    return run


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class CorpusArchiveTests(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="corpus-archive-")

    def tearDown(self):
        shutil.rmtree(self.work)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def test_same_inputs_give_the_same_archive_and_unpack_as_written(self):
        # Creation order, timestamps and modes differ; the archives must not.
        write_folder(self.path("a"), INPUTS, order=sorted(INPUTS), mtime=1_000_000_000)
        write_folder(self.path("b"), INPUTS, order=sorted(INPUTS, reverse=True), mtime=1_700_000_000,
                     mode=0o600)
        tool("pack", self.path("a.zip"), self.path("a"))
        tool("pack", self.path("b.zip"), self.path("b"))
        self.assertEqual(file_bytes(self.path("a.zip")), file_bytes(self.path("b.zip")))
        with zipfile.ZipFile(self.path("a.zip")) as z:
            self.assertEqual([i.filename for i in z.infolist()], sorted(INPUTS))
            self.assertEqual({i.date_time for i in z.infolist()}, {(1980, 1, 1, 0, 0, 0)})
        # The replay's build unpacks with cmake; the script tools with their own reader.
        os.makedirs(self.path("by-cmake"))
        subprocess.run([CMAKE, "-E", "tar", "xf", self.path("a.zip")], cwd=self.path("by-cmake"),
                       check=True)
        self.assertEqual(read_folder(self.path("by-cmake")), INPUTS)
        write_folder(self.path("by-tool"), {"stale": b"left from an earlier run"})
        tool("unpack", self.path("a.zip"), self.path("by-tool"))
        self.assertEqual(read_folder(self.path("by-tool")), INPUTS)
        self.assertEqual(tool("count", self.path("a.zip")).stdout.strip(), str(len(INPUTS)))

    def test_unchanged_inputs_leave_an_archive_untouched_and_changed_ones_rewrite_it(self):
        # An archive of the same inputs written another way (stored, other timestamps) is kept
        # as it is, so a compressor of another version never shows as a change.
        with zipfile.ZipFile(self.path("c.zip"), "w", zipfile.ZIP_STORED) as z:
            for name, data in INPUTS.items():
                z.writestr(zipfile.ZipInfo(name, date_time=(2020, 5, 6, 7, 8, 10)), data)
        before = file_bytes(self.path("c.zip"))
        write_folder(self.path("c"), INPUTS)
        self.assertIn("unchanged", tool("pack", self.path("c.zip"), self.path("c")).stdout)
        self.assertEqual(file_bytes(self.path("c.zip")), before)
        os.unlink(self.path("c", "empty"))
        tool("pack", self.path("c.zip"), self.path("c"))
        self.assertNotEqual(file_bytes(self.path("c.zip")), before)
        tool("verify", self.path("c.zip"), self.path("c"))

    def test_add_keeps_every_archived_input_and_takes_the_folders_bytes(self):
        write_folder(self.path("old"), INPUTS)
        tool("pack", self.path("d.zip"), self.path("old"))
        added = {"seed-header-only": b"QRN\x00\x02", "new-seed": b"\x01\x02"}
        write_folder(self.path("added"), added)
        tool("add", self.path("d.zip"), self.path("added"))
        tool("unpack", self.path("d.zip"), self.path("union"))
        self.assertEqual(read_folder(self.path("union")), {**INPUTS, **added})
        # verify tells the archive from a folder that lacks some of it, or differs in one byte.
        self.assertNotEqual(tool("verify", self.path("d.zip"), self.path("added"), check=False).returncode, 0)
        with open(self.path("union", "new-seed"), "wb") as f:
            f.write(b"\x01\x03")
        failed = tool("verify", self.path("d.zip"), self.path("union"), check=False)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("different bytes: new-seed", failed.stderr)

    def test_entries_that_are_not_plain_names_are_refused(self):
        for name in ("../escaped", "sub/input", "/absolute"):
            with self.subTest(name=name):
                archive = self.path("bad.zip")
                with zipfile.ZipFile(archive, "w") as z:
                    z.writestr("fine", b"1")
                    z.writestr(name, b"2")
                run = tool("unpack", archive, self.path("out", "corpus"), check=False)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("not a plain file name", run.stderr)
                self.assertFalse(os.path.exists(self.path("out", "escaped")))
                self.assertFalse(os.path.exists(self.path("out", "corpus", "fine")))


class PackFuzzCorporaTests(unittest.TestCase):
    """The conversion script in a copy of the tools, over a small Fuzz tree of its own."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="pack-fuzz-corpora-")
        for name in ("pack-fuzz-corpora.sh", os.path.join("fuzz", "corpus-archive.py")):
            os.makedirs(os.path.dirname(os.path.join(self.root, "Tools", name)), exist_ok=True)
            shutil.copy(os.path.join(SOURCE_DIR, "Tools", name), os.path.join(self.root, "Tools", name))
        self.fuzz = os.path.join(self.root, "Fuzz", "Runtime", "Thing")
        self.cmake_lists = os.path.join(self.fuzz, "CMakeLists.txt")
        os.makedirs(self.fuzz)
        with open(self.cmake_lists, "w") as f:
            f.write("foreach(kind Read Write)\n"
                    "  engine_fuzzer(NAME Thing${kind}Fuzzer SOURCES x.cpp DEPS Thing\n"
                    "    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Thing${kind}Fuzzer/corpus)\n"
                    "endforeach()\n"
                    "engine_fuzzer(NAME OtherFuzzer SOURCES y.cpp DEPS Thing\n"
                    "  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/OtherFuzzer/corpus)\n")
        self.corpora = {
            "ThingReadFuzzer": {"seed": b"read", "a" * 40: b"\x00" * 9},
            "ThingWriteFuzzer": {"seed": b"write"},
            "OtherFuzzer": INPUTS,
        }
        for target, inputs in self.corpora.items():
            write_folder(os.path.join(self.fuzz, target, "corpus"), inputs)
        self.regression = os.path.join(self.fuzz, "OtherFuzzer", "regressions", "overlong-count")
        write_folder(os.path.dirname(self.regression), {"overlong-count": b"\xff\xff"})

    def tearDown(self):
        shutil.rmtree(self.root)

    def pack(self):
        run = subprocess.run(["bash", os.path.join(self.root, "Tools", "pack-fuzz-corpora.sh")],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def archive(self, target):
        return os.path.join(self.fuzz, target, f"{target}_seed_corpus.zip")

    def archived(self, target):
        with zipfile.ZipFile(self.archive(target)) as z:
            return {name: z.read(name) for name in z.namelist()}

    def test_folders_become_archives_and_a_second_run_changes_nothing(self):
        self.pack()
        for target, inputs in self.corpora.items():
            self.assertEqual(self.archived(target), inputs)
            self.assertFalse(os.path.exists(os.path.join(self.fuzz, target, "corpus")))
        # Regressions stay plain files; the corpus arguments name the archives.
        self.assertEqual(file_bytes(self.regression), b"\xff\xff")
        with open(self.cmake_lists) as f:
            text = f.read()
        self.assertIn("/Thing${kind}Fuzzer/Thing${kind}Fuzzer_seed_corpus.zip)", text)
        self.assertIn("/OtherFuzzer/OtherFuzzer_seed_corpus.zip)", text)
        self.assertNotIn("/corpus)", text)
        packed = {t: file_bytes(self.archive(t)) for t in self.corpora}
        self.pack()
        self.assertEqual({t: file_bytes(self.archive(t)) for t in self.corpora}, packed)
        with open(self.cmake_lists) as f:
            self.assertEqual(f.read(), text)

    def test_a_folder_beside_an_archive_joins_it(self):
        self.pack()
        # Seeds written again by a seed program, and a new one.
        write_folder(os.path.join(self.fuzz, "ThingWriteFuzzer", "corpus"),
                     {"seed": b"write v2", "seed-two": b"2"})
        self.pack()
        self.assertEqual(self.archived("ThingWriteFuzzer"), {"seed": b"write v2", "seed-two": b"2"})
        self.assertEqual(self.archived("ThingReadFuzzer"), self.corpora["ThingReadFuzzer"])
        self.assertFalse(os.path.exists(os.path.join(self.fuzz, "ThingWriteFuzzer", "corpus")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
