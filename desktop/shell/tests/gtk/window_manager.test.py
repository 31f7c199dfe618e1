"""The real orvanta-desktop under Xvfb with a window manager (openbox), for
what only a window manager does: a maximised window opens maximised at the
next start and goes back to its own size, and a second start brings a
minimised window back and makes it the active one."""

import argparse
import os
import subprocess
import sys
import time
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, close_window, find_window, html, read, wait_until, x

ARGS = None


def state(window):
    return x("xprop", "-id", window, "_NET_WM_STATE")


class WithWindowManager(WithTestCA):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         capture_output=True, text=True).stdout,
                   "the window manager running")

    @classmethod
    def tearDownClass(cls):
        cls.manager.terminate()
        cls.manager.wait()
        super().tearDownClass()

    def setUp(self):
        self.server = TestServer(self.ca, {"/": html("<title>Company</title>company page")})
        self.addCleanup(self.server.close)
        self.folder = self.enterContext(Profile())

    def start(self):
        shell = Shell(ARGS.shell, self.ca, f"https://localhost:{self.server.port}", self.folder)
        self.addCleanup(shell.kill)
        return shell, find_window(shell.process.pid)

    def test_a_maximised_window_opens_maximised_and_keeps_its_own_size(self):
        place_file = os.path.join(self.folder, "data", "ru.orvanta.client", "window-main.place")
        first, window = self.start()
        x("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        wait_until(lambda: os.path.exists(place_file) and read(place_file).startswith("800 600 1"),
                   "the maximised place saved")
        close_window(ARGS.close_window, window)
        self.assertEqual(first.wait()[0], 0)

        second, window = self.start()
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in state(window) and
                   "_NET_WM_STATE_MAXIMIZED_VERT" in state(window), "the window maximised")
        x("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")
        wait_until(lambda: "Width: 800\n" in x("xwininfo", "-id", window) and
                   "Height: 600\n" in x("xwininfo", "-id", window), "its own size back")
        wait_until(lambda: read(place_file).startswith("800 600 0"), "the restored place saved")
        close_window(ARGS.close_window, window)
        self.assertEqual(second.wait()[0], 0)

    def test_a_second_start_brings_a_minimised_window_back_as_the_active_one(self):
        first, window = self.start()
        self.server.wait_for(lambda r: r.path == "/")
        x("xdotool", "windowminimize", "--sync", window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in state(window), "the window minimised")

        second = Shell(ARGS.shell, self.ca, f"https://localhost:{self.server.port}", self.folder)
        self.addCleanup(second.kill)
        self.assertEqual(second.wait(timeout=30), (0, "", ""))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in state(window), "the window shown again")
        wait_until(lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                          text=True).stdout.strip() == window, "the window active")
        close_window(ARGS.close_window, window)
        self.assertEqual(first.wait()[0], 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
