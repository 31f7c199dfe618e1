"""No variable opens the engine's remote inspector: with both of its server
variables naming ports on 127.0.0.1, nothing listens on either while the
real orvanta-desktop shows its page."""

import argparse
import socket
import subprocess
import sys
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, free_port, html

ARGS = None


def listens(port):
    with socket.socket() as client:
        return client.connect_ex(("127.0.0.1", port)) == 0


class Inspector(WithTestCA):
    def test_inspector_variables_open_no_port(self):
        ports = {"WEBKIT_INSPECTOR_SERVER": free_port(), "WEBKIT_INSPECTOR_HTTP_SERVER": free_port()}
        server = TestServer(self.ca, {"/": html("<script>fetch('/report', { method: 'POST', body: '{}' })</script>")})
        self.addCleanup(server.close)
        profile = self.enterContext(Profile())
        shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", profile,
                      extra_env={name: f"127.0.0.1:{port}" for name, port in ports.items()})
        self.addCleanup(shell.kill)
        # The engine starts its inspector server with the web context, long
        # before the page has run its script.
        server.wait_for_report(lambda r: True)
        for name, port in ports.items():
            with self.subTest(variable=name):
                self.assertFalse(listens(port), f"{name}: something listens on {port}")
        subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
        self.assertEqual(shell.wait(timeout=60)[0], 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
