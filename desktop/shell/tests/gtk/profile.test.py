"""The web view's profile is the user's alone, in the real orvanta-desktop
under Xvfb: after a page has set a session cookie and stored something, no
other user can read a file of the data or cache folder, whatever the umask
the shell started with, and folders left open by an older version are
tightened. The other user is `nobody`, so this part needs root."""

import argparse
import json
import os
import sqlite3
import subprocess
import sys
import unittest

from harness import Profile, Shell, WithTestCA, TestServer, find_window, html, wait_until

ARGS = None
IDENTIFIER = "ru.orvanta.client"
NOBODY = 65534

PAGE = """<p>signed in</p><script type=module>
localStorage.setItem("draft", "a company's unsaved settings");
await fetch("/report", { method: "POST", body: JSON.stringify({ stored: localStorage.getItem("draft") }) });
</script>"""

# Run as `nobody`: which of the paths given it can open or list.
READER = """import json, os, sys
opened = []
for path in sys.argv[1:]:
    try:
        os.listdir(path) if os.path.isdir(path) else open(path, "rb").close()
        opened.append(path)
    except OSError:
        pass
print(json.dumps(opened))"""


def opened_by_another_user(paths):
    result = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                             sys.executable, "-c", READER, *paths], capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def everything_under(folder):
    found = [folder]
    for top, folders, files in os.walk(folder):
        found += [os.path.join(top, name) for name in folders + files]
    return found


def cookie_names(path):
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return [name for (name,) in db.execute("SELECT name FROM moz_cookies")]


class PrivateProfile(WithTestCA):
    def start(self, home, umask):
        server = TestServer(self.ca, {"/": (200, {"Content-Type": "text/html; charset=utf-8",
                                                  "Set-Cookie": "session=s3cret; Secure; HttpOnly; Path=/; Max-Age=3600"},
                                            PAGE.encode())})
        self.addCleanup(server.close)
        before = os.umask(umask)
        try:
            shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", home)
        finally:
            os.umask(before)
        self.addCleanup(shell.kill)
        server.wait_for_report(lambda report: report.get("stored"))
        return shell

    def test_no_other_user_reads_the_profile(self):
        cases = [
            # (what, umask, modes of the profile folders before the start)
            ("a fresh profile under umask 002", 0o002, None),
            ("an older version's open profile under umask 022", 0o022, (0o755, 0o775)),
        ]
        for what, umask, older in cases:
            with self.subTest(what), Profile() as home:
                # Folders as a usual home has them: others may look in.
                os.chmod(home, 0o755)
                ours = [os.path.join(home, kind, IDENTIFIER) for kind in ("data", "cache")]
                for folder in ours:
                    os.makedirs(os.path.dirname(folder), mode=0o755)
                    if older:
                        os.mkdir(folder)
                        os.chmod(folder, older[ours.index(folder)])
                readable = os.path.join(home, "data", "readable.txt")
                with open(readable, "w") as file:
                    file.write("anyone may read this")
                os.chmod(readable, 0o644)

                shell = self.start(home, umask)
                cookies = os.path.join(ours[0], "cookies.sqlite")
                wait_until(lambda: os.path.exists(cookies) and "session" in cookie_names(cookies),
                           "the session cookie in cookies.sqlite")
                subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
                self.assertEqual(shell.wait()[0], 0)

                for folder in ours:
                    self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700, folder)
                written = [path for folder in ours for path in everything_under(folder)]
                self.assertIn(cookies, written)
                if os.geteuid() != 0:
                    continue
                # The reader can read what is open to it, so its silence on
                # the profile is the profile's doing.
                self.assertEqual(opened_by_another_user([readable] + written), [readable])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
