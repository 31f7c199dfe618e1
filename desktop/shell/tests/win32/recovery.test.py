"""The real orvanta-desktop.exe under Wine with the stand-in runtime when the
page's processes fail or the public origin cannot be reached: the page comes
back, in a web view made again when the browser process exited; a page that
keeps crashing stops, and a page that does not answer asks, in the bar above
it; an unreachable origin gets the shell's own page until it answers."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

from standin import StandIn, calls, events, own_display, wait_for_window, windows_named, windows_path

ARGS = None
PUBLIC = "https://example.com:8443"
INSIDE = PUBLIC + "/inside"
ASSET_FILTER = "http://orvanta.localhost/*"
STOPPED = "Страница перестала работать."
UNRESPONSIVE = "Страница не отвечает."
HEADING = "Нет связи с сервером Orvanta"


class Session:
    """One run of the shell, driven step by step through the stand-in's script."""

    def __init__(self, test, **variables):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.standin = StandIn(ARGS.standin, folder.name)
        runtime = self.standin.runtime_folder(os.path.join(folder.name, "runtime"))
        env = self.standin.environment(ORVANTA_PUBLIC_URL=PUBLIC,
                                       WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime), **variables)
        self.shell = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(lambda: self.shell.poll() is None and self.shell.kill())
        self.test = test
        wait_for_window("Orvanta", self.shell)

    def play(self, *lines):
        self.standin.play(*lines)

    def records(self):
        return self.standin.records()

    def calls(self, name):
        return calls(self.records(), name)

    def wait_for_calls(self, name, count):
        """The calls of that name once there are `count` of them."""
        self.standin.wait_for(lambda _: len(self.calls(name)) >= count, timeout=60)
        return self.calls(name)

    def notice(self, shows):
        """What the window shows above the web view, once `shows` holds for it."""
        for _ in range(100):
            seen = len(events(self.records(), "notice"))
            self.play("notice")
            self.standin.wait_for(lambda _: len(events(self.records(), "notice")) > seen, timeout=30)
            notice = events(self.records(), "notice")[-1]
            if shows(notice):
                return notice
            self.play("wait 200")
        raise AssertionError(f"the window never showed what was awaited; last: {notice}")

    def press(self, label):
        self.play(f"press {label}")
        pressed = self.standin.wait_for(lambda r: r.get("event") == "pressed" and r["label"] == label)
        self.test.assertTrue(pressed["found"], f"no button {label!r}")

    def close(self):
        self.play("close")
        _, err = self.shell.communicate(timeout=60)
        self.test.assertEqual(self.shell.returncode, 0, err.decode(errors="replace"))


def bar(texts=(), buttons=()):
    """A notice record that shows exactly these texts and buttons."""
    return lambda notice: sorted(notice["texts"]) == sorted(texts) and sorted(notice["buttons"]) == sorted(buttons)


def after(records, record):
    return records[records.index(record) + 1:]


class ProcessFailures(unittest.TestCase):
    def started(self):
        """A session showing the public origin's /inside, as the user went there."""
        session = Session(self)
        session.wait_for_calls("Navigate", 1)
        session.play(f"navigate {INSIDE}")
        session.standin.wait_for(lambda r: r.get("event") == "navigation" and r["uri"] == INSIDE)
        return session

    def test_a_renderer_that_exits_loads_the_page_again_three_times_a_minute(self):
        session = self.started()
        # Frames, the GPU and utility processes the runtime restarts itself.
        session.play("process-failed GPU_PROCESS_EXITED", "process-failed FRAME_RENDER_PROCESS_EXITED",
                     "process-failed UTILITY_PROCESS_EXITED")
        for count in (2, 3, 4):
            session.play("process-failed RENDER_PROCESS_EXITED")
            self.assertEqual(session.wait_for_calls("Navigate", count)[-1]["uri"], INSIDE)
        records = session.records()
        self.assertEqual([r["kind"] for r in events(records, "process-failed")][:4],
                         ["GPU_PROCESS_EXITED", "FRAME_RENDER_PROCESS_EXITED", "UTILITY_PROCESS_EXITED",
                          "RENDER_PROCESS_EXITED"])
        # Nothing was asked of the web view for the first three.
        first = records.index(events(records, "process-failed")[0])
        reload = next(i for i, r in enumerate(records) if i > first and r.get("call") == "Navigate")
        self.assertEqual([r["call"] for r in records[first:reload] if "call" in r], [])

        # The fourth within the minute: the bar, and no reload.
        session.play("process-failed RENDER_PROCESS_EXITED")
        session.notice(bar([STOPPED], ["Обновить"]))
        session.play("wait 1500")
        session.notice(bar([STOPPED], ["Обновить"]))
        self.assertEqual(len(session.calls("Navigate")), 4)

        # "Обновить" tries once more.
        session.press("Обновить")
        self.assertEqual(session.wait_for_calls("Navigate", 5)[-1]["uri"], INSIDE)
        session.notice(bar())
        self.assertEqual(len(windows_named("Orvanta")), 1)
        session.close()

    def test_a_browser_that_exits_is_made_again_in_the_same_window(self):
        session = self.started()
        session.play("process-failed BROWSER_PROCESS_EXITED")
        self.assertEqual(session.wait_for_calls("Navigate", 2)[-1]["uri"], INSIDE)
        records = session.records()
        failed = events(records, "process-failed")[0]
        before, later = records[:records.index(failed)], after(records, failed)

        self.assertEqual(len(calls(before, "CreateEnvironment")), 1)
        self.assertEqual(len(calls(later, "CreateEnvironment")), 1)
        [first], [second] = calls(before, "CreateCoreWebView2Controller"), calls(later, "CreateCoreWebView2Controller")
        self.assertEqual(first["parent"], second["parent"])
        self.assertFalse(second["browser_exited"])
        # The old web view was closed, as the runtime had closed it already.
        self.assertTrue(calls(later, "Close")[0]["after_close"])

        # Everything the first web view was given, the second is given again.
        def given(part):
            settings = {r["call"]: r["value"] for r in part if r.get("call", "").startswith("Settings.put_")}
            scripts = [r["script"] for r in calls(part, "AddScriptToExecuteOnDocumentCreated")]
            filters = [r["uri"] for r in calls(part, "AddWebResourceRequestedFilter")]
            handlers = sorted(r["call"] for r in part if r.get("call", "").startswith("add_"))
            return settings, scripts, filters, handlers
        self.assertEqual(given(later), given(before))
        self.assertEqual(given(later)[2], [ASSET_FILTER])
        self.assertIn("add_ProcessFailed", given(later)[3])
        # The bridge script, with its key, is in place before the page opens.
        order = [r.get("call") for r in later]
        self.assertLess(order.index("AddScriptToExecuteOnDocumentCreated"), order.index("Navigate"))

        self.assertEqual(len(windows_named("Orvanta")), 1)
        session.close()
        self.assertTrue(calls(session.records(), "Close")[-1]["parent_alive"])

    def test_a_page_that_does_not_answer_asks_and_reloads_when_told(self):
        session = Session(self)
        session.wait_for_calls("Navigate", 1)
        session.play("process-failed RENDER_PROCESS_UNRESPONSIVE")
        session.notice(bar([UNRESPONSIVE], ["Подождать", "Перезагрузить"]))
        session.press("Перезагрузить")
        self.assertEqual(session.wait_for_calls("Navigate", 2)[-1]["uri"], PUBLIC + "/")
        records = session.records()
        pressed = events(records, "pressed")[0]
        # A web view made again, on the same browser: its page's process is new.
        self.assertEqual([r.get("call") for r in after(records, pressed) if r.get("call") in
                          ("Close", "CreateEnvironment", "CreateCoreWebView2Controller")],
                         ["Close", "CreateCoreWebView2Controller"])
        session.notice(bar())
        session.close()

    def test_waiting_asks_again_only_while_the_page_still_does_not_answer(self):
        session = Session(self)
        session.wait_for_calls("Navigate", 1)
        session.play("process-failed RENDER_PROCESS_UNRESPONSIVE")
        session.notice(bar([UNRESPONSIVE], ["Подождать", "Перезагрузить"]))
        session.press("Подождать")
        session.notice(bar())
        # The runtime says nothing more: the page answers, and the bar stays away.
        quiet_until = time.monotonic() + 30
        while time.monotonic() < quiet_until:
            self.assertTrue(bar()(session.notice(lambda _: True)), "the bar came back for a page that answers")
            session.play("wait 1000")
        # A page the runtime keeps calling unresponsive after the press is asked about again.
        session.play("process-failed RENDER_PROCESS_UNRESPONSIVE")
        session.notice(bar([UNRESPONSIVE], ["Подождать", "Перезагрузить"]))
        session.press("Подождать")
        session.play(*["process-failed RENDER_PROCESS_UNRESPONSIVE", "wait 3000"] * 5)
        session.notice(bar([UNRESPONSIVE], ["Подождать", "Перезагрузить"]))
        session.close()


class UnreachableOrigin(unittest.TestCase):
    CASES = [
        ("CANNOT_CONNECT", "Не удаётся соединиться с сервером. Проверьте подключение к сети."),
        ("CERTIFICATE_IS_INVALID", "Сертификат сервера не вызывает доверия"),
        ("HOST_NAME_NOT_RESOLVED", "Сервер с таким именем не найден."),
        ("TIMEOUT", "Сервер не отвечает."),
    ]

    def test_the_shells_page_shows_until_the_origin_answers(self):
        for status, reason in self.CASES:
            with self.subTest(status=status):
                session = Session(self, WEBVIEW2_STANDIN_WEB_ERROR=status)
                [shown] = session.wait_for_calls("NavigateToString", 1)
                self.assertIn(f"<h1>{HEADING}</h1>", shown["html"])
                self.assertIn(reason, shown["html"])
                self.assertIn(f'data-url="{PUBLIC}/">Повторить</button>', shown["html"])
                # The shell's page is not judged by the navigation test.
                own = session.standin.wait_for(lambda r: r.get("event") == "navigation"
                                               and r["uri"].startswith("data:text/html"))
                self.assertFalse(own["cancelled"])
                self.assertEqual(len(windows_named("Orvanta")), 1)

                # Tried again by itself once the origin answers.
                session.play("reachable")
                session.standin.wait_for(lambda r: r.get("event") == "navigation" and r["uri"] == PUBLIC + "/"
                                         and r["web_error_status"] is None, timeout=60)
                tries = [r for r in events(session.records(), "navigation") if r["uri"] == PUBLIC + "/"]
                self.assertEqual([r["web_error_status"] for r in tries], [status] * (len(tries) - 1) + [None])
                self.assertEqual(len(session.calls("Navigate")), len(tries))
                self.assertEqual(len(session.calls("NavigateToString")), 1)
                session.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    own_display(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
