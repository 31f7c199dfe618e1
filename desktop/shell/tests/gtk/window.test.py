"""The real orvanta-desktop under Xvfb: one window on the public origin, kept
there, closed as a user closes it; bad values stop it before any window."""

import argparse
import json
import os
import re
import subprocess
import sys
import time
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, close_window, find_window, html, read, wait_until, x

ARGS = None
ORIGIN_RULE = "ORVANTA_PUBLIC_URL must be an HTTPS origin with no path or query"


class ShellWindow(WithTestCA):
    def start(self, server, profile, public_url=None):
        if public_url is None:
            public_url = f"https://localhost:{server.port}"
        shell = Shell(ARGS.shell, self.ca, public_url, profile)
        self.addCleanup(shell.kill)
        return shell

    def test_opens_one_window_on_the_public_origin_and_ends_with_0_when_closed(self):
        server = TestServer(self.ca, {"/": html("<title>Company</title><p>company page</p>")})
        self.addCleanup(server.close)
        with Profile() as profile:
            shell = self.start(server, profile)
            server.wait_for(lambda r: r.path == "/")
            window = find_window(shell.process.pid)
            self.assertEqual(x("xdotool", "getwindowname", window).strip(), "Orvanta")
            geometry = x("xwininfo", "-id", window)
            self.assertRegex(geometry, r"Width: 800\n")
            self.assertRegex(geometry, r"Height: 600\n")
            icon = x("xprop", "-id", window, "_NET_WM_ICON")
            self.assertIn("Icon (32 x 32)", icon)
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(shell.process.pid),
                                      "--name", "."], capture_output=True, text=True).stdout.split()
            self.assertEqual(len(windows), 1)
            self.assertTrue(os.path.isdir(os.path.join(profile, "data", "ru.orvanta.client")))

            close_window(ARGS.close_window, window)
            status, _, _ = shell.wait()
            self.assertEqual(status, 0)

    def test_without_the_variable_the_window_opens_https_localhost(self):
        try:
            server = TestServer(self.ca, {"/": html("default origin")}, port=443)
        except OSError as error:
            self.skipTest(f"port 443 is not free to this test: {error}")
        self.addCleanup(server.close)
        with Profile() as profile:
            shell = Shell(ARGS.shell, self.ca, None, profile)
            self.addCleanup(shell.kill)
            request = server.wait_for(lambda r: r.path == "/")
            self.assertEqual(request.host, "localhost")

    def test_keyboard_and_wheel_do_not_zoom_the_page(self):
        page = """<body style="height:2000px"><script>
            const report = (what) => fetch('/report', {method: 'POST', body: JSON.stringify(
                {what, width: innerWidth, height: innerHeight, ratio: devicePixelRatio})});
            addEventListener('load', () => report('loaded'));
            addEventListener('wheel', (e) => { if (e.ctrlKey) report('ctrl-wheel'); });
            addEventListener('keydown', (e) => report(e.key));
        </script></body>"""
        server = TestServer(self.ca, {"/": html(page)})
        self.addCleanup(server.close)
        with Profile() as profile:
            shell = self.start(server, profile)
            loaded = server.wait_for_report(lambda r: r["what"] == "loaded")
            window = find_window(shell.process.pid)
            x("xdotool", "mousemove", "--window", window, "400", "300", "click", "1")
            for keys in ["ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+KP_Add"]:
                x("xdotool", "key", "--window", window, keys)
            # Under load a burst of wheel clicks now and then never reaches
            # the page (twice in a dozen runs of the suite), so the gesture
            # is made again until the page has seen one.
            for attempt in range(5):
                x("xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4", "click", "--repeat", "3", "5",
                  "keyup", "ctrl")
                try:
                    server.wait_for_report(lambda r: r["what"] == "ctrl-wheel", timeout=12)
                    break
                except AssertionError:
                    if attempt == 4:
                        raise
            x("xdotool", "key", "--window", window, "z")
            last = server.wait_for_report(lambda r: r["what"] == "z")
            # The zoom keys reached the page, and nothing zoomed it.
            self.assertLessEqual({"+", "=", "-"}, {r["what"] for r in server.reports()})
            self.assertEqual(last, dict(loaded, what="z"))
            self.assertEqual(loaded["width"], 800)

    def test_navigations_leave_the_public_origin_never(self):
        main = TestServer(self.ca)
        other_port = TestServer(self.ca, {"/": html("other port")})
        self.addCleanup(main.close)
        self.addCleanup(other_port.close)
        port = main.port
        refused = [
            f"http://localhost:{port}/refused-http-form",
            f"https://localhost:{other_port.port}/refused-other-port",
            f"https://127.0.0.1:{port}/refused-other-host",
            "about:blank",
            "data:text/html,<p>data</p>",
            f"/redirect-out",
        ]
        # The page tries every refused target in turn; each refusal leaves it
        # in place, so it goes on to the in-origin steps at the end.
        script = "".join(
            f"location.href = {t!r}; await new Promise(r => setTimeout(r, 700));\n" for t in refused)
        main.pages.update({
            "/": html(f"<script type=module>{script} location.href = '/inside?q=1#part';</script>"),
            "/redirect-out": (302, {"Location": f"https://127.0.0.1:{port}/refused-redirect"}, b""),
            "/inside": html("<script>location.hash = 'moved'; location.href = '/done';</script>"),
            "/done": html("done"),
        })
        with Profile() as profile:
            self.start(main, profile)
            main.wait_for(lambda r: r.path == "/done", timeout=60)
            time.sleep(0.5)
            self.assertEqual(main.paths(), ["/", "/redirect-out", "/inside?q=1", "/done"])
            self.assertTrue(all(r.host == f"localhost:{port}" for r in main.requests), main.requests)
            self.assertEqual(other_port.requests, [])
            self.assertEqual(main.plaintext_connections, 0)

    def test_cookies_are_kept_in_the_profile_across_a_restart(self):
        server = TestServer(self.ca, {
            "/": (200, {"Content-Type": "text/html", "Set-Cookie": "session=s3cr3t; Max-Age=43200; Path=/; Secure; "
                                                                  "HttpOnly; SameSite=Lax"}, b"signed in"),
            "/again": html("welcome back"),
        })
        self.addCleanup(server.close)
        with Profile() as profile:
            first = self.start(server, profile)
            server.wait_for(lambda r: r.path == "/")
            close_window(ARGS.close_window, find_window(first.process.pid))
            self.assertEqual(first.wait()[0], 0)

            server.pages["/"] = html("<script>location.href = '/again'</script>")
            second = self.start(server, profile)
            again = server.wait_for(lambda r: r.path == "/again")
            self.assertEqual(again.headers.get("Cookie"), "session=s3cr3t")
            close_window(ARGS.close_window, find_window(second.process.pid))
            self.assertEqual(second.wait()[0], 0)

    def test_the_window_keeps_its_place_across_a_restart(self):
        server = TestServer(self.ca, {"/": html("company page")})
        self.addCleanup(server.close)

        def geometry_of(shell):
            window = find_window(shell.process.pid)
            return window, lambda: x("xwininfo", "-id", window)

        with Profile() as profile:
            place_file = os.path.join(profile, "data", "ru.orvanta.client", "window-main.place")
            first = self.start(server, profile)
            server.wait_for(lambda r: r.path == "/")
            window, geometry = geometry_of(first)
            x("xdotool", "windowsize", window, "1000", "700")
            x("xdotool", "windowmove", window, "120", "80")
            wait_until(lambda: os.path.exists(place_file) and read(place_file) == "1000 700 0 120 80\n",
                       "the place saved")
            self.assertEqual(os.stat(place_file).st_mode & 0o077, 0)
            close_window(ARGS.close_window, window)
            self.assertEqual(first.wait()[0], 0)

            second = self.start(server, profile)
            window, geometry = geometry_of(second)
            wait_until(lambda: re.search(r"Absolute upper-left X: +120\n.*Absolute upper-left Y: +80\n.*"
                                         r"Width: 1000\n.*Height: 700\n", geometry(), re.S), "the place kept")
            close_window(ARGS.close_window, window)
            self.assertEqual(second.wait()[0], 0)

            # A damaged or hostile file is no place: the first start's size.
            # A position off every monitor is not taken; the size that fits is.
            for hostile, size in (("99999 -3 0 0 0\n", (800, 600)), ("garbage", (800, 600)),
                                  ("1000 700 0 -30000 -30000\n", (1000, 700))):
                with open(place_file, "w") as file:
                    file.write(hostile)
                shell = self.start(server, profile)
                window, geometry = geometry_of(shell)
                wait_until(lambda: re.search(r"Width: %d\n.*Height: %d\n" % size, geometry(), re.S),
                           f"{size} for {hostile!r}")
                self.assertRegex(geometry(), r"Absolute upper-left X: +\d+\n")
                close_window(ARGS.close_window, window)
                self.assertEqual(shell.wait()[0], 0)

    def test_the_client_area_is_800_by_600_device_pixels_at_a_display_scale_of_2(self):
        server = TestServer(self.ca, {"/": html("<script>addEventListener('load', () => fetch('/report', "
                                                "{method: 'POST', body: JSON.stringify({ratio: devicePixelRatio, "
                                                "width: innerWidth})}))</script>")})
        self.addCleanup(server.close)
        with Profile() as profile:
            shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", profile,
                          extra_env={"GDK_SCALE": "2"})
            self.addCleanup(shell.kill)
            # The page sees the scale: 2 device pixels to its pixel, 400 wide.
            self.assertEqual(server.wait_for_report(lambda r: True), {"ratio": 2, "width": 400})
            geometry = x("xwininfo", "-id", find_window(shell.process.pid))
            self.assertRegex(geometry, r"Width: 800\n")
            self.assertRegex(geometry, r"Height: 600\n")

    def test_a_refused_redirect_leaves_the_page_shown_and_alive(self):
        # The page follows links that redirect to targets the window refuses;
        # after each it must still be there, its script answering. (WebKitGTK
        # puts an empty document in the page's place on a redirect to data:
        # or about:blank before it reports the failure: those stay untested.)
        server = TestServer(self.ca)
        self.addCleanup(server.close)
        targets = {"javascript": "javascript:void(0)", "other-host": f"https://127.0.0.1:{server.port}/refused",
                   "other-port": f"https://localhost:{server.port + 1}/refused"}
        page = """<p id=text>the shown page</p><script type=module>
for (const name of %s) {
  const link = document.createElement("a");
  link.href = "/to/" + name;
  document.body.append(link);
  link.click();
  await new Promise((done) => setTimeout(done, 1500));
  await fetch("/report", {method: "POST", body: JSON.stringify({after: name, text: text.textContent,
                                                                shown: location.pathname})});
}
</script>""" % json.dumps(list(targets))
        server.pages["/"] = html(page)
        for name, target in targets.items():
            server.pages[f"/to/{name}"] = (302, {"Location": target}, b"")
        with Profile() as profile:
            shell = self.start(server, profile)
            last = list(targets)[-1]
            server.wait_for_report(lambda r: r["after"] == last, timeout=40)
            self.assertEqual(server.reports(), [{"after": name, "text": "the shown page", "shown": "/"}
                                                for name in targets])
            self.assertEqual([p for p in server.paths() if p != "/report"], ["/"] + [f"/to/{n}" for n in targets])
            close_window(ARGS.close_window, find_window(shell.process.pid))
            self.assertEqual(shell.wait()[0], 0)

    def test_without_a_display_the_application_cannot_be_built(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["ORVANTA_PUBLIC_URL"] = "https://localhost"
        done = subprocess.run([ARGS.shell], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 101)
        self.assertRegex(done.stderr, "^\nfatal error in thread 'main' \\(\\d+\\) at desktop/shell/src/main\\.cpp"
                                      ":\\d+:\\d+:\nfailed to run Orvanta desktop shell: .+\n"
                                      "note: set ORVANTA_BACKTRACE=1 to print a backtrace\n$")

    def test_bad_values_stop_before_any_window_with_the_report(self):
        server = TestServer(self.ca)
        self.addCleanup(server.close)
        cases = [
            (f"http://localhost:{server.port}", ORIGIN_RULE),
            (f"https://localhost:{server.port}/login", ORIGIN_RULE),
            (f"https://localhost:{server.port}/?", ORIGIN_RULE),
            (f"https://localhost:{server.port}/#", ORIGIN_RULE),
            ("", "relative URL without a base"),
            ("localhost", "relative URL without a base"),
            ("localhost:8443", ORIGIN_RULE),
            ("https://exa<mple.com", "invalid domain character"),
        ]
        for value, text in cases:
            with self.subTest(value=value), Profile() as profile:
                watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, text=True)
                time.sleep(0.3)
                shell = self.start(server, profile, public_url=value)
                status, out, err = shell.wait()
                time.sleep(0.3)
                watcher.terminate()
                events = watcher.communicate()[0]
                self.assertEqual(status, 101)
                self.assertRegex(err, "^\nfatal error in thread 'main' \\(\\d+\\) at desktop/shell/src/main\\.cpp"
                                      ":\\d+:\\d+:\nFailed to setup app: error encountered during setup hook: "
                                      + re.escape(text) + "\nnote: set ORVANTA_BACKTRACE=1 to print a backtrace\n$")
                # GTK maps one hidden 1x1 helper window of its own (override
                # redirect) when it starts; no window a user could see appears.
                self.assertNotRegex(events, r"MapNotify event[^\n]*\n[^\n]*override NO")
                self.assertEqual(server.requests, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
