"""The bridge of the real orvanta-desktop under Xvfb: pages of the public origin
place calls through the page global, report what became of each to the test
server, and every call is refused with its text; calls with a forged invoke
key get no answer at all; drag regions move nothing; a burst of calls leaves
the process up and its memory settled. The same pages also read the built-in
web client from the asset origin."""

import argparse
import base64
import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, html, x

ARGS = None

# The page side of every test: `settle` turns a call into what the page saw,
# `report` posts a JSON value to the test server.
PAGE_HELPERS = """
const bridge = window.__ORVANTA_BRIDGE__;
function settle(promise, waitMs) {
  const outcome = promise.then((value) => ({ resolved: value }),
                               (error) => ({ rejected: error, type: typeof error }));
  const pending = new Promise((done) => setTimeout(() => done({ pending: true }), waitMs));
  return Promise.race([outcome, pending]);
}
function report(value) {
  return fetch("/report", { method: "POST", body: JSON.stringify(value) });
}
"""

# Calls through the page global and what each must end in.
NOT_ALLOWED = "Command {} not allowed by ACL"
CALLS = [
    ("plugin:window|set_title", {}, NOT_ALLOWED.format("plugin:window|set_title")),
    ("plugin:window|start_dragging", {}, NOT_ALLOWED.format("plugin:window|start_dragging")),
    ("plugin:window|toggle_maximize", {}, NOT_ALLOWED.format("plugin:window|toggle_maximize")),
    ("plugin:app|version", {}, NOT_ALLOWED.format("plugin:app|version")),
    ("plugin:webview|create_webview_window", {}, NOT_ALLOWED.format("plugin:webview|create_webview_window")),
    # The check comes before dispatch: unknown groups and commands are
    # refused in the same words, with the full name as sent.
    ("plugin:nosuch|thing", {}, NOT_ALLOWED.format("plugin:nosuch|thing")),
    ("plugin:window|set_title|more", {}, NOT_ALLOWED.format("plugin:window|set_title|more")),
    ("plugin:", {}, NOT_ALLOWED.format("plugin:")),
    ("plugin:__channel__|other", {}, NOT_ALLOWED.format("plugin:__channel__|other")),
    # A page of the public origin is remote: its application commands are
    # judged too.
    ("greet", {}, NOT_ALLOWED.format("greet")),
    # The channel-data fetch passes the check and finds nothing.
    ("plugin:__channel__|fetch", {}, "missing channel id header"),
    ("plugin:__channel__|fetch", {"Channel-Id": "abc"}, "missing channel id header"),
    ("plugin:__channel__|fetch", {"Channel-Id": "-1"}, "missing channel id header"),
    ("plugin:__channel__|fetch", {"Channel-Id": "4294967296"}, "missing channel id header"),
    ("plugin:__channel__|fetch", {"Channel-Id": "42"}, "data not found"),
    ("plugin:__channel__|fetch", {"Channel-Id": "4294967295"}, "data not found"),
]

# Messages posted to the engine's handler straight away, past the page
# global, in the bridge script's form (JSON text) but with keys that are not
# the process's. None may be answered with a value or a refusal (the engine
# may settle a call that the shell let go with no value); posted more than a
# second apart, each leaves one line on standard error with the received key
# escaped and cut short, and what that line shows of the key.
FORGED = [
    ({"command": "plugin:window|set_title", "key": "0" * 32, "headers": {}, "payload": {}},
     '"0000000000000000\u2026"'),
    ({"command": "greet", "key": 'forged"key\u00e9' + "x" * 40, "headers": {}, "payload": {}},
     '"forged\\x22key\\xC3\\xA9xxxx\u2026"'),
    ({"command": "plugin:__channel__|fetch", "headers": {"Channel-Id": "42"}, "payload": {}}, '""'),
]
# Long enough for an answer to come back on a loaded machine; a forged call
# still unsettled by then counts as unanswered.
UNANSWERED_AFTER_MS = 2000


def geometry(window):
    info = x("xwininfo", "-id", window)
    return {name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
            for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"^VmRSS:\s+(\d+) kB$", status.read(), re.M).group(1)) * 1024


def settled_resident_bytes(pid, seconds=6):
    """The least resident memory over a few seconds: what the process holds
    once the engine's script heap has been collected (its collector runs on
    timers, so memory just after a burst overstates what stays)."""
    samples = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        samples.append(resident_bytes(pid))
        time.sleep(0.2)
    return min(samples)


class RootWatcher:
    """Every event on the root window's substructure, as xev prints it: where
    a window's requests to be maximised or moved (client messages) and its
    moves (configure events) show, window manager or not."""

    def __init__(self):
        self.process = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line)

    def text(self):
        with self.lock:
            return "".join(self.lines)

    def wait_for(self, pattern, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if re.search(pattern, self.text()):
                return
            time.sleep(0.05)
        raise AssertionError(f"xev saw no {pattern!r} within {timeout}s")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()


class Bridge(WithTestCA):
    def start(self, page):
        """The shell on a test server whose "/" is `page`; returns both."""
        server = TestServer(self.ca, {"/": html(page)})
        self.addCleanup(server.close)
        profile = self.enterContext(Profile())
        shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", profile)
        self.addCleanup(shell.kill)
        return server, shell

    def close(self, shell):
        """Closes the window as a user does; the shell must end with 0. Returns
        its standard error."""
        subprocess.run([ARGS.close_window, find_window(shell.process.pid)], check=True)
        status, _, err = shell.wait(timeout=60)
        self.assertEqual(status, 0, err)
        return err

    def test_every_call_of_a_public_origin_page_is_refused_and_forged_keys_get_no_answer(self):
        page = f"""<script type=module>{PAGE_HELPERS}
const forged = {json.dumps([message for message, _ in FORGED])};
const calls = {json.dumps([[command, headers] for command, headers, _ in CALLS])};
const post = (message) => window.webkit.messageHandlers.bridge.postMessage(JSON.stringify(message));
const unanswered = [];
for (const message of forged) {{
  unanswered.push(await settle(post(message), {UNANSWERED_AFTER_MS}));
  await new Promise((done) => setTimeout(done, 1100));
}}
// Each call is judged afresh, forged ones before it or not.
const outcomes = [];
for (const [command, headers] of calls)
  outcomes.push(await settle(bridge.invoke(command, {{}}, headers), 60000));
await report({{ unanswered, outcomes }});
</script>"""
        server, shell = self.start(page)
        seen = server.wait_for_report(lambda r: "outcomes" in r, timeout=120)

        for outcome in seen["unanswered"]:
            self.assertIn(outcome, [{"pending": True}, {}])  # {} is {resolved: undefined}
        self.assertEqual(len(seen["outcomes"]), len(CALLS))
        for (command, headers, text), outcome in zip(CALLS, seen["outcomes"]):
            with self.subTest(command=command, headers=headers):
                self.assertEqual(outcome, {"rejected": text, "type": "string"})

        err = self.close(shell)
        dropped = [line for line in err.splitlines() if "wrong invoke key" in line]
        self.assertEqual(len(dropped), len(FORGED), err)
        for (message, shown), line in zip(FORGED, dropped):
            with self.subTest(command=message["command"]):
                self.assertIn(f'"{message["command"]}"', line)
                self.assertTrue(line.endswith(f"(received {shown})"), line)
        # The process's key is 32 hex digits; it shows nowhere.
        self.assertNotRegex(err, r"[0-9a-fA-F]{32}")

    def test_calls_that_cannot_be_sent_are_rejected_at_once(self):
        # Payloads and headers that no message can carry; each call must be
        # rejected with a text within a second, never left pending.
        page = f"""<script type=module>{PAGE_HELPERS}
let deep = {{}};
for (let i = 0; i < 100000; i++) deep = {{ inner: deep }};
const cyclic = {{ name: "loop" }};
cyclic.self = cyclic;
const revoked = Proxy.revocable({{}}, {{}});
revoked.revoke();
const unsendable = [
  [{{}}, {{}}],  // an ordinary call, judged as usual
  [deep, {{}}],
  [{{ callback() {{}} }}, {{}}],
  [() => 1, {{}}],
  [cyclic, {{}}],
  [revoked.proxy, {{}}],
  [{{ big: 10n }}, {{}}],
  [{{}}, {{ "Channel-Id": {{ nested: "42" }} }}],
  [{{}}, "Channel-Id: 42"],
];
const outcomes = [];
for (const [payload, headers] of unsendable)
  outcomes.push(await settle(bridge.invoke("plugin:window|set_title", payload, headers), 1000));
await report({{ outcomes }});
</script>"""
        server, shell = self.start(page)
        seen = server.wait_for_report(lambda r: "outcomes" in r, timeout=120)
        ordinary, *rest = seen["outcomes"]
        self.assertEqual(ordinary, {"rejected": NOT_ALLOWED.format("plugin:window|set_title"), "type": "string"})
        self.assertEqual(len(rest), 8)
        for outcome in rest:
            with self.subTest(outcome=outcome):
                self.assertEqual(outcome.get("type"), "string", outcome)
                self.assertNotIn("not allowed by ACL", outcome["rejected"])
        self.close(shell)

    def test_drag_regions_neither_move_nor_maximise_the_window(self):
        # The whole window is a drag region; the page reports every press it
        # gets, so the test knows the bridge script saw it too.
        page = f"""<body style="margin:0"><div data-drag-region style="position:fixed;inset:0"></div>
<script type=module>{PAGE_HELPERS}
addEventListener("mousedown", (event) => report({{ press: event.detail,
  onRegion: event.target.hasAttribute("data-drag-region") }}));
await report({{ ready: true }});
</script>"""
        server, shell = self.start(page)
        server.wait_for_report(lambda r: r.get("ready"), timeout=120)
        window = find_window(shell.process.pid)
        before = geometry(window)
        watcher = RootWatcher()
        self.addCleanup(watcher.stop)

        # Press and drag: the press asks to start moving the window.
        x("xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1")
        server.wait_for_report(lambda r: r.get("press") == 1)
        for step in range(1, 11):
            x("xdotool", "mousemove", "--window", window, str(200 + 15 * step), str(150 + 10 * step))
        x("xdotool", "mouseup", "1")

        # Double press: the second press asks to toggle maximisation. The
        # engine counts presses by its own clock; on a loaded machine two
        # clicks may be seen apart, so they are tried again until one is
        # seen as a double press.
        presses = lambda: [r for r in server.reports() if "press" in r]
        x("xdotool", "mousemove", "--window", window, "500", "400")
        for attempt in range(1, 6):
            x("xdotool", "click", "--repeat", "2", "--delay", "60", "1")
            server.wait_for_report(lambda _: len(presses()) >= 1 + 2 * attempt)
            if any(r["press"] == 2 for r in presses()):
                break
        self.assertIn(2, [r["press"] for r in presses()])
        self.assertTrue(all(r["onRegion"] for r in presses()), presses())

        self.assertEqual(geometry(window), before)
        # The watcher sees client messages: a request to be iconified is one.
        x("xdotool", "windowminimize", window)
        watcher.wait_for(r"WM_CHANGE_STATE")
        watcher.stop()
        events = watcher.text()
        self.assertNotIn("_NET_WM_STATE", events)
        self.assertNotIn("_NET_WM_MOVERESIZE", events)
        self.assertNotIn(f"window {int(window):#x}, (", events)  # a ConfigureNotify of the window
        self.assertEqual(geometry(window), before)
        self.close(shell)

    def test_a_burst_of_calls_is_refused_and_memory_settles(self):
        # Two bursts of 10,000 calls, each placed at once, the second when the
        # test has read the process's memory after the first.
        burst = [
            ("plugin:window|set_title", {}, NOT_ALLOWED.format("plugin:window|set_title")),
            ("greet", {}, NOT_ALLOWED.format("greet")),
            ("plugin:__channel__|fetch", {"Channel-Id": "42"}, "data not found"),
        ]
        page = f"""<script type=module>{PAGE_HELPERS}
const kinds = {json.dumps(burst)};
async function burst(size) {{
  const outcomes = await Promise.all(Array.from({{ length: size }}, (_, i) => {{
    const [command, headers, text] = kinds[i % kinds.length];
    return settle(bridge.invoke(command, {{}}, headers), 120000)
      .then((outcome) => outcome.rejected === text ? null : outcome);
  }}));
  const wrong = outcomes.filter((outcome) => outcome !== null);
  return {{ calls: size, wrong: wrong.length, firstWrong: wrong.slice(0, 3) }};
}}
async function whenAllowed(step) {{
  while ((await fetch("/go/" + step, {{ cache: "no-store" }})).status !== 200)
    await new Promise((done) => setTimeout(done, 100));
}}
await report({{ ready: true }});
for (const step of [1, 2]) {{
  await whenAllowed(step);
  await report({{ step, ...(await burst(10000)) }});
}}
</script>"""
        server, shell = self.start(page)
        pid = shell.process.pid
        server.wait_for_report(lambda r: r.get("ready"), timeout=120)
        resident = [resident_bytes(pid)]
        for step in (1, 2):
            server.pages[f"/go/{step}"] = html("go")
            outcome = server.wait_for_report(lambda r: r.get("step") == step, timeout=300)
            self.assertEqual(outcome, {"step": step, "calls": 10000, "wrong": 0, "firstWrong": []})
            self.assertIsNone(shell.process.poll())
            resident.append(resident_bytes(pid))

        # The first burst pays for what is made once (engine caches, the
        # allocator's arenas, message buffers), so the second may add only a
        # part of the first's growth plus some slack for the allocator's
        # noise; memory held per call would make it add about as much again.
        first_growth = max(resident[1] - resident[0], 0)
        self.assertLessEqual(resident[2] - resident[1], first_growth // 2 + 20 * 1024 * 1024,
                             f"resident bytes before, after the first and after the second burst: {resident}")
        self.close(shell)


    def test_forged_calls_cost_no_memory_and_a_line_a_second_at_most(self):
        # 50,000 forged calls warm up what is made once (the engine's script
        # heap grows to its working size), then twice 50,000 more.
        page = f"""<script type=module>{PAGE_HELPERS}
const post = (message) => window.webkit.messageHandlers.bridge.postMessage(JSON.stringify(message));
async function whenAllowed(step) {{
  while ((await fetch("/go/" + step, {{ cache: "no-store" }})).status !== 200)
    await new Promise((done) => setTimeout(done, 100));
}}
await report({{ ready: true }});
// The page goes on asking for a next step while the test reads memory: the
// engine collects its script heap as it runs, so each reading is taken as
// the page lives on, never after it went idle.
// Each burst goes in chunks of 5,000: a call with the right key comes back
// only after every forged one before it was taken off the channel, so no
// more than a chunk waits at once, however slowly a loaded machine reads
// them, and what the readings see is what the calls left behind.
for (let step = 1; ; step++) {{
  await whenAllowed(step);
  for (let chunk = 0; chunk < 10; chunk++) {{
    for (let i = 0; i < 5000; i++) post({{ command: "greet", key: "forged", headers: {{}}, payload: {{}} }});
    await settle(bridge.invoke("greet"), 300000);
  }}
  await report({{ step }});
}}
</script>"""
        server, shell = self.start(page)
        pid = shell.process.pid
        server.wait_for_report(lambda r: r.get("ready"), timeout=120)
        resident = []
        started = time.monotonic()
        for step in (1, 2, 3):
            server.pages[f"/go/{step}"] = html("go")
            server.wait_for_report(lambda r: r.get("step") == step, timeout=300)
            resident.append(settled_resident_bytes(pid))
        # A call kept would hold at least its 58-byte message in a heap block
        # of its own (64 bytes and the block's header): over 4 MiB for every
        # 50,000 calls, in each burst. A loaded machine shows one-time steps
        # of about 9 MiB (another thread's allocator arena, a cache grown
        # once), which come in one burst, not in both.
        growths = [resident[1] - resident[0], resident[2] - resident[1]]
        self.assertLessEqual(min(growths), 4 * 1024 * 1024,
                             f"resident bytes after 50,000, 100,000 and 150,000 forged calls: {resident}")

        err = self.close(shell)
        seconds = time.monotonic() - started
        lines = [line for line in err.splitlines() if "wrong invoke key" in line]
        # The first call's line, then at most one a second.
        self.assertLessEqual(len(lines), int(seconds) + 2, lines)
        counts = [int(m.group(1)) if (m := re.search(r" \((\d+) such calls since the last line\)$", line)) else 1
                  for line in lines]
        self.assertEqual(sum(counts), 150000, lines)
        self.assertTrue(all(line.startswith('bridge: dropped a call to "greet"') for line in lines), lines)

    def test_a_public_origin_page_reads_the_built_in_client_from_the_asset_origin(self):
        # Every file of the client's build output under its key, and a path
        # the table does not have, which gets the page.
        files = {}
        for folder, _, names in os.walk(ARGS.web_dist):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as file:
                    files["/" + os.path.relpath(path, ARGS.web_dist)] = file.read()
        types = {"html": "text/html", "js": "text/javascript", "css": "text/css"}
        expected = {key: (body, types[key.rsplit(".", 1)[1]]) for key, body in files.items()}
        expected["/login"] = (files["/index.html"], "text/html")

        page = f"""<script type=module>{PAGE_HELPERS}
const seen = [];
for (const key of {json.dumps(sorted(expected))}) {{
  try {{
    const response = await fetch("orvanta://localhost" + key);
    const bytes = new Uint8Array(await response.arrayBuffer());
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    seen.push({{ key, status: response.status, contentType: response.headers.get("Content-Type"),
                body: btoa(text) }});
  }} catch (error) {{
    seen.push({{ key, failed: String(error) }});
  }}
}}
await report({{ assets: seen }});
</script>"""
        server, shell = self.start(page)
        # The answers are readable across origins only because they name the
        # public origin as the one allowed to read them.
        seen = server.wait_for_report(lambda r: "assets" in r, timeout=120)["assets"]
        self.assertEqual([answer["key"] for answer in seen], sorted(expected))
        for answer in seen:
            with self.subTest(key=answer["key"]):
                self.assertNotIn("failed", answer)
                body, content_type = expected[answer["key"]]
                self.assertEqual((answer["status"], answer["contentType"]), (200, content_type))
                self.assertEqual(base64.b64decode(answer["body"]), body)
        self.close(shell)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--web-dist", required=True, help="the web client's build output")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
