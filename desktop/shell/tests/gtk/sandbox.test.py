"""The web process sandbox of the real orvanta-desktop under Xvfb: a page's web
process runs in a mount namespace of its own, where a file in the user's home
folder does not exist, while the page, the asset origin, the bridge's refusal
and a download keep working. Where the system gives no namespaces the shell
says so in one line and the page still shows."""

import argparse
import os
import subprocess
import sys
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, html, read, wait_until, web_processes

ARGS = None
SECRET = "the user's own file"
NOTICE = ("Песочница веб-содержимого недоступна: система не даёт создать пространства имён, "
          "страницы работают без неё.")

# The page reads an asset and places a bridge call, reports both, then
# follows a link to a download.
PAGE = """<p>sandbox</p><script type=module>
const asset = await fetch("orvanta://localhost/index.html").then((r) => r.status, (e) => String(e));
const call = await window.__ORVANTA_BRIDGE__.invoke("greet").then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
await fetch("/report", { method: "POST", body: JSON.stringify({ asset, call }) });
const link = document.createElement("a");
link.href = "/file";
document.body.append(link);
link.click();
</script>"""


class Sandbox(WithTestCA):
    def start(self, **options):
        """The shell on the test page, once the page has reported; returns
        the shell, its home folder and the page's report."""
        server = TestServer(self.ca, {
            "/": html(PAGE),
            "/file": (200, {"Content-Type": "application/octet-stream",
                            "Content-Disposition": 'attachment; filename="report.txt"'}, b"downloaded"),
        })
        self.addCleanup(server.close)
        home = self.enterContext(Profile())
        # Outside the profile, as the user's keys and documents are.
        self.marker = os.path.join(home, "marker.txt")
        with open(self.marker, "w") as file:
            file.write(SECRET)
        shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", home, **options)
        self.addCleanup(shell.kill)
        report = server.wait_for_report(lambda r: "call" in r, timeout=60)
        return shell, home, report

    def assert_page_works(self, home, report):
        self.assertEqual(report["asset"], 200)
        self.assertEqual(report["call"], {"rejected": "Command greet not allowed by ACL"})
        download = os.path.join(home, "Downloads", "report.txt")
        wait_until(lambda: os.path.isfile(download) and read(download) == "downloaded", "the download")

    def close(self, shell):
        subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
        status, _, err = shell.wait(timeout=60)
        self.assertEqual(status, 0, err)
        return err

    def test_the_web_process_sees_no_home_folder_and_the_page_works(self):
        shell, home, report = self.start()
        self.assert_page_works(home, report)
        pids = web_processes(shell.process.pid)
        self.assertTrue(pids, "no web process below the shell")
        shell_mounts = os.readlink(f"/proc/{shell.process.pid}/ns/mnt")
        # The shell itself reads the file where the web process finds nothing.
        self.assertTrue(os.path.isfile(f"/proc/{shell.process.pid}/root{self.marker}"))
        for pid in pids:
            with self.subTest(web_process=pid):
                self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), shell_mounts)
                self.assertFalse(os.path.exists(f"/proc/{pid}/root{self.marker}"))
        self.assertNotIn("Песочница", self.close(shell))

    def test_without_namespaces_the_shell_says_so_once_and_the_page_works(self):
        shell, home, report = self.start(no_new_namespaces=True)
        self.assert_page_works(home, report)
        shell_mounts = os.readlink(f"/proc/{shell.process.pid}/ns/mnt")
        for pid in web_processes(shell.process.pid):
            with self.subTest(web_process=pid):
                self.assertEqual(os.readlink(f"/proc/{pid}/ns/mnt"), shell_mounts)
        # Web processes may log lines of their own: the notice is one whole
        # line, given once.
        self.assertEqual(self.close(shell).splitlines().count(NOTICE), 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
