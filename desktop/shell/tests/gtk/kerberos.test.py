"""Kerberos goes to the public origin only: with a ticket of a throwaway realm
(a KDC of the test's own on 127.0.0.1), a page of the public origin that
embeds a resource of another loopback host challenging with Negotiate sends
the token to its own origin and not to the other host; an administrator's
own SOUP_GSSAPI_TRUSTED_URIS is kept."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, free_port, html, wait_until

ARGS = None
REALM = "TEST.ORVANTA"


def protected(request):
    """Challenges with Negotiate until the request carries a token."""
    if request.headers.get("Authorization", "").startswith("Negotiate "):
        return (200, {"Content-Type": "text/plain"}, b"welcome")
    return (401, {"WWW-Authenticate": "Negotiate", "Content-Type": "text/plain"}, b"who are you")


PAGE = """<img id=own src="/protected"><img id=other src="https://127.0.0.1:%d/protected">
<script>
const ended = (image) => new Promise((done) => {
  if (image.complete) done(); else { image.onload = done; image.onerror = done; }
});
Promise.all([ended(own), ended(other)]).then(() => fetch("/report", { method: "POST", body: "{}" }));
</script>"""


class Realm:
    """A KDC on 127.0.0.1 with a user and the HTTP services of both hosts, and
    the user's ticket in a cache of its own."""

    def __init__(self, folder):
        port = free_port()
        self.config = os.path.join(folder, "krb5.conf")
        self.cache = "FILE:" + os.path.join(folder, "cache")
        with open(self.config, "w") as config:
            config.write(f"""[libdefaults]
default_realm = {REALM}
dns_canonicalize_hostname = false
rdns = false
dns_lookup_kdc = false
[realms]
{REALM} = {{
  kdc = 127.0.0.1:{port}
  database_name = {folder}/principal
  key_stash_file = {folder}/stash
}}
[domain_realm]
localhost = {REALM}
127.0.0.1 = {REALM}
""")
        with open(os.path.join(folder, "kdc.conf"), "w") as kdc:
            kdc.write(f"[kdcdefaults]\nkdc_ports = {port}\nkdc_tcp_ports = {port}\n")
        self.env = dict(os.environ, KRB5_CONFIG=self.config, KRB5_KDC_PROFILE=os.path.join(folder, "kdc.conf"),
                        KRB5CCNAME=self.cache)
        self.run("kdb5_util", "create", "-s", "-r", REALM, "-P", "master password")
        for query in ("addprinc -pw user-password user", "addprinc -randkey HTTP/localhost",
                      "addprinc -randkey HTTP/127.0.0.1"):
            self.run("kadmin.local", "-r", REALM, "-q", query)
        self.kdc = subprocess.Popen(["krb5kdc", "-n", "-r", REALM], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # kinit asks the KDC: it answers once it is up.
        wait_until(lambda: subprocess.run(["kinit", "user"], input=b"user-password\n", env=self.env,
                                          capture_output=True).returncode == 0, "a ticket from the KDC")

    def run(self, *command):
        subprocess.run(command, env=self.env, check=True, capture_output=True)

    def close(self):
        self.kdc.send_signal(signal.SIGTERM)
        self.kdc.wait()


def tokens(server):
    with server.lock:
        return [r.path for r in server.requests if r.headers.get("Authorization", "").startswith("Negotiate ")]


class Kerberos(WithTestCA):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.realm_folder = tempfile.TemporaryDirectory()
        cls.realm = Realm(cls.realm_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.realm.close()
        cls.realm_folder.cleanup()
        super().tearDownClass()

    def check(self, trusted_by_administrator):
        """Starts the shell on a page that embeds the other host's resource;
        returns which of the two servers (public, other) got a token."""
        other = TestServer(self.ca, {"/protected": protected})
        self.addCleanup(other.close)
        public = TestServer(self.ca, {"/": html(PAGE % other.port), "/protected": protected})
        self.addCleanup(public.close)
        env = {"KRB5_CONFIG": self.realm.config, "KRB5CCNAME": self.realm.cache}
        if trusted_by_administrator:
            env["SOUP_GSSAPI_TRUSTED_URIS"] = f"https://127.0.0.1:{other.port}"
        profile = self.enterContext(Profile())
        shell = Shell(ARGS.shell, self.ca, f"https://localhost:{public.port}", profile, extra_env=env)
        self.addCleanup(shell.kill)
        # Both pictures have ended, each after its challenge and any answer.
        public.wait_for_report(lambda r: True)
        self.assertIn("/protected", other.paths())
        subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
        self.assertEqual(shell.wait(timeout=60)[0], 0)
        return "/protected" in tokens(public), "/protected" in tokens(other)

    def test_the_public_origin_gets_the_token_and_another_host_does_not(self):
        self.assertEqual(self.check(trusted_by_administrator=False), (True, False))

    def test_an_administrators_list_is_kept(self):
        self.assertEqual(self.check(trusted_by_administrator=True), (False, True))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
