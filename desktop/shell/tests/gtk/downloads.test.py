"""Downloads in the real orvanta-desktop under Xvfb: files land in the user's
download folder under safe names and never replace a file there; a page's
first download goes ahead, each further one waits for the user's yes in the
window's download bar (read and pressed through the accessibility tree), and
one still waiting when the page changes never reaches the disk. A download
that cannot be saved says why in the bar and leaves no file."""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

from accessibility import Page, buttons, texts
from harness import Profile, Shell, TestCA, TestServer, find_window, html, read, wait_until, x

ARGS = None

# The page does what the test asks at /action/<page><n>: "download <path>"
# follows a link to it, "go <path>" opens another page. (Following a link
# cancels the page's own requests under way, until the answer turns out to
# be a download: a cancelled request is asked again.)
PAGE = """<p>downloads</p><script type=module>
for (let n = 1; ; ) {
  const answer = await fetch("/action/%s" + n, { cache: "no-store" }).catch(() => null);
  if (answer?.status !== 200) { await new Promise((done) => setTimeout(done, 100)); continue; }
  const [kind, target] = (await answer.text()).split(" ");
  if (kind === "go") { location.href = target; break; }
  const link = document.createElement("a");
  link.href = target;
  document.body.append(link);
  link.click();
  n++;
}
</script>"""


def attachment(name, body):
    return (200, {"Content-Type": "application/octet-stream",
                  "Content-Disposition": f'attachment; filename="{name}"'}, body.encode())


def files_under(folder):
    """Every file below `folder`, as paths relative to it."""
    return {os.path.relpath(os.path.join(top, name), folder)
            for top, _, names in os.walk(folder) for name in names}


class Downloads(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        ca = TestCA(tmp.name)
        self.server = TestServer(ca, {
            "/": html(PAGE % "a"), "/second": html(PAGE % "b"),
            "/file/first": attachment("notes.txt", "first download"),
            "/file/second": attachment("notes.txt", "second download"),
            "/file/third": attachment("third.txt", "third download"),
            "/file/hidden": attachment("../../.profile", "hidden download"),
            "/file/refused": attachment("refused.txt", "refused download"),
        })
        self.addCleanup(self.server.close)
        self.ca = ca
        self.home = self.enterContext(Profile())
        self.folder = os.path.join(self.home, "Downloads")

    def start(self, small_disk=None):
        self.shell = Shell(ARGS.shell, self.ca, f"https://localhost:{self.server.port}", self.home,
                           small_disk=small_disk)
        self.addCleanup(self.shell.kill)
        self.page = Page(self.shell.process.pid)
        find_window(self.shell.process.pid)

    def act(self, step, action):
        """Gives the page its next action and waits until it has fetched it."""
        given = time.monotonic()
        self.server.pages[f"/action/{step}"] = html(action)
        self.server.wait_for(lambda r: r.path == f"/action/{step}" and r.at > given, timeout=60)

    def bar_asks(self, nodes):
        return buttons(nodes, "Разрешить")

    def press(self, name):
        button = self.page.wait_for(lambda nodes: buttons(nodes, name), f"the {name!r} button")[0]
        left, top = button.centre()
        x("xdotool", "mousemove", "--sync", str(left), str(top), "click", "1")

    def wait_for_file(self, name, content):
        path = os.path.join(self.folder, name)
        wait_until(lambda: os.path.isfile(path) and read(path) == content, f"{name!r} holding {content!r}")

    def close(self):
        subprocess.run([ARGS.close_window, find_window(self.shell.process.pid)], check=True)
        self.assertEqual(self.shell.wait()[0], 0)

    def test_downloads_land_in_the_download_folder_and_ask_after_the_first(self):
        # The user's own file, with the name the server will suggest.
        os.mkdir(self.folder)
        with open(os.path.join(self.folder, "notes.txt"), "w") as notes:
            notes.write("the user's own notes")
        self.start()
        self.server.wait_for(lambda r: r.path == "/action/a1")
        home_before = set(os.listdir(self.home))

        # The page's first download goes ahead, beside the user's file of the
        # same name, and the bar says where it went.
        self.act("a1", "download /file/first")
        self.wait_for_file("notes (1).txt", "first download")
        self.page.wait_for(lambda nodes: f"Файл «notes (1).txt» сохранён в папке «{self.folder}»." in texts(nodes)
                           and buttons(nodes, "Открыть папку"), "the saved notice")

        # The second waits for a yes; nothing is written before it.
        self.act("a2", "download /file/second")
        self.page.wait_for(self.bar_asks, "the question")
        self.server.wait_for(lambda r: r.path == "/file/second")
        time.sleep(1)
        self.assertNotIn("notes (2).txt", os.listdir(self.folder))
        self.press("Разрешить")
        self.wait_for_file("notes (2).txt", "second download")

        # The third is never answered; the page changes and it is cancelled.
        self.act("a3", "download /file/third")
        self.page.wait_for(self.bar_asks, "the question for the third download")
        self.server.wait_for(lambda r: r.path == "/file/third")
        self.act("a4", "go /second")
        self.server.wait_for(lambda r: r.path == "/action/b1")

        # The new page's first download is free again; its name is made safe.
        self.act("b1", "download /file/hidden")
        wait_until(lambda: "hidden download" in [read(os.path.join(self.folder, f)) for f in os.listdir(self.folder)],
                   "the hidden-named download")
        # A no cancels the download.
        self.act("b2", "download /file/refused")
        self.page.wait_for(self.bar_asks, "the question for the refused download")
        self.press("Запретить")
        self.page.wait_for(lambda nodes: not self.bar_asks(nodes), "the question to go")
        time.sleep(1)

        saved = {name: read(os.path.join(self.folder, name)) for name in os.listdir(self.folder)}
        hidden = [name for name, content in saved.items() if content == "hidden download"]
        self.assertEqual(len(hidden), 1, saved)
        self.assertFalse(hidden[0].startswith("."), hidden)
        self.assertEqual(saved, {"notes.txt": "the user's own notes", "notes (1).txt": "first download",
                                 "notes (2).txt": "second download", hidden[0]: "hidden download"})
        # Nothing else anywhere in the home folder: no third or refused file,
        # no .profile, no partial file.
        self.assertEqual(set(os.listdir(self.home)), home_before)
        everywhere = files_under(self.home)
        self.assertFalse([f for f in everywhere if "third" in f or "refused" in f or ".profile" in f], everywhere)

        self.close()

    def test_nothing_planted_in_the_download_folder_is_written_through(self):
        victim = os.path.join(self.home, "victim.txt")
        with open(victim, "w") as file:
            file.write("the victim's text")
        os.mkdir(self.folder)
        # Where the engine would have written its partial file: a link to the
        # victim, and a user's own unrelated file.
        os.symlink(victim, os.path.join(self.folder, "sym.txt.wkdownload"))
        with open(os.path.join(self.folder, "notes.txt.wkdownload"), "w") as file:
            file.write("the user's own file")
        self.server.pages["/file/sym"] = attachment("sym.txt", "served bytes")
        self.server.pages["/file/notes"] = attachment("notes.txt", "served notes")
        self.start()
        self.server.wait_for(lambda r: r.path == "/action/a1")

        self.act("a1", "download /file/sym")
        self.wait_for_file("sym.txt", "served bytes")
        self.act("a2", "download /file/notes")
        self.press("Разрешить")
        self.wait_for_file("notes.txt", "served notes")
        self.page.wait_for(lambda nodes: f"Файл «notes.txt» сохранён в папке «{self.folder}»." in texts(nodes),
                           "the saved notice")

        self.assertEqual(read(victim), "the victim's text")
        self.assertEqual(os.readlink(os.path.join(self.folder, "sym.txt.wkdownload")), victim)
        self.assertEqual(read(os.path.join(self.folder, "notes.txt.wkdownload")), "the user's own file")
        for name in ("sym.txt", "notes.txt"):
            self.assertFalse(os.path.islink(os.path.join(self.folder, name)), name)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["notes.txt", "notes.txt.wkdownload", "sym.txt", "sym.txt.wkdownload"])
        # Nothing is left where the engine wrote them.
        self.assertFalse([f for f in files_under(self.home) if "/downloads/" in f], files_under(self.home))
        self.close()

    def test_a_disk_that_fills_up_on_the_way_says_so(self):
        self.server.pages["/file/big"] = attachment("big.bin", "y" * (6 << 20))
        # The whole home folder, profile and downloads, on a 2 MiB disk.
        self.start(small_disk=self.home)
        self.server.wait_for(lambda r: r.path == "/action/a1")
        self.act("a1", "download /file/big")
        self.page.wait_for(lambda nodes: {"Не удалось сохранить файл «big.bin».",
                                          "На диске не хватает места."} <= set(texts(nodes)),
                           "the disk-full notice")
        self.close()

    def test_a_download_that_cannot_be_saved_says_why_and_leaves_nothing(self):
        # A file of the user's stands where the download folder should be.
        with open(self.folder, "w") as blocking:
            blocking.write("not a folder")
        self.start()
        self.server.wait_for(lambda r: r.path == "/action/a1")
        home_before = set(os.listdir(self.home))

        self.act("a1", "download /file/first")
        self.page.wait_for(lambda nodes: {"Не удалось сохранить файл «notes.txt».",
                                          f"«{self.folder}» — это файл, а не папка."} <= set(texts(nodes)),
                           "the failure notice")
        self.assertEqual(read(self.folder), "not a folder")
        self.assertEqual(set(os.listdir(self.home)), home_before)
        everywhere = files_under(self.home)
        self.assertFalse([f for f in everywhere if "notes" in f], everywhere)
        self.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--close-window", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
