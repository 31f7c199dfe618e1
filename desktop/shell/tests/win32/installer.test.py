"""The Windows Installer package under Wine's msiexec, in a Wine prefix of its
own: a silent install per user and per machine with ORVANTA_PUBLIC_URL, what
it leaves on disk and in the registry, the installed executable run through
Microsoft's loader on the stand-in runtime recorded as installed, an upgrade
in place, a refused downgrade, refused bad addresses, and an uninstall that
keeps the user's web-view data."""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from standin import StandIn, calls, register_runtime, run, windows_path

ARGS = None
PUBLIC = "https://example.com:8443"
FILES = ["WebView2Loader-LICENSE.txt", "WebView2Loader-NOTICE.txt", "WebView2Loader.dll", "orvanta-desktop.exe"]
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
USER = r"C:\users\root"  # Wine's profile of the user running the tests
DOWNGRADE = "Уже установлена более новая версия Orvanta."
BAD_ADDRESS = "Неверный адрес сервера Orvanta в ORVANTA_PUBLIC_URL."
# Values Windows Installer would write as a number or binary data, or format,
# and values the shell would refuse at every start.
BAD_VALUES = ["#1234", "#xDEADBEEF", "http://example.com", "https://a.example.com[~]", "https://a.example.com/{x}",
              "%USERNAME%"]
# msiexec's ERROR_INSTALL_FAILURE, as a Unix exit status keeps it (its low byte).
FATAL_ERROR = 1603 % 256

USER_START_MENU = USER + r"\AppData\Roaming\Microsoft\Windows\Start Menu\Programs"

# Per install scope: the msiexec property, the program folder, the Start
# menu folders it may use and where the environment variable lives. Windows
# puts a per-machine shortcut in the common Start menu; Wine's msiexec puts
# it in the installing user's.
SCOPES = {
    "user": ([], USER + r"\AppData\Local\Programs\Orvanta", [USER_START_MENU], r"HKCU\Environment"),
    "machine": (["ALLUSERS=1"], r"C:\Program Files\Orvanta",
                [r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs", USER_START_MENU],
                r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"),
}


def wine(*args, check=True):
    return subprocess.run([ARGS.wine_run, ARGS.prefix, *args], capture_output=True, check=check)


def unix_path(windows):
    """A path on the prefix's C: drive as the build machine sees it."""
    assert windows[:3].upper() == "C:\\", windows
    return os.path.join(ARGS.prefix, "drive_c", *windows[3:].split("\\"))


def registry_values(key):
    """The values of a registry key by name, or None when it is not there."""
    done = wine("reg", "query", key, check=False)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.decode(errors="replace").splitlines():
        if found := re.match(r"^\s{4}(\S+)\s{4}(REG_\w+)\s{4}?(.*)$", line):
            name, kind, value = found.groups()
            values[name] = int(value, 16) if kind == "REG_DWORD" else value
    return values


def shortcut_target(lnk):
    """The local path a shell link points at (its link information's base path)."""
    with open(lnk, "rb") as file:
        data = file.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    assert flags & 0x2, "the link has no link information"  # HasLinkInfo
    base = offset + struct.unpack_from("<I", data, offset + 16)[0]
    return data[base:data.index(b"\0", base)].decode("mbcs" if os.name == "nt" else "latin-1")


def msiexec(*args):
    """msiexec's status, and its log as text."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "msiexec.log")
        status = wine("msiexec", *args, "/qn", "/l*v", windows_path(log), check=False).returncode
        with open(log, "rb") as file:
            raw = file.read()
    text = raw.decode("utf-16") if raw.startswith(b"\xff\xfe") else raw.decode("utf-8", errors="replace")
    return status, text


def uninstall_entry(code):
    """The product's entry in Apps and Features: Windows keeps a per-user
    install's under HKCU, Wine's msiexec every one under HKLM."""
    found = [values for hive in ("HKCU", "HKLM") if (values := registry_values(rf"{hive}\{UNINSTALL}\{code}"))]
    assert len(found) <= 1, found
    return found[0] if found else None


def cached_icon(code):
    """The product's icon as Windows Installer keeps it for Apps and Features."""
    found = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(ARGS.prefix, "drive_c"))
             if os.path.basename(root) == code for name in names if name == "orvanta.ico"]
    return found[0] if found else None


def product_code(msi):
    table = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True, check=True)
    return re.search(r"^ProductCode\t(\S+)$", table.stdout, re.M)[1]


def recorded_url():
    """The value an install kept under the product's key, in either hive."""
    found = [values["PublicUrl"] for hive in ("HKCU", "HKLM")
             if "PublicUrl" in (values := registry_values(rf"{hive}\Software\Orvanta\Orvanta") or {})]
    return found[0] if found else None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # The next version: the same executable with a few bytes after its
        # end (Windows loads only what the headers name), to tell it apart.
        cls.newer_exe = os.path.join(cls.folder.name, "orvanta-desktop.exe")
        with open(ARGS.exe, "rb") as source, open(cls.newer_exe, "wb") as newer:
            newer.write(source.read() + b"orvanta 1.0.1")
        cls.newer_msi = os.path.join(cls.folder.name, "orvanta-desktop-1.0.1-x64.msi")
        subprocess.run([*ARGS.make_msi.split(";"), "--version", "1.0.1", "--executable", cls.newer_exe,
                        "--output", cls.newer_msi], check=True, capture_output=True)
        # The stand-in, recorded in the prefix as the installed runtime.
        cls.standin = StandIn(ARGS.standin, cls.folder.name)
        runtime = cls.standin.runtime_folder(os.path.join(cls.folder.name, "runtime", "120.0.2210.91"))
        cls.unregister = register_runtime(ARGS.wine_run, ARGS.prefix, runtime)

    @classmethod
    def tearDownClass(cls):
        cls.unregister()
        cls.folder.cleanup()

    def check_scope(self, scope):
        properties, program_folder, start_menus, environment = SCOPES[scope]
        # Whatever a failed check leaves installed goes before the next one.
        for msi in (ARGS.msi, self.newer_msi):
            self.addCleanup(msiexec, "/x", product_code(msi), *properties)
        status, log = msiexec("/i", windows_path(ARGS.msi), f"ORVANTA_PUBLIC_URL={PUBLIC}", *properties)
        self.assertEqual(status, 0, log[-3000:])

        # The files, as built.
        folder = unix_path(program_folder)
        self.assertEqual(sorted(os.listdir(folder)), FILES)
        for name, source in [("orvanta-desktop.exe", ARGS.exe), ("WebView2Loader.dll", ARGS.loader)]:
            with open(os.path.join(folder, name), "rb") as installed, open(source, "rb") as built:
                self.assertEqual(installed.read(), built.read(), name)

        # The Start menu shortcut to the installed executable.
        [shortcut] = [lnk for menu in start_menus if os.path.exists(lnk := unix_path(menu + r"\Orvanta.lnk"))]
        self.assertEqual(shortcut_target(shortcut).lower(), (program_folder + r"\orvanta-desktop.exe").lower())

        # One entry in Apps and Features, for this version, with the icon.
        code = product_code(ARGS.msi)
        entry = uninstall_entry(code)
        self.assertIsNotNone(entry, f"no uninstall entry {code}")
        self.assertEqual({k: entry.get(k) for k in ["DisplayName", "Publisher", "DisplayVersion", "NoModify",
                                                     "NoRepair"]},
                         {"DisplayName": "Orvanta", "Publisher": "Orvanta", "DisplayVersion": "1.0.0",
                          "NoModify": 1, "NoRepair": 1})
        with open(cached_icon(code), "rb") as cached, open(ARGS.icon, "rb") as icon:
            self.assertEqual(cached.read(), icon.read())

        # The variable, where this scope keeps it.
        self.assertEqual(registry_values(environment).get("ORVANTA_PUBLIC_URL"), PUBLIC)

        # The installed executable, started as from the shortcut: Microsoft's
        # loader finds the stand-in as the installed runtime, the window
        # opens the origin the installer recorded and closes with 0.
        env = self.standin.environment(["close"])
        self.assertNotIn("ORVANTA_PUBLIC_URL", env)
        exe = unix_path(program_folder + r"\orvanta-desktop.exe")
        status, err = run(ARGS.wine_run, ARGS.prefix, exe, env)
        self.assertEqual(status, 0, err)
        records = self.standin.records()
        [created] = calls(records, "CreateEnvironment")
        self.assertEqual(created["runtime_type"], 0)
        self.assertEqual(calls(records, "Navigate")[0]["uri"], PUBLIC + "/")
        self.assertEqual(len(calls(records, "Close")), 1)
        # What the runtime would keep in the data folder.
        data_folder = unix_path(created["user_data_folder"])
        os.makedirs(os.path.join(data_folder, "EBWebView"), exist_ok=True)
        open(os.path.join(data_folder, "EBWebView", "Cookies"), "w").close()

        # A newer version replaces this one in place and, given no value,
        # keeps the one recorded; an older one is refused.
        status, log = msiexec("/i", windows_path(self.newer_msi), *properties)
        self.assertEqual(status, 0, log[-3000:])
        self.assertEqual(registry_values(environment).get("ORVANTA_PUBLIC_URL"), PUBLIC)
        self.assertIsNone(uninstall_entry(code))
        newer_code = product_code(self.newer_msi)
        self.assertEqual(uninstall_entry(newer_code)["DisplayVersion"], "1.0.1")
        with open(os.path.join(folder, "orvanta-desktop.exe"), "rb") as installed:
            self.assertTrue(installed.read().endswith(b"orvanta 1.0.1"))
        status, log = msiexec("/i", windows_path(ARGS.msi), *properties)
        self.assertEqual(status, FATAL_ERROR)
        # The launch condition that stops it carries the text a user sees
        # (Wine's msiexec, run silently, logs no text of it).
        self.assertIn("LaunchConditions", log)
        conditions = subprocess.run(["msiinfo", "export", ARGS.msi, "LaunchCondition"],
                                    capture_output=True, text=True, check=True).stdout
        self.assertIn("NOT WIX_DOWNGRADE_DETECTED\t" + DOWNGRADE, conditions)
        self.assertIsNotNone(uninstall_entry(newer_code))

        # Uninstalling leaves nothing of it but the user's data.
        status, log = msiexec("/x", newer_code, *properties)
        self.assertEqual(status, 0, log[-3000:])
        self.assertFalse(os.path.exists(folder), os.listdir(folder) if os.path.exists(folder) else None)
        self.assertFalse(os.path.exists(shortcut))
        self.assertIsNone(uninstall_entry(newer_code))
        self.assertNotIn("ORVANTA_PUBLIC_URL", registry_values(environment) or {})
        self.assertIsNone(recorded_url())
        self.assertTrue(os.path.exists(os.path.join(data_folder, "EBWebView", "Cookies")))
        shutil.rmtree(data_folder)

    def test_per_user(self):
        self.check_scope("user")

    def test_per_machine(self):
        self.check_scope("machine")

    def test_a_bad_address_is_refused_before_anything_is_installed(self):
        code = product_code(ARGS.msi)
        for value in BAD_VALUES:
            for scope, (properties, program_folder, _, environment) in SCOPES.items():
                with self.subTest(value=value, scope=scope):
                    self.addCleanup(msiexec, "/x", code, *properties)
                    status, log = msiexec("/i", windows_path(ARGS.msi), f"ORVANTA_PUBLIC_URL={value}", *properties)
                    self.assertEqual(status, FATAL_ERROR, log[-3000:])
                    self.assertIn("LaunchConditions", log)
                    self.assertFalse(os.path.exists(unix_path(program_folder)))
                    self.assertIsNone(uninstall_entry(code))
                    self.assertNotIn("ORVANTA_PUBLIC_URL", registry_values(environment) or {})
                    self.assertIsNone(recorded_url())
        # The text a user sees (Wine's silent msiexec logs none of it).
        conditions = subprocess.run(["msiinfo", "export", ARGS.msi, "LaunchCondition"],
                                    capture_output=True, text=True, check=True).stdout
        self.assertIn(BAD_ADDRESS, conditions)

    def test_without_the_property_no_variable_is_written(self):
        status, log = msiexec("/i", windows_path(ARGS.msi))
        self.assertEqual(status, 0, log[-3000:])
        self.assertNotIn("ORVANTA_PUBLIC_URL", registry_values(SCOPES["user"][3]) or {})
        status, log = msiexec("/x", product_code(ARGS.msi))
        self.assertEqual(status, 0, log[-3000:])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--make-msi", required=True, help="make_msi.py's command, ';'-separated, without "
                                                           "--version, --executable and --output")
    parser.add_argument("--exe", required=True, help="the shipped executable the package holds")
    parser.add_argument("--loader", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
