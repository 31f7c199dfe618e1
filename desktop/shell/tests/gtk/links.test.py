"""Links out, in the real orvanta-desktop under Xvfb: a link the user clicks
that leaves the public origin goes to the system's default handler of its
scheme (a recording stand-in, found through a desktop entry as any browser
is); the window stays on its page. What a script, a redirect or a frame
asks for, and what is not a web or mail address, goes nowhere."""

import argparse
import os
import stat
import sys
import time
import unittest

from harness import Profile, Shell, TestServer, WithTestCA, find_window, html, wait_until, x

ARGS = None

# Every element sits at a known place of the 800 x 600 page.
PAGE = """<style>
  body { margin: 0 } .at { position: absolute; display: block; width: 180px; height: 40px; }
  iframe { position: absolute; left: 400px; top: 300px; width: 300px; height: 200px; border: 0 }
</style>
<a class=at id=out style="left:0;top:0" href="https://docs.example/guide?x=1#top">out</a>
<a class=at id=blank style="left:200px;top:0" target=_blank href="HTTPS://Docs.Example/new page">blank</a>
<button class=at id=popup style="left:400px;top:0"
        onclick="window.open('mailto:help@example.com?subject=Hi')">popup</button>
<a class=at id=file style="left:0;top:100px" href="file:///etc/hostname">file</a>
<a class=at id=redirect style="left:200px;top:100px" href="/redirect-out">redirect</a>
<a class=at id=twice style="left:400px;top:100px" href="https://docs.example/link"
   onclick="window.open('https://docs.example/opened')">twice</a>
<a class=at id=custom style="left:0;top:200px" href="orvanta-test:hello">custom</a>
<iframe src="/frame"></iframe>
<script>
  let clicks = 0;
  // A beacon outlives the navigation a click starts.
  const report = (what) => navigator.sendBeacon("/report", JSON.stringify({what, clicks}));
  addEventListener("click", (event) => { clicks++; report(event.target.id); }, true);
  addEventListener("load", () => {
    // Neither is the user's: a script on its own, at load.
    location.href = "https://docs.example/by-script";
    window.open("https://docs.example/script-window");
    setTimeout(() => report("loaded"), 500);
  });
</script>"""

# The frame's links leave nothing either: one for the whole window, one for
# a new one, and one for the frame itself.
FRAME = """<style>body { margin: 0 } a { position: absolute; display: block; width: 140px; height: 40px }</style>
<a id=top style="left:0;top:0" target=_top href="https://docs.example/from-frame-top">top</a>
<a id=new style="left:150px;top:0" target=_blank href="https://docs.example/from-frame-new">new</a>
<a id=self style="left:0;top:100px" href="https://docs.example/from-frame-self">self</a>
<script>
  addEventListener("click", (event) => navigator.sendBeacon("/report",
      JSON.stringify({what: "frame " + event.target.id})), true);
</script>"""

RECORDER = """#!/bin/sh
printf '%s\\n' "$1" >> "$(dirname "$0")/handed-over"
"""


def default_handler(profile):
    """A program that records each address it is given, made the default
    handler of https, http and mailto for the profile's user."""
    tool = os.path.join(profile, "record-link")
    with open(tool, "w") as file:
        file.write(RECORDER)
    os.chmod(tool, stat.S_IRWXU)
    applications = os.path.join(profile, "data", "applications")
    os.makedirs(applications)
    schemes = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto"]
    with open(os.path.join(applications, "record-link.desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Record link\nNoDisplay=true\n"
                   f"Exec={tool} %u\nMimeType={';'.join(schemes)};\n")
    os.makedirs(os.path.join(profile, "config"))
    with open(os.path.join(profile, "config", "mimeapps.list"), "w") as file:
        file.write("[Default Applications]\n" + "".join(f"{s}=record-link.desktop\n" for s in schemes))
    return os.path.join(profile, "handed-over")


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as file:
        return file.read().splitlines()


class LinksOut(WithTestCA):
    def test_only_the_users_outside_links_go_to_the_default_handler(self):
        server = TestServer(self.ca, {
            "/": html(PAGE),
            "/frame": html(FRAME),
            "/redirect-out": (302, {"Location": "https://docs.example/redirected"}, b""),
        })
        self.addCleanup(server.close)
        with Profile() as profile:
            handed = default_handler(profile)
            shell = Shell(ARGS.shell, self.ca, f"https://localhost:{server.port}", profile)
            self.addCleanup(shell.kill)
            server.wait_for_report(lambda r: r["what"] == "loaded")
            window = find_window(shell.process.pid)

            def click(x_at, y_at, what):
                x("xdotool", "mousemove", "--window", window, str(x_at), str(y_at), "click", "1")
                server.wait_for_report(lambda r: r["what"] == what)

            def handed_over(expected):
                wait_until(lambda: lines(handed) == expected, f"{expected} handed over")
                # A gesture's hand-over is its only one for a second: the next
                # click must be a gesture of its own.
                time.sleep(1.5)

            # Nothing of these, and the page's own link out comes after them.
            click(90, 120, "file")
            click(90, 220, "custom")
            click(290, 120, "redirect")
            server.wait_for(lambda r: r.path == "/redirect-out")
            for x_at, y_at, what in ((470, 320, "frame top"), (620, 320, "frame new"), (470, 420, "frame self")):
                click(x_at, y_at, what)
            click(90, 20, "out")
            handed_over(["https://docs.example/guide?x=1#top"])

            click(290, 20, "blank")
            handed_over(["https://docs.example/guide?x=1#top", "https://docs.example/new%20page"])
            click(490, 20, "popup")
            handed_over(["https://docs.example/guide?x=1#top", "https://docs.example/new%20page",
                         "mailto:help@example.com?subject=Hi"])
            # A click that both follows a link and opens a window: one goes.
            click(490, 120, "twice")
            wait_until(lambda: len(lines(handed)) == 4, "the link that went")
            time.sleep(1.5)
            self.assertIn(lines(handed)[3], ("https://docs.example/link", "https://docs.example/opened"))
            self.assertEqual(len(lines(handed)), 4)

            # The page never left: its count of clicks went on.
            self.assertEqual([r["clicks"] for r in server.reports() if "clicks" in r][-1], 7)
            self.assertEqual([p for p in server.paths() if p != "/report"], ["/", "/frame", "/redirect-out"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
