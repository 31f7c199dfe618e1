"""The page comes back, in the real orvanta-desktop under Xvfb: a killed page
process loads the page again (three times a minute, then the window asks), a
page that stops answering gets a bar to wait or reload, and a public origin
that cannot be reached gets the shell's own page with the reason, which opens
the page by itself once the server answers. Bars and pages are read and
pressed through the accessibility tree; the page reports each start to the
test server."""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from accessibility import Atspi, Page, buttons, texts
from harness import (Profile, Shell, TestCA, TestServer, WithTestCA, find_window, free_port, html, wait_until,
                     web_processes, x)

ARGS = None
NOT_ALLOWED = "Command greet not allowed by ACL"
NO_CONNECTION = "Нет связи с сервером Orvanta"

# Each start of the page reports itself, with what the bridge said to a call,
# then spins its main thread for good once /spin says so.
PAGE = """<p>company page</p><script type=module>
const outcome = await window.__ORVANTA_BRIDGE__.invoke("greet").then(() => "allowed", String);
await fetch("/report", { method: "POST", body: JSON.stringify({ start: Math.random(), outcome }) });
for (;;) {
  if (await (await fetch("/spin")).text() === "yes") for (;;) {}
  await new Promise((done) => setTimeout(done, 300));
}
</script>"""
CANNOT_CONNECT = "Не удаётся соединиться с сервером. Проверьте подключение к сети."
UNTRUSTED = "Сертификат сервера не вызывает доверия, поэтому соединение не установлено: оно было бы небезопасным."


def text(body):
    return (200, {"Content-Type": "text/plain"}, body.encode())


def kill_page_process(shell_pid):
    found = web_processes(shell_pid)
    assert found, "the shell has no web process"
    for process in found:
        os.kill(process, signal.SIGKILL)


class Recovery(WithTestCA):
    def start(self, public_url):
        profile = self.enterContext(Profile())
        shell = Shell(ARGS.shell, self.ca, public_url, profile)
        self.addCleanup(shell.kill)
        self.page = Page(shell.process.pid)
        return shell

    def press(self, name):
        button = self.page.wait_for(lambda nodes: buttons(nodes, name), f"the {name!r} button")[0]
        left, top = button.centre()
        x("xdotool", "mousemove", "--sync", str(left), str(top), "click", "1")

    def wait_for_text(self, wanted, what, timeout=30):
        self.page.wait_for(lambda nodes: wanted in texts(nodes), what, timeout)

    def close(self, shell):
        subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
        self.assertEqual(shell.wait()[0], 0)

    def test_a_killed_page_comes_back_three_times_a_minute_then_waits_for_the_user(self):
        server = TestServer(self.ca, {"/": html(PAGE), "/spin": text("no")})
        self.addCleanup(server.close)
        shell = self.start(f"https://localhost:{server.port}")
        pid = shell.process.pid
        starts = lambda: [r for r in server.reports() if "start" in r]
        server.wait_for_report(lambda r: "start" in r)
        window = find_window(pid)
        first_kill = time.monotonic()

        for kill in range(1, 4):
            kill_page_process(pid)
            wait_until(lambda: len(starts()) == kill + 1, f"the page's start after kill {kill}", timeout=15)
            # The same window, and the new page's calls judged as before.
            self.assertIsNone(shell.process.poll())
            self.assertEqual(find_window(pid), window)
            self.assertEqual(starts()[-1]["outcome"], NOT_ALLOWED)

        # A fourth within the minute: the window says so and loads nothing.
        kill_page_process(pid)
        killed = time.monotonic()
        self.assertLess(killed - first_kill, 55, "too slow a machine: the kills did not fit in a minute")
        self.wait_for_text("Страница перестала работать.", "the stopped notice")
        self.page.wait_for(lambda nodes: buttons(nodes, "Обновить"), "the Обновить button")
        time.sleep(5)
        self.assertEqual(len(starts()), 4)
        self.assertFalse([r for r in server.requests if r.path == "/" and r.at > killed], server.requests)

        self.press("Обновить")
        wait_until(lambda: len(starts()) == 5, "the page's start after Обновить", timeout=15)
        self.page.wait_for(lambda nodes: not buttons(nodes, "Обновить"), "the notice to go")

        # The button had the keyboard; keys reach the page again, so a page
        # that now spins is noticed on a key press.
        time.sleep(5)  # past the engine's own look at the new page
        server.pages["/spin"] = text("yes")
        told = time.monotonic()
        server.wait_for(lambda r: r.path == "/spin" and r.at > told, timeout=5)
        x("xdotool", "key", "--window", window, "a")
        self.wait_for_text("Страница не отвечает.", "the unresponsive notice after a key press", timeout=10)
        self.close(shell)

    def test_a_page_that_stops_answering_gets_a_bar_to_wait_or_reload(self):
        server = TestServer(self.ca, {"/": html(PAGE), "/spin": text("yes")})
        self.addCleanup(server.close)
        shell = self.start(f"https://localhost:{server.port}")
        server.wait_for(lambda r: r.path == "/spin")
        # The engine learns that a page does not answer when it gives it
        # something to do: a key press (WebKitGTK 2.50 does not time its
        # answer to a click).
        x("xdotool", "key", "--window", find_window(shell.process.pid), "a")
        self.wait_for_text("Страница не отвечает.", "the unresponsive notice")
        self.page.wait_for(lambda nodes: buttons(nodes, "Перезагрузить"), "the Перезагрузить button")

        # Waiting hides the bar; the page still spins, and it comes back.
        self.press("Подождать")
        self.page.wait_for(lambda nodes: not buttons(nodes, "Подождать"), "the bar to go")
        self.page.wait_for(lambda nodes: buttons(nodes, "Подождать"), "the bar to come back", timeout=20)

        server.pages["/spin"] = text("no")
        self.press("Перезагрузить")
        starts = lambda: [r for r in server.reports() if "start" in r]
        wait_until(lambda: len(starts()) == 2, "the page's start after Перезагрузить", timeout=15)
        self.assertEqual(starts()[-1]["outcome"], NOT_ALLOWED)
        self.page.wait_for(lambda nodes: not buttons(nodes, "Перезагрузить"), "the bar to go")
        self.close(shell)

    def test_an_origin_down_at_start_gets_the_shells_page_and_opens_by_itself(self):
        port = free_port()
        started = time.monotonic()
        shell = self.start(f"https://localhost:{port}")
        self.wait_for_text(NO_CONNECTION, "the no-connection page")
        nodes = self.page.nodes()
        self.assertIn(CANNOT_CONNECT, texts(nodes))
        self.assertTrue(buttons(nodes, "Повторить"), nodes)

        # The server comes up between the timed tries (3, 9, 21, then 45 s
        # after the failure); nobody presses anything, and the probes of its
        # port find it long before the next try.
        time.sleep(max(0, started + 25 - time.monotonic()))
        server = TestServer(self.ca, {"/": html(PAGE), "/spin": text("no")}, port=port)
        self.addCleanup(server.close)
        server.wait_for(lambda r: r.path == "/", timeout=10)
        report = server.wait_for_report(lambda r: "start" in r, timeout=60)
        self.assertEqual(report["outcome"], NOT_ALLOWED)
        self.page.wait_for(lambda nodes: NO_CONNECTION not in texts(nodes), "the shell's page to go")
        self.close(shell)

    def test_a_server_that_fails_the_handshake_is_no_connection_not_a_certificate(self):
        def closes_at_once(listener):
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                connection.recv(1024)
                connection.close()

        def speaks_plain_http(listener):
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                connection.recv(4096)
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi")
                connection.close()

        for serve in (closes_at_once, speaks_plain_http):
            with self.subTest(serve.__name__):
                listener = socket.create_server(("127.0.0.1", 0))
                self.addCleanup(listener.close)
                threading.Thread(target=serve, args=(listener,), daemon=True).start()
                shell = self.start(f"https://localhost:{listener.getsockname()[1]}")
                self.wait_for_text(NO_CONNECTION, "the no-connection page")
                self.wait_for_text(CANNOT_CONNECT, "the no-connection reason")
                self.assertNotIn(UNTRUSTED, texts(self.page.nodes()))
                self.close(shell)
                listener.close()

    def test_an_untrusted_certificate_is_reported_and_never_accepted(self):
        with tempfile.TemporaryDirectory() as folder:
            stranger = TestCA(folder)  # a CA the shell does not trust
            server = TestServer(stranger, {"/": html(PAGE), "/spin": text("no")})
        self.addCleanup(server.close)
        shell = self.start(f"https://localhost:{server.port}")
        self.wait_for_text(NO_CONNECTION, "the no-connection page")
        self.wait_for_text(UNTRUSTED, "the certificate reason")

        # The harness counts every connection whose TLS handshake failed. Past
        # the third try the next one is many seconds off: a handshake right
        # after the press is the press's.
        handshakes = lambda: server.plaintext_connections
        wait_until(lambda: handshakes() >= 3, "three tries", timeout=30)
        before = handshakes()
        self.press("Повторить")
        wait_until(lambda: handshakes() > before, "a try on Повторить", timeout=2)

        self.assertEqual(server.requests, [])  # nothing loaded, ever
        self.close(shell)


if __name__ == "__main__":
    # A hung page process never answers the reader: give up on it after the
    # usual 0.8 s rather than the 15 s allowed to a process that starts up.
    Atspi.set_timeout(800, 2000)
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
