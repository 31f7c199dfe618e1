"""The real orvanta-desktop.exe under Wine, black-box: its reports and exit
statuses for bad values, and, under Xvfb, its one window as X11 shows it
(Wine's driver publishes each Win32 top-level window as an X window)."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from standin import StandIn, calls, own_display, wait_for_window, windows_named, windows_path

ARGS = None
ORIGIN_RULE = "ORVANTA_PUBLIC_URL must be an HTTPS origin with no path or query"


def run_shell(public_url, env=None):
    env = {k: v for k, v in (env or os.environ).items() if k != "ORVANTA_PUBLIC_URL"}
    if public_url is not None:
        env["ORVANTA_PUBLIC_URL"] = public_url
    return subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def report_pattern(text):
    return ("^\nfatal error in thread 'main' \\(\\d+\\) at desktop/shell/src/main\\.cpp:\\d+:\\d+:\n"
            "Failed to setup app: error encountered during setup hook: " + re.escape(text) +
            "\nnote: set ORVANTA_BACKTRACE=1 to print a backtrace\n$")


class WindowsShell(unittest.TestCase):
    def test_bad_values_end_with_101_and_the_report_and_no_window(self):
        cases = [
            ("http://example.com", ORIGIN_RULE),
            ("https://example.com/login", ORIGIN_RULE),
            ("https://example.com/?", ORIGIN_RULE),
            ("https://example.com/#", ORIGIN_RULE),
            ("", "relative URL without a base"),
            ("example.com", "relative URL without a base"),
            ("example.com:8443", ORIGIN_RULE),
            ("https://exa<mple.com", "invalid domain character"),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                shell = run_shell(value)
                out, err = shell.communicate(timeout=120)
                self.assertEqual(shell.returncode, 101, err)
                # The C runtime's text mode writes Windows line ends.
                self.assertRegex(err.decode().replace("\r\n", "\n"), report_pattern(text))
                self.assertEqual(windows_named("Orvanta"), [])

    def test_without_the_loader_beside_it_the_report_asks_for_a_reinstall(self):
        with tempfile.TemporaryDirectory() as folder:
            alone = shutil.copy(ARGS.exe, folder)
            env = {k: v for k, v in os.environ.items() if not k.startswith("WEBVIEW2_")}
            env["ORVANTA_PUBLIC_URL"] = "https://example.com"
            shell = subprocess.run([ARGS.wine_run, ARGS.prefix, alone], env=env, capture_output=True, timeout=120)
        self.assertEqual(shell.returncode, 101, shell.stderr)
        self.assertRegex(shell.stderr.decode().replace("\r\n", "\n"), report_pattern(
            f"WebView2Loader.dll is missing from {windows_path(folder)}: reinstall Orvanta"))
        self.assertEqual(windows_named("Orvanta"), [])

    def test_a_good_value_opens_one_window_that_closes_with_0(self):
        # A first start: no place kept from an earlier test.
        for root, _, names in os.walk(os.path.join(ARGS.prefix, "drive_c", "users")):
            if "window-main.place" in names:
                os.remove(os.path.join(root, "window-main.place"))
        # The web view's runtime is the stand-in, which plays no events here,
        # found by Microsoft's loader beside the executable.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        standin = StandIn(ARGS.standin, folder.name)
        runtime = standin.runtime_folder(os.path.join(folder.name, "runtime"))
        shell = run_shell("https://example.com",
                          standin.environment(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime)))
        self.addCleanup(lambda: shell.poll() is None and shell.kill())
        window = wait_for_window("Orvanta", shell)
        self.assertEqual(windows_named("Orvanta"), [window])

        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
        size = (int(re.search(r"Width: (\d+)", info)[1]), int(re.search(r"Height: (\d+)", info)[1]))
        self.assertEqual(size, (800, 600), info)

        icon = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"],
                              capture_output=True, text=True, check=True).stdout
        numbers = [int(n) for n in re.findall(r"-?\d+", icon.split("=", 1)[1])]
        images = {}
        while numbers:
            width, height = numbers[0], numbers[1]
            images[(width, height)] = numbers[2:2 + width * height]
            numbers = numbers[2 + width * height:]
        self.assertIn((32, 32), images, icon[:200])
        # The picture, not just a size: ARGB pixels, transparent corners and
        # an opaque middle, as icon.ico has them.
        pixels = images[(32, 32)]
        self.assertEqual(pixels[0] >> 24, 0)
        self.assertEqual(pixels[16 * 32 + 16] >> 24, 255)

        # As a window manager does for the close button: the web view is
        # closed while its window is still there.
        subprocess.run([ARGS.close_window, window], check=True)
        out, err = shell.communicate(timeout=60)
        self.assertEqual(shell.returncode, 0, err)
        [close] = calls(standin.records(), "Close")
        self.assertTrue(close["parent_alive"])


    def test_the_window_keeps_its_place_across_a_restart(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        standin = StandIn(ARGS.standin, folder.name)
        runtime = standin.runtime_folder(os.path.join(folder.name, "runtime"))
        env = standin.environment(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime))
        profiles = [os.path.join(root, "ru.orvanta.client") for root, names, _ in
                    os.walk(os.path.join(ARGS.prefix, "drive_c", "users")) if "ru.orvanta.client" in names]

        def place_file():
            found = [os.path.join(root, "window-main.place") for root, _, names in
                     os.walk(os.path.join(ARGS.prefix, "drive_c", "users")) if "window-main.place" in names]
            return found[0] if found else None

        def open_window():
            # Right after a program's end, the prefix's server and desktop may
            # still be going away (a new window then fails with error 1400):
            # each start gets them afresh, as each test does.
            own_display(ARGS.prefix)
            shell = run_shell("https://example.com", env)
            self.addCleanup(lambda: shell.poll() is None and shell.kill())
            window = wait_for_window("Orvanta", shell)
            info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
            return shell, window, info

        def close(shell, window):
            subprocess.run([ARGS.close_window, window], check=True)
            shell.communicate(timeout=60)
            self.assertEqual(shell.returncode, 0)

        # Closed, the window has left its place in the profile.
        for profile in profiles:
            shutil.rmtree(profile, ignore_errors=True)
        close(*open_window()[:2])
        self.assertIsNotNone(place_file())
        with open(place_file()) as file:
            self.assertRegex(file.read(), r"^800 600 0 -?\d+ -?\d+\n$")

        cases = [("1000 700 0 120 80\n", (1000, 700)), ("99999 -3 0 0 0\n", (800, 600)), ("garbage", (800, 600))]
        for kept, size in cases:
            with self.subTest(kept=kept):
                with open(place_file(), "w") as file:
                    file.write(kept)
                shell, window, info = open_window()
                seen = (int(re.search(r"Width: (\d+)", info)[1]), int(re.search(r"Height: (\d+)", info)[1]))
                self.assertEqual(seen, size, info)
                if size == (1000, 700):
                    # The frame's corner at 120, 80; the client area just inside it.
                    left = int(re.search(r"Absolute upper-left X: +(-?\d+)", info)[1])
                    top = int(re.search(r"Absolute upper-left Y: +(-?\d+)", info)[1])
                    self.assertTrue(120 <= left <= 140 and 80 <= top <= 130, info)
                close(shell, window)
                if size == (1000, 700):
                    # Kept as it was found: no drift from one start to the next.
                    with open(place_file()) as file:
                        self.assertEqual(file.read(), kept)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--standin", required=True)
    ARGS, rest = parser.parse_known_args()
    own_display(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
