"""The Debian package of orvanta-desktop: built with CPack, checked with
Debian's own tools, unpacked into a throwaway root, and the shell installed
there run as a user would run it."""

import argparse
import configparser
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, html, x

ARGS = None
ENTRY = "usr/share/applications/ru.orvanta.client.desktop"
METAINFO = "usr/share/metainfo/ru.orvanta.client.metainfo.xml"
INSTALLED_FILES = {
    "usr/bin/orvanta-desktop",
    ENTRY,
    METAINFO,
    "usr/share/icons/hicolor/32x32/apps/ru.orvanta.client.png",
    "usr/share/icons/hicolor/128x128/apps/ru.orvanta.client.png",
    "usr/share/icons/hicolor/256x256/apps/ru.orvanta.client.png",
    "usr/share/icons/hicolor/scalable/apps/ru.orvanta.client.svg",
    "usr/share/man/man1/orvanta-desktop.1.gz",
    "usr/share/doc/orvanta-desktop/copyright",
    "usr/share/doc/orvanta-desktop/changelog.gz",
}


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def function_entries(elf):
    """The first four bytes of each of the executable's functions, found
    through its unwind table and its loaded segments."""
    frames = run("readelf", "--debug-dump=frames", elf, check=True).stdout
    starts = [int(pc, 16) for pc in re.findall(r"FDE cie=\S+ pc=([0-9a-f]+)\.\.", frames)]
    segments = [(int(f[2], 16), int(f[4], 16), int(f[1], 16))
                for line in run("readelf", "--program-headers", "--wide", elf, check=True).stdout.splitlines()
                if (f := line.split())[:1] == ["LOAD"]]
    with open(elf, "rb") as file:
        image = file.read()
    return [image[offset + start - address:][:4] for start in starts
            for address, size, offset in segments if address <= start < address + size]


class Package(WithTestCA):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.TemporaryDirectory()
        built = run("cpack", "--config", ARGS.cpack_config, "-B", cls.work.name)
        if built.returncode != 0:
            raise AssertionError(f"cpack failed:\n{built.stdout}{built.stderr}")
        [cls.deb] = glob.glob(os.path.join(cls.work.name, "*.deb"))
        cls.root = os.path.join(cls.work.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.shell = os.path.join(cls.root, "usr/bin/orvanta-desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(cls.root, ENTRY))
        cls.entry = entry["Desktop Entry"]

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()
        super().tearDownClass()

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name, check=True).stdout.strip()

    def test_lintian_finds_no_errors(self):
        checked = run("lintian", "--fail-on", "error", self.deb)
        print(checked.stdout, file=sys.stderr)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^E: ")

    def test_desktop_entry_and_metadata_validate(self):
        validated = run("desktop-file-validate", os.path.join(self.root, ENTRY))
        self.assertEqual((validated.returncode, validated.stdout), (0, ""), validated.stderr)
        # The metadata alone, and the installed tree: metadata, entry and icons together.
        for command in (["validate", os.path.join(self.root, METAINFO)], ["validate-tree", self.root]):
            with self.subTest(command=command[0]):
                validated = run("appstreamcli", *command, "--no-net", "--no-color")
                self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)

    def test_entry_names_the_program_and_its_icon(self):
        self.assertEqual(self.entry["Name"], "Orvanta")
        self.assertEqual(self.entry["Comment"], "Orvanta desktop shell")
        self.assertEqual(self.entry["Exec"], "orvanta-desktop")
        self.assertEqual(self.entry["Terminal"], "false")
        self.assertEqual(self.entry["Icon"], "ru.orvanta.client")
        # Each hicolor size folder holds a picture of that size.
        for size in (32, 128, 256):
            with self.subTest(size=size):
                path = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/{self.entry['Icon']}.png")
                with open(path, "rb") as png:
                    header = png.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    def test_package_holds_exactly_the_installed_files(self):
        listing = run("dpkg-deb", "--contents", self.deb, check=True).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, INSTALLED_FILES)

    def test_package_fields(self):
        architecture = run("dpkg", "--print-architecture", check=True).stdout.strip()
        self.assertEqual(self.field("Package"), "orvanta-desktop")
        self.assertEqual(self.field("Version"), "1.0.0")
        self.assertEqual(self.field("Architecture"), architecture)
        self.assertEqual(self.field("Description").splitlines()[0], "Orvanta desktop shell")
        # Computed from the executable's libraries, not written down.
        depends = self.field("Depends")
        # The web process sandbox's programs are named, not computed.
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libbrotli1", "libc6", "bubblewrap", "xdg-dbus-proxy"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)}( |,|$)")
        # The shell itself takes neither OpenSSL nor ICU (the web engine
        # brings its own).
        for library in ("libssl3", "libicu72"):
            self.assertNotRegex(depends, rf"(^|, ){re.escape(library)}( |,|$)")

    def test_installed_shell_is_hardened(self):
        # Debian's own check: PIE, stack protector, fortified calls, RELRO,
        # immediate binding and stack clash protection ("unknown" where the
        # code gives nothing to look at). Its control-flow check reads the
        # executable's CET note, which the linker drops because Debian 12's C
        # start files (Scrt1.o, crti.o) carry none, as in every program of
        # the release: the shell's own code is checked below instead.
        checked = run("hardening-check", "--nocfprotection", self.shell)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        failed = [line for line in checked.stdout.splitlines() if ": no" in line and "(ignored)" not in line]
        self.assertEqual(failed, [])
        self.assertRegex(checked.stdout, r"Fortify Source functions: yes")
        # -fcf-protection: functions begin with the indirect-branch target
        # marker (endbr64). Without it, none of ours would.
        entries = function_entries(self.shell)
        marked = entries.count(b"\xf3\x0f\x1e\xfa")
        self.assertGreater(marked, len(entries) / 2, f"{marked} of {len(entries)} functions")

    def test_installed_shell_stops_on_bad_values_with_101_and_the_report(self):
        for value in ("http://localhost", "https://localhost/login"):
            with self.subTest(value=value), Profile() as profile:
                status, _, err = Shell(self.shell, self.ca, value, profile).wait()
                self.assertEqual(status, 101)
                self.assertRegex(err, "^\nfatal error in thread 'main' \\(\\d+\\) at .+:\\d+:\\d+:\n"
                                      "Failed to setup app: error encountered during setup hook: "
                                      "ORVANTA_PUBLIC_URL must be an HTTPS origin with no path or query\n"
                                      "note: set ORVANTA_BACKTRACE=1 to print a backtrace\n$")

    def test_installed_shell_opens_its_window_under_the_entry_window_class(self):
        server = TestServer(self.ca, {"/": html("<title>Company</title>")})
        self.addCleanup(server.close)
        with Profile() as profile:
            shell = Shell(self.shell, self.ca, f"https://localhost:{server.port}", profile)
            self.addCleanup(shell.kill)
            server.wait_for(lambda r: r.path == "/")
            window = find_window(shell.process.pid)
            # WM_CLASS(STRING) = "instance", "class"
            _, window_class = re.findall(r'"([^"]*)"', x("xprop", "-id", window, "WM_CLASS"))
            self.assertEqual(window_class, self.entry["StartupWMClass"])
            subprocess.run([ARGS.close_window, window], check=True)
            status, _, _ = shell.wait()
            self.assertEqual(status, 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack-config", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
