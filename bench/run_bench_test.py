#!/usr/bin/env python3
"""Checks of the benchmark driver's own safeguards, on a small package made
here (scripts/bench.sh runs them before it measures; no Wine needed):

  run_bench_test.py

A side of the benchmark that fails, or writes less than the package holds,
must stop the benchmark instead of making a ratio look good; every case below
is such a side.
"""

import os
import shutil
import signal
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402

ENTRIES = {
    "Marrowtide.exe": b"MZ" + bytes(range(256)) * 8,
    "data/settings.ini": b"width=640\r\nheight=480\r\n",
    "data/levels/one.bin": bytes(5000),
    "data/levels/two.bin": b"two",
    "empty.txt": b"",
}


class FakeEnv:
    """The paths Package reads: the two ZIPs and the generator's summary."""

    def __init__(self, folder):
        self.packages = folder

    def package(self, kind):
        return os.path.join(self.packages, "bench-%s.zip" % kind)


def make_package(folder, entries=ENTRIES, stored_entries=None, summary=None):
    for kind, method, content in (("deflate", zipfile.ZIP_DEFLATED, entries),
                                  ("stored", zipfile.ZIP_STORED, stored_entries or entries)):
        with zipfile.ZipFile(os.path.join(folder, "bench-%s.zip" % kind), "w", method) as z:
            z.writestr("data/", b"")  # a folder entry, as most packers write them
            for name, data in content.items():
                z.writestr(name, data)
    if summary is None:
        summary = "files %d, unpacked %d bytes\n" % (len(entries), sum(len(d) for d in entries.values()))
    with open(os.path.join(folder, "bench-package.txt"), "w") as f:
        f.write(summary)


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="run_bench_test-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.env = FakeEnv(self.folder)

    def unpacked(self, kind="deflate"):
        """The package unpacked by Python's own zipfile: the right answer."""
        out = os.path.join(self.folder, "out-" + kind)
        with zipfile.ZipFile(self.env.package(kind)) as z:
            z.extractall(out)
        return out

    def test_reads_the_package_from_the_zip(self):
        make_package(self.folder)
        package = run_bench.Package(self.env)
        self.assertEqual(package.files, 5)
        self.assertEqual(package.bytes, sum(len(d) for d in ENTRIES.values()))
        self.assertEqual(package.size, os.path.getsize(self.env.package("deflate")))

    def test_refuses_a_summary_that_disagrees_with_the_zip(self):
        for summary in ("files 6, unpacked 7584 bytes\n", "files 5, unpacked 1 bytes\n", "nothing\n"):
            with self.subTest(summary=summary):
                make_package(self.folder, summary=summary)
                with self.assertRaisesRegex(run_bench.BenchError, "bench-package.txt"):
                    run_bench.Package(self.env)

    def test_refuses_kinds_that_hold_different_files(self):
        make_package(self.folder, stored_entries=dict(ENTRIES, **{"empty.txt": b"x"}))
        with self.assertRaisesRegex(run_bench.BenchError, "different files"):
            run_bench.Package(self.env)

    def test_a_whole_extraction_passes(self):
        make_package(self.folder)
        package = run_bench.Package(self.env)
        for kind in ("deflate", "stored"):
            package.check_tree(kind, self.unpacked(kind), "a whole extraction")

    def test_every_kind_of_short_extraction_fails(self):
        make_package(self.folder)
        package = run_bench.Package(self.env)

        def missing(out):
            os.unlink(os.path.join(out, "data", "levels", "two.bin"))

        def missing_empty_file(out):
            os.unlink(os.path.join(out, "empty.txt"))

        def truncated(out):
            with open(os.path.join(out, "data", "levels", "one.bin"), "r+b") as f:
                f.truncate(4999)

        def extra(out):
            open(os.path.join(out, "data", "stray.tmp"), "wb").close()

        def moved(out):  # the same files and bytes, one in the wrong folder
            os.rename(os.path.join(out, "data", "levels", "two.bin"), os.path.join(out, "data", "two.bin"))

        def emptied(out):
            shutil.rmtree(out)
            os.makedirs(out)

        for fault in (missing, missing_empty_file, truncated, extra, moved, emptied):
            with self.subTest(fault=fault.__name__):
                out = self.unpacked()
                fault(out)
                with self.assertRaisesRegex(run_bench.BenchError, "the peer wrote"):
                    package.check_tree("deflate", out, "the peer")
                shutil.rmtree(out)

    def test_only_the_package_byte_for_byte_passes_as_a_download(self):
        make_package(self.folder)
        package = run_bench.Package(self.env)
        with open(self.env.package("deflate"), "rb") as f:
            original = f.read()
        target = os.path.join(self.folder, "download.zip")
        shutil.copyfile(self.env.package("deflate"), target)
        package.check_download(target, "a whole download")

        cases = {
            "truncated": original[:-1],
            "empty": b"",
            "same size, other bytes": original[:-1] + bytes([original[-1] ^ 1]),
            "longer": original + b"\0",
        }
        for name, data in cases.items():
            with self.subTest(case=name):
                with open(target, "wb") as f:
                    f.write(data)
                with self.assertRaisesRegex(run_bench.BenchError, "curl.exe downloaded"):
                    package.check_download(target, "curl.exe")
        os.unlink(target)
        with self.assertRaisesRegex(run_bench.BenchError, "curl.exe downloaded -1 bytes"):
            package.check_download(target, "curl.exe")


class TimedTest(unittest.TestCase):
    def test_a_failing_process_stops_the_benchmark(self):
        with self.assertRaisesRegex(run_bench.BenchError, r"failed \(3\): went wrong"):
            run_bench.timed(["sh", "-c", "echo went wrong >&2; exit 3"])

    def test_a_process_gives_its_time_and_output(self):
        seconds, out = run_bench.timed(["sh", "-c", "echo seconds=1.5"])
        self.assertGreater(seconds, 0)
        self.assertEqual(run_bench.fields(out), {"seconds": 1.5})

    def test_a_child_left_running_does_not_hold_the_run(self):
        # As Wine's background services do: a child that outlives the
        # program and keeps its standard handles. The run must end with the
        # program; the timeout only marks a run that hung.
        seconds, out = run_bench.timed(["sh", "-c", "sleep 60 & echo child=$!"], timeout=30)
        os.kill(int(run_bench.fields(out)["child"]), signal.SIGTERM)  # the sleep started here
        self.assertLess(seconds, 30)


class RotatedTest(unittest.TestCase):
    def test_every_side_goes_first_once_in_as_many_runs(self):
        sides = ("ours", "peer", "native")
        orders = [run_bench.rotated(sides, run) for run in range(1, 4)]
        self.assertEqual(sorted(order[0] for order in orders), sorted(sides))
        for order in orders:
            self.assertEqual(sorted(order), sorted(sides))


if __name__ == "__main__":
    unittest.main()
