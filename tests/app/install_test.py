#!/usr/bin/env python3
"""The install: `cmake --install` of the build into a private prefix gives the
Linux layout, and the installed programs find their parts from there. The
installed zandrel exports an image's metadata as the built one does (XML, and
a workbook through the installed driver); started without arguments it hands
over to the installed zandrel-window, which opens its window (offscreen) and
runs until it is told to end; the desktop entry passes desktop-file-validate.

Arguments: the build folder, the source folder, a JPEG to export."""

import filecmp
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, SOURCE, IMAGE = sys.argv[1:4]
PARTS = "lib/zandrel"
DATA = "share/zandrel"


def private_env(scratch, **extra):
    """HOME, XDG folders and TMPDIR inside `scratch`; no ODBC setting of the
    machine or of the build."""
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    for name in ("home", "config", "data", "tmp"):
        os.makedirs(os.path.join(scratch, name), exist_ok=True)
    env.update(HOME=os.path.join(scratch, "home"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_DATA_HOME=os.path.join(scratch, "data"), TMPDIR=os.path.join(scratch, "tmp"))
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return env


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="zandrel-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        run = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + run.stdout + run.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_layout(self):
        self.assertEqual(sorted(os.listdir(self.path("bin"))), ["zandrel"])
        self.assertEqual(sorted(os.listdir(self.path(PARTS))),
                         ["CrashReport", "libzandrel_xlsodbc.so", "odbcinst.ini", "zandrel-window"])
        for program in ("bin/zandrel", PARTS + "/zandrel-window", PARTS + "/CrashReport"):
            self.assertTrue(os.access(self.path(program), os.X_OK), program)
        self.assertEqual(sorted(os.listdir(self.path(DATA, "help"))),
                         sorted(["1.htm", "2.htm", "8.htm", "9.htm", "15.htm"]))
        with open(self.path(PARTS, "odbcinst.ini"), encoding="utf-8") as ini:
            text = ini.read()
        self.assertIn("[Microsoft Excel Driver (*.xls)]", text)
        self.assertIn("Driver = " + self.path(PARTS, "libzandrel_xlsodbc.so"), text)
        self.assertTrue(filecmp.cmp(self.path("share/icons/hicolor/scalable/apps/zandrel.svg"),
                                    os.path.join(SOURCE, "resources/pictures/icon.svg"), shallow=False))

    def test_desktop_entry(self):
        entry = self.path("share/applications/zandrel.desktop")
        run = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in ("[Desktop Entry]", "Type=Application", "Name=Zandrel", "Name[ru]=Zandrel",
                     "Exec=" + self.path("bin/zandrel"), "Icon=zandrel", "Terminal=false",
                     "Categories=Graphics;Photography;"):
            self.assertIn(line, lines)

    def test_desktop_entry_quotes_a_prefix_that_needs_it(self):
        # The entry's script on its own, as the install runs it, for prefixes
        # with characters that the Exec line must quote or escape.
        cases = [
            ("/opt/photo tools", 'Exec="/opt/photo tools/bin/zandrel"'),
            ("/opt/100%", "Exec=/opt/100%%/bin/zandrel"),
            ('/opt/a"b$c', 'Exec="/opt/a\\\\"b\\\\$c/bin/zandrel"'),
        ]
        for prefix, exec_line in cases:
            with self.subTest(prefix=prefix):
                dest = tempfile.mkdtemp(dir=self.scratch)
                run = subprocess.run(["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P",
                                      os.path.join(SOURCE, "resources/desktop/InstallDesktopEntry.cmake")],
                                     capture_output=True, text=True, env=dict(os.environ, DESTDIR=dest))
                self.assertEqual(run.returncode, 0, run.stderr)
                entry = dest + prefix + "/share/applications/zandrel.desktop"
                with open(entry, encoding="utf-8") as f:
                    self.assertIn(exec_line, f.read().splitlines())
                run = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def export(self, program, command, scratch, image):
        run = subprocess.run([program, image, command], capture_output=True, text=True,
                             env=private_env(scratch), timeout=300)
        self.assertEqual((run.returncode, run.stderr), (0, ""), command)

    def test_installed_zandrel_exports_as_the_built_one(self):
        scratch = tempfile.mkdtemp(dir=self.scratch)
        image = os.path.join(scratch, "photo.jpg")
        shutil.copyfile(IMAGE, image)
        self.export(os.path.join(BUILD, "bin/zandrel"), "ExportXML", scratch, image)
        os.rename(image + ".xml", os.path.join(scratch, "built.xml"))
        self.export(self.path("bin/zandrel"), "ExportXML", scratch, image)
        self.assertTrue(filecmp.cmp(image + ".xml", os.path.join(scratch, "built.xml"), shallow=False))
        # The workbook goes through the installed driver, which the installed
        # program finds through the odbcinst.ini beside it.
        self.export(self.path("bin/zandrel"), "ExportExcel", scratch, image)
        with open(image + ".xls", "rb") as workbook:
            self.assertEqual(workbook.read(8), bytes.fromhex("d0cf11e0a1b11ae1"))

    def test_installed_window_opens_and_ends(self):
        scratch = tempfile.mkdtemp(dir=self.scratch)
        window = os.path.realpath(self.path(PARTS, "zandrel-window"))
        process = subprocess.Popen([self.path("bin/zandrel")], env=private_env(scratch, QT_QPA_PLATFORM="offscreen"),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # zandrel replaces itself with the installed window program (the
            # same process) ...
            deadline = time.monotonic() + 60
            running = ""
            while time.monotonic() < deadline and process.poll() is None:
                try:
                    running = os.readlink("/proc/%d/exe" % process.pid)
                except OSError:
                    pass
                if running == window:
                    break
                time.sleep(0.05)
            self.assertEqual(running, window)
            # ... which shows its window and waits for the user: a start that
            # fails ends at once with status 1 or 2.
            time.sleep(3)
            if process.poll() is not None:
                out, err = process.communicate()
                self.fail("the window ended at once with status %d: %s"
                          % (process.returncode, err.decode(errors="replace")))
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal.SIGTERM, err)
        self.assertEqual(out, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
