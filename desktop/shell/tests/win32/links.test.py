"""Links out on Windows, through the real orvanta-desktop.exe under Wine: a
request of the page that the window refuses and the user started goes to the
system's handler of its scheme, once per gesture; anything else goes nowhere.
The stand-in runtime's script raises the requests; the handlers of https,
http and mailto in the test's Wine prefix are a stand-in that records the
address it is given."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

from standin import StandIn, calls, events, own_display, windows_path

ARGS = None
PUBLIC = "https://example.com:8443"
SCHEMES = ("https", "http", "mailto")
# The window host takes requests within a second as one gesture: the script
# waits past that after each request that goes out.
NEXT_GESTURE = "wait 1500"

# (script lines, what the handler is given for them), in order. Each group
# that hands nothing over ends with one that does, so that "nothing" is read
# once a later request has gone out, not after a sleep.
GROUPS = [
    (["user navigate https://outside.example/page?q=1&r=2#top"], "https://outside.example/page?q=1&r=2#top"),
    (["navigate https://outside.example/by-script",
      "user redirect https://outside.example/redirected",
      "user navigate file:///C:/windows/win.ini",
      "user new-window-from-frame https://outside.example/from-a-frame",
      "new-window https://outside.example/pop-up",
      f"user new-window {PUBLIC}/inside",
      "user new-window https://outside.example/window"], "https://outside.example/window"),
    (["user new-window mailto:ann@example.com?subject=Hi"], "mailto:ann@example.com?subject=Hi"),
    # One click: a handler opening a window beside the link's own navigation.
    (["user new-window http://outside.example/twice",
      "user navigate https://outside.example/same-gesture"], "http://outside.example/twice"),
    (["user navigate https://outside.example/last"], "https://outside.example/last"),
]


def register_handler(folder, record):
    """Makes the recording stand-in the handler of SCHEMES in the prefix, as
    an installed browser registers itself; returns what puts the prefix's
    own handlers back. Wine reads a scheme's handler from the machine's
    classes only (not the user's, HKCU\\Software\\Classes), so those are
    the ones replaced."""
    def reg(*args, check=True):
        return subprocess.run([ARGS.wine_run, ARGS.prefix, "reg", *args], check=check,
                              capture_output=True).returncode == 0

    keys = [f"HKEY_LOCAL_MACHINE\\Software\\Classes\\{scheme}\\shell\\open\\command" for scheme in SCHEMES]
    kept = []
    for number, key in enumerate(keys):
        saved = os.path.join(folder, f"kept-{number}.reg")
        kept.append((key, saved if reg("export", key, windows_path(saved), "/y", check=False) else None))

    command = f'"{windows_path(ARGS.handler)}" "{windows_path(record)}" "%1"'
    escaped = command.replace("\\", "\\\\").replace('"', '\\"')
    registry = os.path.join(folder, "handlers.reg")
    with open(registry, "w", newline="\r\n") as file:
        file.write("Windows Registry Editor Version 5.00\n\n" + "".join(f'[{key}]\n@="{escaped}"\n\n' for key in keys))
    reg("import", windows_path(registry))

    def put_back():
        for key, saved in kept:
            if saved:
                reg("import", windows_path(saved))
            else:
                reg("delete", key, "/f")
    return put_back


def handed_over(record):
    if not os.path.exists(record):
        return []
    with open(record, encoding="utf-8") as file:
        return file.read().split("\n")[:-1]


class LinksOut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        record = os.path.join(cls.folder.name, "handed-over")
        unregister = register_handler(cls.folder.name, record)
        standin = StandIn(ARGS.standin, cls.folder.name)
        runtime = standin.runtime_folder(os.path.join(cls.folder.name, "runtime"))
        script = [line for lines, _ in GROUPS for line in [*lines, NEXT_GESTURE]]
        env = standin.environment(script + ["close"], ORVANTA_PUBLIC_URL=PUBLIC,
                                  WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime))
        expected = [address for _, address in GROUPS]
        shell = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env, stderr=subprocess.PIPE)
        try:
            cls.status = shell.wait(timeout=180)
            # The handler runs on its own: the last address shows up after the
            # shell may have ended.
            deadline = time.monotonic() + 60
            while handed_over(record)[-1:] != expected[-1:] and time.monotonic() < deadline:
                time.sleep(0.1)
        finally:
            if shell.poll() is None:
                shell.kill()
            unregister()
        cls.expected = expected
        cls.handed_over = handed_over(record)
        cls.err = shell.stderr.read().decode(errors="replace")
        cls.records = standin.records()
        cls.folder.cleanup()

    def test_each_gesture_hands_over_its_outside_address_exactly_once(self):
        self.assertEqual(self.status, 0, self.err)
        self.assertEqual(self.handed_over, self.expected)

    def test_the_page_stays_and_no_window_opens(self):
        [navigate] = calls(self.records, "Navigate")
        self.assertEqual(navigate["uri"], f"{PUBLIC}/")
        left = [r["uri"] for r in events(self.records, "navigation")
                if not r["uri"].startswith(PUBLIC) and not r["cancelled"]]
        self.assertEqual(left, [])
        opened = [r["uri"] for r in events(self.records, "new-window") if r["opened"] or not r["handled"]]
        self.assertEqual(opened, [])
        self.assertEqual(len(events(self.records, "new-window")), 6)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--handler", required=True)
    ARGS, rest = parser.parse_known_args()
    own_display(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
