"""The platform alone under Xvfb: platform-test-window opens one window, and
the page in it reports what the asset origin answered and what became of its
bridge calls to a plain HTTP report server on 127.0.0.1 (a loopback address,
so the asset origin's secure pages may post to it)."""

import argparse
import atexit
import base64
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
ASSET_ORIGIN = "app://localhost"

# One runtime folder for the run: the accessibility bus that the first
# window starts keeps its socket there for the windows after it. In the
# first window's profile it would vanish with it, and the next window's
# sandboxed web process, which binds that socket, could not start.
RUNTIME_DIR = tempfile.mkdtemp(prefix="platform-test-runtime-")
atexit.register(shutil.rmtree, RUNTIME_DIR, ignore_errors=True)


class ReportServer:
    """Answers GET from `pages` (path -> HTML text) and keeps the JSON body of
    every POST to /report. Any origin may post: the asset origin is not this
    server's."""

    def __init__(self, pages=None):
        self.pages = pages or {}
        self.reports = []
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                page = server.pages.get(self.path)
                if page is None:
                    self.reply(404, "text/plain", b"not here")
                else:
                    self.reply(200, "text/html; charset=utf-8", page.encode())

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self.path == "/report":
                    with server.lock:
                        server.reports.append(json.loads(body))
                self.reply(204, "text/plain", b"")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_for_report(self, count=1, timeout=120):
        """The count-th report, once it has come."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.reports) >= count:
                    return self.reports[count - 1]
            time.sleep(0.05)
        raise AssertionError(f"no report number {count} within {timeout}s")

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def site_file(name):
    with open(os.path.join(ARGS.site, name), "rb") as file:
        return file.read()


def open_window(add_cleanup, url):
    """Starts the test window on `url` with a throwaway profile; `add_cleanup`
    is handed what kills it."""
    # The killed window's web process may still be writing its caches while
    # the profile goes, so what it adds late is not an error.
    profile = tempfile.TemporaryDirectory(prefix="platform-test-window-", ignore_cleanup_errors=True)
    env = dict(os.environ, HOME=profile.name, XDG_DATA_HOME=os.path.join(profile.name, "data"),
               XDG_CACHE_HOME=os.path.join(profile.name, "cache"))
    env.setdefault("XDG_RUNTIME_DIR", RUNTIME_DIR)
    os.makedirs(env["XDG_CACHE_HOME"])
    process = subprocess.Popen([ARGS.window, url], env=env, stdout=subprocess.DEVNULL)

    def stop():
        process.kill()
        process.communicate()
        profile.cleanup()

    add_cleanup(stop)


def refusals(report):
    return {(c["command"], json.dumps(c["headers"])): c.get("rejected", c) for c in report["calls"]}


class AssetOriginPage(unittest.TestCase):
    """One window on the asset origin; its page (site/index.html and
    site/probe.js) asks for files and places bridge calls."""

    @classmethod
    def setUpClass(cls):
        server = ReportServer()
        cls.addClassCleanup(server.close)
        open_window(cls.addClassCleanup, f"{ASSET_ORIGIN}/index.html?report={server.origin}/report")
        cls.report = server.wait_for_report()

    def test_answers_carry_the_table_bytes_their_type_and_the_web_view_origin(self):
        page = site_file("index.html")
        style = site_file("assets/style.css")
        expected = {
            ("GET", "/"): (page, "text/html"),
            ("GET", "/index.html?x=1#top"): (page, "text/html"),
            ("GET", "/probe.js"): (site_file("probe.js"), "text/javascript"),
            ("GET", "/assets/style.css"): (style, "text/css"),
            ("POST", "/assets/style.css"): (style, "text/css"),
            ("GET", "/assets/dot.png"): (site_file("assets/dot.png"), "image/png"),
            ("GET", "/assets/blob.bin"): (site_file("assets/blob.bin"), "application/octet-stream"),
            # Escapes are decoded; an escaped backslash separates segments.
            ("GET", "/assets/style%2Ecss"): (style, "text/css"),
            ("GET", "/assets%5Cstyle.css"): (style, "text/css"),
            # Fallbacks: path + ".html", path + "/index.html", then the page,
            # typed by the path that was asked for.
            ("GET", "/guide"): (site_file("guide.html"), "text/html"),
            ("GET", "/docs/"): (site_file("docs/index.html"), "text/html"),
            ("GET", "/assets/"): (page, "text/html"),
            ("GET", "/missing/route"): (page, "text/html"),
            ("GET", "/theme.css"): (page, "text/css"),
            ("GET", "/INDEX.HTML"): (page, "text/html"),
        }
        self.assertEqual(self.report["origin"], ASSET_ORIGIN)
        answers = {(a["method"], a["path"]): a for a in self.report["answers"]}
        self.assertEqual(set(answers), set(expected))
        for request, (body, content_type) in expected.items():
            with self.subTest(request=request):
                answer = answers[request]
                self.assertNotIn("failed", answer)
                self.assertEqual((answer["status"], answer["contentType"], answer["allowOrigin"]),
                                 (200, content_type, ASSET_ORIGIN))
                self.assertEqual(base64.b64decode(answer["body"]), body)

    def test_bridge_calls_of_a_local_page(self):
        # Local pages reach dispatch with application commands, which nobody
        # handles; area commands are still judged and refused.
        self.assertEqual(refusals(self.report), {
            ("greet", "{}"): "Command greet not found",
            ("plugin:window|set_title", "{}"): "Command plugin:window|set_title not allowed by ACL",
            ("plugin:nosuch|thing", "{}"): "Command plugin:nosuch|thing not allowed by ACL",
            ("plugin:__channel__|fetch", "{}"): "missing channel id header",
            ("plugin:__channel__|fetch", '{"Channel-Id": "42"}'): "data not found",
        })
        self.assertTrue(all(c["type"] == "string" for c in self.report["calls"]), self.report["calls"])


# The page places bridge calls and reads an asset across origins, then goes on
# to the same server under another host name and tries the asset again.
REMOTE_PAGE = """<!doctype html><meta charset="utf-8"><script type="module">
async function readAsset() {
  try {
    const response = await fetch("app://localhost/assets/style.css");
    return { status: response.status, body: await response.text() };
  } catch (error) { return { failed: String(error) }; }
}
const calls = [["greet", {}], ["plugin:window|set_title", {}],
               ["plugin:__channel__|fetch", {"Channel-Id": "7"}]];
const report = { origin: location.origin, calls: [] };
for (const [command, headers] of calls) {
  try { report.calls.push({ command, headers, resolved: await __APP_BRIDGE__.invoke(command, {}, headers) }); }
  catch (error) { report.calls.push({ command, headers, rejected: error }); }
}
report.asset = await readAsset();
await fetch("/report", { method: "POST", body: JSON.stringify(report) });
if (location.hostname === "127.0.0.1") location.href = location.href.replace("127.0.0.1", "localhost");
</script>"""


class RemotePage(unittest.TestCase):
    def test_a_remote_page_is_judged_before_dispatch_and_reads_assets_under_the_first_origin_only(self):
        server = ReportServer({"/": REMOTE_PAGE})
        self.addCleanup(server.close)
        open_window(self.addCleanup, server.origin + "/")
        first = server.wait_for_report(count=1)
        # A remote page's application command is refused by the check, not
        # by dispatch.
        self.assertEqual(refusals(first), {
            ("greet", "{}"): "Command greet not allowed by ACL",
            ("plugin:window|set_title", "{}"): "Command plugin:window|set_title not allowed by ACL",
            ("plugin:__channel__|fetch", '{"Channel-Id": "7"}'): "data not found",
        })
        # The answers name the origin the web view was opened on, so that
        # page may read them across origins...
        self.assertEqual(first["asset"], {"status": 200, "body": site_file("assets/style.css").decode()})
        # ...and a later page of another origin in the same web view may not,
        # though a web view opened on that origin may.
        localhost = server.origin.replace("127.0.0.1", "localhost")
        second = server.wait_for_report(count=2)
        self.assertEqual(second["origin"], localhost)
        self.assertIn("failed", second["asset"])
        open_window(self.addCleanup, localhost + "/")
        third = server.wait_for_report(count=3)
        self.assertEqual((third["origin"], third["asset"].get("status")), (localhost, 200))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--site", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
