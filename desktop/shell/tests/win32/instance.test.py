"""One instance per session and public origin, through the real
orvanta-desktop.exe under Wine and Xvfb: a second start on the same server
brings the first one's window forward and ends, quietly; one on another
server runs beside it; a first one that does not answer ends the second
with the report."""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from standin import StandIn, events, own_display, wait_for_window, windows_named, windows_path

ARGS = None
PUBLIC = "https://example.com:8443"
NOT_ANSWERING = "Orvanta уже запущена и не отвечает."


class OneInstance(unittest.TestCase):
    def setUp(self):
        own_display(ARGS.prefix)

    def start(self, public_url):
        """A shell on `public_url` with a stand-in of its own; ended, if it
        still runs, when the test is over."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        standin = StandIn(ARGS.standin, folder.name)
        runtime = standin.runtime_folder(os.path.join(folder.name, "runtime"))
        env = standin.environment(ORVANTA_PUBLIC_URL=public_url,
                                  WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime))
        shell = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        self.addCleanup(lambda: shell.poll() is None and shell.kill())
        return shell, standin

    def close(self, shell, standin):
        standin.play("close")
        out, err = shell.communicate(timeout=60)
        self.assertEqual(shell.returncode, 0, err)

    def wait_for_windows(self, count, shell):
        deadline = time.monotonic() + 60
        while len(windows_named("Orvanta")) != count and time.monotonic() < deadline:
            self.assertIsNone(shell.poll(), "the shell ended before its window appeared")
            time.sleep(0.2)
        self.assertEqual(len(windows_named("Orvanta")), count)

    def test_a_second_start_on_the_same_server_brings_the_first_forward_and_ends(self):
        first, standin = self.start(PUBLIC)
        window = wait_for_window("Orvanta", first)
        standin.play("minimise", "window")
        before = standin.wait_for(lambda r: r.get("event") == "window")
        self.assertTrue(before["minimised"])

        second, _ = self.start(PUBLIC)
        out, err = second.communicate(timeout=2)
        self.assertEqual((second.returncode, out, err), (0, b"", b""))

        standin.play("window")
        deadline = time.monotonic() + 60
        while len(events(standin.records(), "window")) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        [_, after] = events(standin.records(), "window")
        self.assertEqual((after["minimised"], after["foreground"]), (False, True))
        self.assertEqual(windows_named("Orvanta"), [window])
        self.close(first, standin)

    def test_a_start_on_another_server_runs_beside_the_first(self):
        first, first_standin = self.start(PUBLIC)
        wait_for_window("Orvanta", first)
        second, second_standin = self.start("https://other.example:8443")
        self.wait_for_windows(2, second)
        self.close(second, second_standin)
        self.close(first, first_standin)

    def test_a_first_start_that_does_not_answer_ends_the_second_with_the_report(self):
        first, standin = self.start(PUBLIC)
        wait_for_window("Orvanta", first)
        # wine-run ends in exec: the process started is the Windows program.
        os.kill(first.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.poll() is None and os.kill(first.pid, signal.SIGCONT))

        second, _ = self.start(PUBLIC)
        out, err = second.communicate(timeout=10)
        self.assertEqual(second.returncode, 101, err)
        self.assertRegex(err.decode().replace("\r\n", "\n"),
                         r"^\nfatal error in thread 'main' \(\d+\) at desktop/shell/src/main\.cpp:\d+:\d+:\n"
                         + ".*" + re.escape(NOT_ANSWERING) + "\n")

        os.kill(first.pid, signal.SIGCONT)
        self.close(first, standin)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--standin", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
