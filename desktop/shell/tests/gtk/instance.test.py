"""One orvanta-desktop per session and public origin, under Xvfb on a
session bus of its own (dbus-run-session): a second start brings the first
one's window forward and ends; another origin runs on its own; a first one
that does not answer makes the second say so; without a session bus every
start runs on its own."""

import argparse
import os
import signal
import subprocess
import sys
import time
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, close_window, find_window, html, wait_until, x

ARGS = None
NOT_ANSWERING = "Orvanta уже запущена и не отвечает."


def orvanta_windows():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orvanta$"],
                          capture_output=True, text=True).stdout.split()


def focused():
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()


class OneInstance(WithTestCA):
    def setUp(self):
        self.server = TestServer(self.ca, {"/": html("<title>Company</title>company page")})
        self.addCleanup(self.server.close)
        self.profile = Profile()
        self.addCleanup(self.profile.__exit__)
        self.folder = self.profile.__enter__()

    def start(self, public_url=None, env=None):
        shell = Shell(ARGS.shell, self.ca, public_url or f"https://localhost:{self.server.port}", self.folder,
                      extra_env=env)
        self.addCleanup(shell.kill)
        return shell

    def other_window(self):
        """A window of another program, holding the focus."""
        other = subprocess.Popen(["xmessage", "-name", "other", "another program"])
        self.addCleanup(other.kill)
        window = find_window(other.pid)
        x("xdotool", "windowfocus", "--sync", window)
        return window

    def test_a_second_start_brings_the_first_window_forward_and_ends_with_0(self):
        first = self.start()
        window = find_window(first.process.pid)
        self.server.wait_for(lambda r: r.path == "/")
        other = self.other_window()
        self.assertEqual(focused(), other)

        began = time.monotonic()
        second = self.start()
        status, out, err = second.wait(timeout=30)
        took = time.monotonic() - began
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertLess(took, 2.0)
        wait_until(lambda: focused() == window, "the first window focused")
        self.assertEqual(orvanta_windows(), [window])
        self.assertEqual(len(self.server.paths()), 1)  # the second loaded nothing

        # The first goes on as before, and ends as always.
        close_window(ARGS.close_window, window)
        self.assertEqual(first.wait()[0], 0)

    def test_another_public_origin_runs_on_its_own(self):
        other_server = TestServer(self.ca, {"/": html("other company")})
        self.addCleanup(other_server.close)
        first = self.start()
        find_window(first.process.pid)
        second = self.start(public_url=f"https://localhost:{other_server.port}")
        other_server.wait_for(lambda r: r.path == "/")
        find_window(second.process.pid)
        self.assertIsNone(first.process.poll())
        self.assertIsNone(second.process.poll())

    def test_a_first_start_that_does_not_answer_is_told(self):
        first = self.start()
        find_window(first.process.pid)
        os.kill(first.process.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, first.process.pid, signal.SIGCONT)
        second = self.start()
        status, out, err = second.wait(timeout=30)
        self.assertEqual(status, 101)
        self.assertIn(NOT_ANSWERING, err)
        os.kill(first.process.pid, signal.SIGCONT)
        self.assertIsNone(first.process.poll())

    def test_without_a_session_bus_each_start_runs_on_its_own(self):
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": ""}
        first = self.start(env=no_bus)
        find_window(first.process.pid)
        second = self.start(env=no_bus)
        find_window(second.process.pid)
        self.assertIsNone(first.process.poll())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
