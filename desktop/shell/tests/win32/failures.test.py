"""The real orvanta-desktop.exe under Wine when things go wrong: no display,
a runtime that fails or never answers, a window closed before its web view is
ready, a report for someone who started the shell from the desktop, and the
system's own texts in Russian. Every failure ends with the report and 101,
never a crash or a hang."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from standin import StandIn, calls, own_display, wait_for_window, windows_named, windows_path

ARGS = None
PUBLIC = "https://example.com:8443"
SETUP = "\nFailed to setup app: error encountered during setup hook: "


class Failures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.standin, self.runtime = self.stand_in(self.folder.name)

    @staticmethod
    def stand_in(folder):
        """The stand-in as the runtime that Microsoft's loader, beside the
        executable in the build tree, finds through the variable."""
        standin = StandIn(ARGS.standin, folder)
        return standin, windows_path(standin.runtime_folder(os.path.join(folder, "runtime")))

    def environment(self, **variables):
        return self.standin.environment(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=self.runtime, **variables)

    def start(self, command=(), env=None, exe=None, **variables):
        env = env or self.environment(ORVANTA_PUBLIC_URL=PUBLIC, **variables)
        process = subprocess.Popen([ARGS.wine_run, ARGS.prefix, *command, exe or ARGS.exe], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    @staticmethod
    def finish(process, timeout=150):
        _, err = process.communicate(timeout=timeout)
        return process.returncode, err.decode("utf-8", errors="replace").replace("\r\n", "\n")

    def test_failures_of_the_runtime_end_with_the_report_and_101(self):
        cases = [
            ("settings", "cannot read the web view's settings: 0x80070005"),
            ("silent-environment", "the WebView2 runtime cannot start: no answer within 60 s"),
            ("silent-controller", "the WebView2 runtime cannot create a web view: no answer within 60 s"),
        ]
        # Each case in a folder of its own, all at once: two of them wait a
        # minute. Each on a server of its own, or the later ones would bring
        # the first one forward and end.
        runs = []
        for port, (failing, text) in enumerate(cases, start=8443):
            standin, runtime = self.stand_in(os.path.join(self.folder.name, failing))
            env = standin.environment(ORVANTA_PUBLIC_URL=f"https://example.com:{port}",
                                      WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=runtime, WEBVIEW2_STANDIN_FAIL=failing)
            process = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.addCleanup(lambda p=process: p.poll() is None and p.kill())
            runs.append((failing, text, standin, process))
        for failing, text, standin, process in runs:
            with self.subTest(failing=failing):
                status, err = self.finish(process)
                self.assertEqual(status, 101, err)
                self.assertIn(SETUP + text + "\n", err)
                self.assertEqual(calls(standin.records(), "Navigate"), [])
        self.assertEqual(windows_named("Orvanta"), [])

    def test_a_window_closed_before_its_web_view_is_ready_ends_with_0(self):
        shell = self.start(WEBVIEW2_STANDIN_FAIL="silent-controller")
        window = wait_for_window("Orvanta", shell)
        self.standin.wait_for(lambda r: r.get("call") == "CreateCoreWebView2Controller")
        subprocess.run([ARGS.close_window, window], check=True)
        status, err = self.finish(shell, timeout=30)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        # Nothing was asked of a web view after its window had gone.
        records = self.standin.records()
        self.assertEqual(records[-1].get("call"), "CreateCoreWebView2Controller", records[-3:])

    def test_without_a_display_the_shell_reports_and_ends_with_101(self):
        # No display at all, in a prefix whose Wine has never had one:
        # creating the window fails.
        env = self.environment(ORVANTA_PUBLIC_URL=PUBLIC)
        env.pop("DISPLAY", None)
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                shell = subprocess.run([ARGS.wine_run, ARGS.prefix + "-headless", ARGS.exe], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
                err = shell.stderr.decode(errors="replace").replace("\r\n", "\n")
                self.assertEqual(shell.returncode, 101, err)
                self.assertIn(SETUP + "cannot create a window: ", err)

    def test_a_start_from_the_desktop_shows_the_report_in_a_message_box(self):
        # `start /wait` gives the program a console of its own, as Explorer
        # does; the report would close with it.
        env = self.environment(ORVANTA_PUBLIC_URL="http://example.com")
        shell = self.start(["start", "/wait", "/unix"], env=env)
        box = wait_for_window("Orvanta", shell)
        subprocess.run(["xdotool", "key", "--window", box, "Return"], check=True)
        status, _ = self.finish(shell, timeout=30)
        self.assertEqual(status, 101)

        # Started from a terminal, the report stays there: no box.
        shell = self.start(env=env)
        seen = []
        while shell.poll() is None:
            seen += windows_named("Orvanta")
            time.sleep(0.1)
        status, err = self.finish(shell)
        self.assertEqual(status, 101, err)
        self.assertIn("ORVANTA_PUBLIC_URL must be an HTTPS origin", err)
        self.assertEqual(seen, [])

    def test_system_texts_reach_a_redirected_standard_error_as_utf8(self):
        # A loader that is no program: the system says why, in Russian here.
        app = os.path.join(self.folder.name, "app")
        os.makedirs(app)
        exe = shutil.copy(ARGS.exe, app)
        with open(os.path.join(app, "WebView2Loader.dll"), "wb") as loader:
            loader.write(b"not a program\n")
        env = self.environment(ORVANTA_PUBLIC_URL=PUBLIC, LC_ALL="ru_RU.UTF-8")
        shell = self.start(env=env, exe=exe)
        _, err = shell.communicate(timeout=150)
        self.assertEqual(shell.returncode, 101)
        text = err.decode("utf-8")  # strict: every byte valid UTF-8
        self.assertIn(": Ошибка в формате EXE для %1 (os error 193)\n", text.replace("\r\n", "\n"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    own_display(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
