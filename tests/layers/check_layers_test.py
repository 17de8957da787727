#!/usr/bin/env python3
"""Shows that check_layers.py catches each kind of dependency that runs
upward, and lets the allowed ones pass: every case builds a small source tree
with one dependency in it and runs the check over that tree.

    check_layers_test.py
"""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def run_check(files):
    """check_layers over a tree holding files (path -> text): its exit code
    and what it printed."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for path, text in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text, encoding="utf-8")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_layers.main(["check_layers.py", str(root)])
        return code, out.getvalue()


def include(header):
    return '#include <windows.h>\n\n#include "%s"\n' % header


class IncludeTest(unittest.TestCase):
    def assertRefused(self, files, where, header):
        code, printed = run_check(files)
        self.assertEqual(code, 1, printed)
        self.assertIn('%s: #include "%s"' % (where, header), printed)

    def assertAllowed(self, files):
        code, printed = run_check(files)
        self.assertEqual(code, 0, printed)

    def test_upward_includes_fail(self):
        cases = [
            ("net/file_download.cc", "engine/install.h"),     # the network layer reaching for the job
            ("system/registry_records.cc", "engine/product_profile.h"),
            ("system/a.h", "net/http_transfer.h"),
            ("archive/a.cc", "net/curl_easy.h"),               # siblings do not include each other
            ("net/a.cc", "archive/seven_zip_extractor.h"),
            ("engine/a.cc", "ui/main_frame.h"),
            ("engine/a.cc", "toolkit/control.h"),              # the toolkit is beside the engine
            ("toolkit/a.cc", "engine/install.h"),
            ("ui/skin/a.cc", "bench/bench_clock.h"),           # a folder deeper counts as its layer
            ("net/a_test.cc", "engine/install.h"),             # tests keep their layer's directions
        ]
        for where, header in cases:
            with self.subTest(where=where, header=header):
                self.assertRefused({where: include(header)}, where + ":3", header)

    def test_downward_and_local_includes_pass(self):
        self.assertAllowed({
            "system/a.cc": include("system/scoped_handle.h") + include("build_settings.h"),
            "net/a.cc": include("system/clock.h") + include("net/curl_easy.h"),
            "archive/a.cc": include("system/scoped_handle.h"),
            "engine/a.cc": include("net/http_transfer.h") + include("archive/x.h") + include("system/x.h"),
            "toolkit/a.cc": include("system/text_conversion.h"),
            "ui/a.cc": include("engine/install.h") + include("toolkit/control.h") + include("skin_package.h"),
            "bench/a.cc": include("engine/install.h"),
            "tests/support/a.cc": include("system/scoped_handle.h"),
        })

    def test_test_code_stays_out_of_the_product(self):
        for where, header in [("engine/install.cc", "tests/support/scratch.h"),
                              ("net/a.h", "system/testing/install_records.h")]:
            with self.subTest(where=where):
                self.assertRefused({where: include(header)}, where + ":3", header)

    def test_test_code_uses_the_test_support_and_the_helpers_below(self):
        self.assertAllowed({
            "engine/install_run_test.cc": include("tests/support/scratch.h")
            + include("system/testing/install_records.h"),
            "engine/testing/install_run_fixture.h": include("tests/support/standins_client.h"),
            "system/file_helpers_test_child.cc": include("tests/support/scratch.h"),
        })
        # But not the helpers of a layer above.
        self.assertRefused({"system/a_test.cc": include("engine/testing/install_run_fixture.h")},
                           "system/a_test.cc:3", "engine/testing/install_run_fixture.h")

    def test_every_problem_is_named_with_its_line(self):
        code, printed = run_check({"system/a.cc": "// one\n" + include("system/ok.h") + include("engine/x.h")})
        self.assertEqual(code, 1)
        self.assertIn('system/a.cc:7: #include "engine/x.h": engine is not below system', printed)
        self.assertIn("1 dependency runs upward", printed)


class LinkTest(unittest.TestCase):
    def test_a_library_linking_upward_fails(self):
        files = {
            "system/CMakeLists.txt": "add_library(marrowtide_system STATIC a.cc)\n"
                                     "target_link_libraries(marrowtide_system PUBLIC marrowtide_engine advapi32)\n",
            "engine/CMakeLists.txt": "add_library(marrowtide_engine STATIC a.cc)\n"
                                     "target_link_libraries(marrowtide_engine PUBLIC marrowtide_system)\n",
        }
        code, printed = run_check(files)
        self.assertEqual(code, 1, printed)
        self.assertIn("system/CMakeLists.txt:2: marrowtide_system links marrowtide_engine of engine", printed)
        self.assertNotIn("engine/CMakeLists.txt", printed)

    def test_a_library_linking_test_code_fails(self):
        files = {
            "tests/CMakeLists.txt": "add_library(marrowtide_test_support STATIC a.cc)\n",
            "net/CMakeLists.txt": "add_library(marrowtide_net STATIC a.cc)\n"
                                  "target_link_libraries(marrowtide_net\n  PUBLIC marrowtide_test_support)\n",
        }
        code, printed = run_check(files)
        self.assertEqual(code, 1, printed)
        self.assertIn("marrowtide_net links marrowtide_test_support", printed)

    def test_downward_links_and_test_programs_pass(self):
        files = {
            "system/CMakeLists.txt": "add_library(marrowtide_system STATIC a.cc)\n"
                                     "target_link_libraries(marrowtide_system PUBLIC advapi32)\n",
            "system/testing/CMakeLists.txt": "add_library(marrowtide_system_testing STATIC a.cc)\n"
                                             "target_link_libraries(marrowtide_system_testing PUBLIC "
                                             "marrowtide_system marrowtide_test_support)\n",
            "tests/CMakeLists.txt": "add_library(marrowtide_test_support STATIC a.cc)\n"
                                    "target_link_libraries(marrowtide_test_support PUBLIC marrowtide_settings)\n",
            "net/CMakeLists.txt": "add_library(marrowtide_net STATIC a.cc)\n"
                                  "target_link_libraries(marrowtide_net PUBLIC Deps::curl marrowtide_settings "
                                  "marrowtide_system)\n"
                                  "add_executable(net_test a_test.cc)\n"
                                  "target_link_libraries(net_test PRIVATE marrowtide_net marrowtide_system_testing)\n",
        }
        code, printed = run_check(files)
        self.assertEqual(code, 0, printed)


if __name__ == "__main__":
    unittest.main()
