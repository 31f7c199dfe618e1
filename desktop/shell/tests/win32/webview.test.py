"""The real orvanta-desktop.exe under Wine and Xvfb, with Microsoft's loader
beside it and the stand-in WebView2 runtime: how the loader finds a runtime,
what the shell asks of one, and how its web view treats navigations, new
windows, the asset origin and bridge calls."""
import argparse
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from standin import EMBEDDED_BROWSER, StandIn, calls, events, register_runtime, run, windows_path, own_display

ARGS = None
PUBLIC = "https://example.com:8443"
ASSETS = "http://orvanta.localhost"
ARGUMENTS = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
PROFILE = "\\AppData\\Local\\ru.orvanta.client"
NOT_ALLOWED = "Command {} not allowed by ACL"

# Every setting the shell gives, with the settings interface that brings it.
SETTINGS = [
    ("IsScriptEnabled", True, 1),
    ("IsStatusBarEnabled", False, 1),
    ("AreDefaultContextMenusEnabled", True, 1),
    ("AreDevToolsEnabled", False, 1),
    ("IsZoomControlEnabled", False, 1),
    ("IsGeneralAutofillEnabled", True, 4),
    ("IsPinchZoomEnabled", False, 5),
    ("IsSwipeNavigationEnabled", False, 6),
    ("IsNonClientRegionSupportEnabled", True, 9),
]

# Top-level navigations after the first, and whether the navigation test
# lets each one happen.
NAVIGATIONS = [
    ("navigate https://example.com:8443/inside?q=1#part", True),
    ("navigate http://example.com:8443/", False),
    ("navigate https://example.com/", False),
    ("navigate https://other.example:8443/", False),
    ("navigate about:blank", False),
    ("navigate data:text/html,<p>hi</p>", False),
    ("navigate http://orvanta.localhost/", False),
    ("navigate not a url", False),
    ("redirect https://other.example/", False),
    ("navigate https://example.com:8443/", True),
]


def settings_given(records):
    return {r["call"].removeprefix("Settings.put_"): r["value"]
            for r in records if r.get("call", "").startswith("Settings.put_")}


def expected_settings(offered):
    return {name: value for name, value, since in SETTINGS if since <= offered}


def probe(path):
    """The Linux build's answer to the same asset request: status, headers, body."""
    out = subprocess.run([ARGS.asset_probe, path, PUBLIC], capture_output=True, check=True).stdout
    head, body = out.split(b"\n\n", 1)
    lines = head.decode().split("\n")
    return int(lines[0]), [line.split(": ", 1) for line in lines[1:]], body


class RuntimeLookup(unittest.TestCase):
    """Microsoft's loader, beside the executable in the build tree, finds the
    stand-in as it finds a runtime."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.standin = StandIn(ARGS.standin, self.folder.name)

    def path(self, *parts):
        return os.path.join(self.folder.name, *parts)

    def run_to_close(self, **variables):
        env = self.standin.environment(["close"], ORVANTA_PUBLIC_URL=PUBLIC, **variables)
        status, err = run(ARGS.wine_run, ARGS.prefix, ARGS.exe, env)
        self.assertEqual(status, 0, err)
        records = self.standin.records()
        [created] = calls(records, "CreateEnvironment")
        self.assertEqual((created["entry"], created["arguments"]), ("embedded", ARGUMENTS))
        return created, records

    def test_the_variable_names_the_runtime_and_the_data_folder_variable_wins(self):
        runtime = self.standin.runtime_folder(self.path("fixed"))
        created, records = self.run_to_close(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime),
                                             WEBVIEW2_USER_DATA_FOLDER=windows_path(self.path("profile")))
        self.assertEqual(created["module"].lower(), windows_path(self.path("fixed", EMBEDDED_BROWSER)).lower())
        # The loader's word for a runtime in a folder of the caller's choosing.
        self.assertEqual(created["runtime_type"], 1)
        self.assertEqual(created["user_data_folder"], windows_path(self.path("profile")))
        self.assertEqual(settings_given(records), expected_settings(9))

    def test_an_installed_runtime_and_an_older_one(self):
        version = self.standin.runtime_folder(self.path("EdgeWebView", "Application", "120.0.2210.91"))
        self.addCleanup(register_runtime(ARGS.wine_run, ARGS.prefix, version))
        # A runtime with the first five settings interfaces: the later ones'
        # settings are skipped and nothing fails.
        created, records = self.run_to_close(WEBVIEW2_STANDIN_SETTINGS="5")
        self.assertEqual(created["module"].lower(), windows_path(os.path.join(version, EMBEDDED_BROWSER)).lower())
        self.assertEqual(created["runtime_type"], 0)
        self.assertTrue(created["user_data_folder"].endswith(PROFILE), created)
        self.assertEqual(settings_given(records), expected_settings(5))

    def test_without_a_runtime_or_when_it_fails_the_shell_ends_with_101(self):
        runtime = self.standin.runtime_folder(self.path("fixed"))
        cases = [
            ({}, "the WebView2 Runtime is not installed; install the Evergreen WebView2 Runtime from "
                 "https://developer.microsoft.com/microsoft-edge/webview2/"),
            # Microsoft's loader answers a runtime that fails to start as
            # one it could not find.
            ({"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(runtime), "WEBVIEW2_STANDIN_FAIL": "environment"},
             "the WebView2 runtime cannot start: 0x80070002"),
            ({"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(runtime), "WEBVIEW2_STANDIN_FAIL": "controller"},
             "the WebView2 runtime cannot create a web view: 0x80070005"),
        ]
        for variables, text in cases:
            with self.subTest(text=text):
                env = self.standin.environment(ORVANTA_PUBLIC_URL=PUBLIC, **variables)
                status, err = run(ARGS.wine_run, ARGS.prefix, ARGS.exe, env)
                self.assertEqual(status, 101, err)
                self.assertIn("\nFailed to setup app: error encountered during setup hook: " + text + "\n", err)
                self.assertEqual(calls(self.standin.records(), "Navigate"), [])


class OneSession(unittest.TestCase):
    """One run of the shell, driven through the stand-in's script."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        standin = StandIn(ARGS.standin, cls.folder.name)
        runtime = standin.runtime_folder(os.path.join(cls.folder.name, "runtime"))
        env = standin.environment(ORVANTA_PUBLIC_URL=PUBLIC, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(runtime))
        shell = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.exe], env=env, stderr=subprocess.PIPE)
        try:
            added = standin.wait_for(lambda r: r.get("call") == "AddScriptToExecuteOnDocumentCreated")
            cls.script = added["script"]
            cls.key = re.search(r'var key = "([0-9a-f]+)";', cls.script)[1]
            standin.play(*[line for line, _ in NAVIGATIONS],
                         "new-window https://other.example/",
                         *[f"request {ASSETS}{path}" for path in cls.asset_paths()],
                         f"request {PUBLIC}/api/session",
                         *cls.messages(cls.key),
                         "resize 1000 700", "focus", "close")
            cls.status = shell.wait(timeout=180)
        finally:
            if shell.poll() is None:
                shell.kill()
        cls.err = shell.stderr.read().decode(errors="replace").replace("\r\n", "\n")
        cls.records = standin.records()
        cls.folder.cleanup()

    @staticmethod
    def asset_paths():
        scripts = sorted(os.listdir(os.path.join(ARGS.web_dist, "assets")))
        return ["/", "/index.html", *[f"/assets/{name}?v=1" for name in scripts], "/no/such/page"]

    # Bridge calls as web messages: (id, source document, call or raw text,
    # the reply expected or None for none at all).
    @staticmethod
    def message_cases(key):
        def call(command, headers=None, with_key=key):
            return json.dumps({"command": command, "key": with_key, "headers": headers or {}, "payload": {}})
        return [
            ("a:1", f"{PUBLIC}/", call("plugin:window|set_title"),
             {"ok": False, "value": NOT_ALLOWED.format("plugin:window|set_title")}),
            ("a:2", f"{PUBLIC}/inside", call("greet"), {"ok": False, "value": NOT_ALLOWED.format("greet")}),
            ("a:3", f"{PUBLIC}/", call("plugin:__channel__|fetch", {"Channel-Id": "42"}),
             {"ok": False, "value": "data not found"}),
            ("a:4", f"{ASSETS}/", call("greet"), {"ok": False, "value": "Command greet not found"}),
            ("a:5", f"{PUBLIC}/", call("plugin:window|set_title", with_key="0" * 32), None),
        ]

    @classmethod
    def messages(cls, key):
        lines = [f"message {source} " + json.dumps({"id": id, "call": text})
                 for id, source, text, _ in cls.message_cases(key)]
        # Not the bridge script's envelope: no call at all.
        return lines + [f"message {PUBLIC}/ not json", f"message {PUBLIC}/ " + json.dumps({"id": "a:6"})]

    def test_ends_with_0_after_closing_the_web_view_while_its_window_is_there(self):
        self.assertEqual(self.status, 0, self.err)
        [close] = calls(self.records, "Close")
        self.assertTrue(close["parent_alive"])
        self.assertEqual([r for r in self.records if r.get("after_close")], [])

    def test_opens_the_public_origin_with_the_bridge_script_in_place(self):
        [navigate] = calls(self.records, "Navigate")
        self.assertEqual(navigate["uri"], f"{PUBLIC}/")
        order = [r.get("call") for r in self.records]
        self.assertLess(order.index("AddScriptToExecuteOnDocumentCreated"), order.index("Navigate"))
        self.assertLess(order.index("add_NavigationStarting"), order.index("Navigate"))
        # Frames get no bridge; calls go out as web messages.
        self.assertIn("if (window.top !== window) return;", self.script)
        self.assertIn("window.chrome.webview", self.script)
        self.assertEqual(settings_given(self.records), expected_settings(9))

    def test_navigations_leave_the_public_origin_never(self):
        navigations = events(self.records, "navigation")
        self.assertEqual((navigations[0]["uri"], navigations[0]["cancelled"]), (f"{PUBLIC}/", False))
        seen = [(n["uri"], not n["cancelled"]) for n in navigations[1:]]
        self.assertEqual(seen, [(line.split(" ", 1)[1], allowed) for line, allowed in NAVIGATIONS])

    def test_a_new_window_request_opens_nothing(self):
        [request] = events(self.records, "new-window")
        self.assertEqual((request["handled"], request["new_window_set"], request["opened"]), (True, False, False))

    def test_the_asset_origin_answers_as_on_linux_from_the_main_thread(self):
        self.assertEqual([(c["uri"], c["context"]) for c in calls(self.records, "AddWebResourceRequestedFilter")],
                         [(f"{ASSETS}/*", 0)])
        responses = {r["uri"]: r for r in events(self.records, "response")}
        for path in self.asset_paths():
            with self.subTest(path=path):
                response = responses[ASSETS + path]
                status, headers, body = probe(path)
                self.assertEqual(response["status"], status)
                self.assertEqual(response["reason"], "OK")
                self.assertEqual([list(h) for h in response["headers"]], headers)
                self.assertEqual(base64.b64decode(response["body_base64"]), body)
                self.assertTrue(response["deferred"])
                self.assertTrue(response["response_set_on_ui_thread"])
        self.assertTrue(all(c["ui_thread"] for c in calls(self.records, "CreateWebResourceResponse")))
        [public] = events(self.records, "request")
        self.assertEqual((public["uri"], public["filtered"]), (f"{PUBLIC}/api/session", False))

    def test_bridge_calls_are_judged_as_on_linux_and_answered_by_id(self):
        replies = {}
        for posted in calls(self.records, "PostWebMessageAsJson"):
            reply = json.loads(posted["json"])
            replies[reply.pop("id")] = reply
        for id, source, _, expected in self.message_cases(self.key):
            with self.subTest(id=id, source=source):
                self.assertEqual(replies.get(id), expected)
        self.assertEqual(len(replies), 4)
        # The dropped call leaves its line, with the key it carried cut short.
        self.assertIn("0000000000000000", self.err)

    def test_the_web_view_fills_the_client_area_and_takes_the_focus(self):
        bounds = [c["bounds"] for c in calls(self.records, "put_Bounds")]
        self.assertEqual(bounds[0], [0, 0, 800, 600])
        [resized] = events(self.records, "resized")
        self.assertEqual(bounds[-1], [0, 0, *resized["client"]])
        self.assertNotEqual(resized["client"], [800, 600])
        # The stand-in takes the focus from the window and gives it back, then
        # logs its event.
        order = [r.get("call") or r.get("event") for r in self.records]
        self.assertEqual(order[order.index("focus") - 1], "MoveFocus")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--asset-probe", required=True)
    parser.add_argument("--web-dist", required=True)
    ARGS, rest = parser.parse_known_args()
    own_display(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
