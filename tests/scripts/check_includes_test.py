#!/usr/bin/env python3
"""The include check on copies of src/ with one fault planted in each.

Usage: check_includes_test.py <repository root>. Each case copies src/ to a temporary
directory, plants one fault and expects the checker to fail naming the planted line;
the untouched copy must pass.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = None


def checker():
    return os.path.join(ROOT, "scripts", "check_includes.py")


class PlantedFaults(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zirm-includes-")
        self.src = os.path.join(self.tmp, "src")
        shutil.copytree(os.path.join(ROOT, "src"), self.src, ignore=shutil.ignore_patterns("CMakeLists.txt"))

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def run_checker(self):
        done = subprocess.run([sys.executable, checker(), "--root", self.src], capture_output=True, text=True)
        return done.returncode, done.stdout

    def plant(self, relative, line):
        """Adds a line after the first line of a file; the fault's line number is 2."""
        path = os.path.join(self.src, relative)
        with open(path, encoding="latin-1") as f:
            lines = f.read().split("\n")
        lines.insert(1, line)
        with open(path, "w", encoding="latin-1") as f:
            f.write("\n".join(lines))

    def assert_fails_at(self, relative, words):
        code, out = self.run_checker()
        self.assertEqual(code, 1, out)
        faults = [l for l in out.splitlines() if l.startswith(relative + ":2:")]
        self.assertEqual(len(faults), 1, out)
        for word in words:
            self.assertIn(word, faults[0])

    def test_the_copy_as_it_is_passes(self):
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)

    def test_an_upward_include_fails(self):
        self.plant("services/data/table.cpp", '#include "services/console/screen.h"')
        self.assert_fails_at("services/data/table.cpp", ["services/console/", "above"])

    def test_an_include_of_the_shell_from_the_shared_floor_fails(self):
        self.plant("common/file_checks.cpp", '#include "shell/main_menu.h"')
        self.assert_fails_at("common/file_checks.cpp", ["shell/", "above"])

    def test_a_sibling_module_include_fails(self):
        self.plant("errors/error_screens.cpp", '#include "config/config_store.h"')
        self.assert_fails_at("errors/error_screens.cpp", ["config/", "sibling"])

    def test_an_ncurses_header_outside_platform_fails(self):
        self.plant("services/console/screen.cpp", "#include <ncurses.h>")
        self.assert_fails_at("services/console/screen.cpp", ["<ncurses.h>", "platform/"])

    def test_a_posix_header_outside_platform_fails(self):
        self.plant("shell/overlay.cpp", "#include <unistd.h>")
        self.assert_fails_at("shell/overlay.cpp", ["<unistd.h>", "platform/"])

    def test_an_environment_read_outside_platform_fails(self):
        self.plant("shell/login.cpp", 'const char* kHome = std::getenv("HOME");')
        self.assert_fails_at("shell/login.cpp", ["getenv()", "platform/"])

    def test_a_clock_read_outside_platform_fails(self):
        self.plant("services/core/dates.cpp", "static const long kStart = time(nullptr);")
        self.assert_fails_at("services/core/dates.cpp", ["time()", "platform/"])

    def test_an_exit_outside_platform_fails(self):
        self.plant("common/exit_code.cpp", "[[noreturn]] void stop() { std::exit(3); }")
        self.assert_fails_at("common/exit_code.cpp", ["exit()", "platform/"])

    def test_names_in_comments_strings_and_members_pass(self):
        self.plant("common/exit_code.cpp", 'int run_time(); // std::exit(1) is not used; "getenv(" neither')
        self.plant("shell/banner.cpp", "int at(const Stamp& s, const Stamp* p) { return s.time() + p->exit(); }")
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)

    def test_a_header_that_does_not_exist_fails(self):
        self.plant("support/tone.cpp", '#include "services/sound.h"')
        self.assert_fails_at("support/tone.cpp", ["services/sound.h"])

    def test_a_header_the_build_makes_from_its_template_passes_and_a_missing_template_fails(self):
        self.plant("platform/clock.cpp", '#include "base/build_info.h"')
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)
        os.remove(os.path.join(self.src, "base", "build_info.h.in"))
        self.assert_fails_at("platform/clock.cpp", ["base/build_info.h"])

    def test_a_posix_header_inside_platform_passes(self):
        self.plant("platform/clock.cpp", "#include <unistd.h>")
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)

    def test_a_main_header_without_its_floor_paragraph_fails(self):
        path = os.path.join(self.src, "services", "ui", "forms.h")
        with open(path, encoding="latin-1") as f:
            text = f.read()
        with open(path, "w", encoding="latin-1") as f:
            f.write("// Forms.\n" + text)
        code, out = self.run_checker()
        self.assertEqual(code, 1, out)
        self.assertIn("services/ui/forms.h:1:", out)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
