"""The whole system as an administrator meets it: the real orvanta-desktop on
the real orvanta-server, a fresh installation, driven with the keyboard and
the mouse, and started again while signed in. Each view is recognised from
what the window shows (its accessibility tree), each change of state is
checked in the server's database, and a screenshot of every step is kept."""

import argparse
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

from accessibility import FormChanges, Page, find, outline, texts
from harness import Profile, Shell, TestCA, find_window, x

ARGS = None
COMPANY = "ООО Ромашка"
USERNAME = "anna"
PASSWORD = "Сосна-2024 и ель"
WRONG_PASSWORD = "sosna-2023"
REFUSED = "Неверное имя пользователя или пароль."


class PlatformServer:
    """orvanta-server on a free port of 127.0.0.1 with the test CA's
    certificate and its own data folder."""

    def __init__(self, executable, ca, data):
        self.database = os.path.join(data, "orvanta.sqlite3")
        self.process = subprocess.Popen([executable, "--port", "0", "--data", data, "--cert", ca.cert,
                                         "--key", ca.key], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"orvanta-server: listening on https://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.stop()
            raise AssertionError(f"the server did not start: {line!r}")
        self.port = int(match.group(1))

    def rows(self, query):
        with sqlite3.connect(f"file:{self.database}?mode=ro", uri=True) as db:
            return db.execute(query).fetchall()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.process.stdout.close()


def give_keys(text):
    """Binds every character of `text` that the keyboard map lacks to a spare
    key of its own. Without that, xdotool binds a spare key anew for each such
    character as it types, and a toolkit that reads the changed map late now
    and then drops a letter. Needs an X client connected all along: Xvfb
    resets the map when its last client leaves."""
    spare = [line.split()[1] for line in x("xmodmap", "-pke").splitlines() if len(line.split()) == 3]
    missing = sorted({c for c in text if ord(c) > 127})
    # One spare key stays free for xdotool's own use.
    if len(missing) >= len(spare):
        raise AssertionError(f"{len(spare)} spare keys for {len(missing)} characters")
    bindings = [f"keycode {code} = U{ord(c):04X} U{ord(c):04X}" for code, c in zip(spare[1:], missing)]
    x("xmodmap", *[arg for binding in bindings for arg in ("-e", binding)])


class Window:
    """The shell's window as a user reaches it: keyboard focus, keys, clicks,
    and a look at it."""

    def __init__(self, window_id):
        self.id = window_id
        self.last_screenshot = None

    def focus(self):
        x("xdotool", "windowfocus", "--sync", self.id)

    def type(self, text):
        x("xdotool", "type", "--delay", "40", text)

    def key(self, name):
        x("xdotool", "key", name)

    def click(self, node):
        left, top = node.centre()
        x("xdotool", "mousemove", "--sync", str(left), str(top), "click", "1")

    def capture(self):
        # -screen reads the pixels from the screen, where the web view's
        # drawing is; the window's own buffer stays blank.
        return subprocess.run(["import", "-screen", "-window", self.id, "png:-"], check=True,
                              capture_output=True).stdout

    def screenshot(self, path, timeout=10):
        """Saves the window once two captures in a row agree and differ from
        the previous screenshot: the page of this step, drawn and settled (the
        accessibility tree can be a frame ahead of the pixels)."""
        deadline = time.monotonic() + timeout
        last = self.capture()
        while time.monotonic() < deadline:
            time.sleep(0.15)
            current = self.capture()
            if current == last and current != self.last_screenshot:
                break
            last = current
        self.last_screenshot = last
        with open(path, "wb") as file:
            file.write(last)


def eyebrow(text):
    """A view's eyebrow line as it is rendered (and read): in capitals."""
    return text.upper()


def setup_view(nodes):
    if not find(nodes, "heading", "Первоначальная настройка Orvanta"):
        return None
    inputs = find(nodes, "entry", label="Компания") + find(nodes, "entry", label="Имя администратора") + \
        find(nodes, "password text", label="Пароль администратора")
    # Showing ones only: the window's hidden download bar keeps its buttons in the tree.
    buttons = [b for b in find(nodes, "push button") if b.has("enabled") and b.has("showing")]
    return (*inputs, buttons[0]) if len(inputs) == 3 and len(buttons) == 1 else None


def login_view(nodes):
    shown = eyebrow("Вход администратора") in texts(nodes) and find(nodes, "heading", "Orvanta")
    ready = [b for b in find(nodes, "push button", "Войти") if b.has("enabled") and b.has("showing")]
    return nodes if shown and ready else None


# The login view as it comes, with empty inputs (an input without a value
# reads as its label) and no message.
EMPTY_LOGIN_VIEW = [
    "landmark", "paragraph: " + eyebrow("Вход администратора"), "heading: Orvanta", "form",
    "label", "section: Имя пользователя", "entry: Имя пользователя",
    "label", "section: Пароль", "password text: Пароль", "push button: Войти"]


def company_view(nodes):
    if eyebrow("Панель управления") not in texts(nodes) or not find(nodes, "heading", "Сохранённые настройки"):
        return None
    return nodes


def invalid_fields(nodes):
    """The labels of the inputs that assistive technology is told are invalid."""
    return [n.label for n in nodes if n.role in ("entry", "password text") and n.has("invalid")]


def refused(nodes):
    """The login view after a refused sign-in: the alert, both inputs invalid."""
    return REFUSED in texts(nodes) and invalid_fields(nodes) == ["Имя пользователя", "Пароль"]


def focused(nodes, role, title):
    """Whether the input labelled `title`, or the button named so, has the focus."""
    return any(n.has("focused") and title in (n.label, n.name) for n in find(nodes, role))


class SystemDesktop(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        ca = TestCA(tmp.name)
        data = os.path.join(tmp.name, "data")
        os.mkdir(data)
        self.server = PlatformServer(ARGS.server, ca, data)
        self.addCleanup(self.server.stop)
        self.ca = ca
        self.profile = self.enterContext(Profile())
        self.start_shell()
        give_keys(COMPANY + USERNAME + PASSWORD)
        os.makedirs(ARGS.screenshots, exist_ok=True)

    def start_shell(self):
        self.shell = Shell(ARGS.shell, self.ca, f"https://localhost:{self.server.port}", self.profile)
        self.addCleanup(self.shell.kill)
        self.window = Window(find_window(self.shell.process.pid, timeout=60))
        self.page = Page(self.shell.process.pid)

    def close_shell(self):
        subprocess.run([ARGS.close_window, self.window.id], check=True)
        status, _, _ = self.shell.wait()
        self.assertEqual(status, 0)

    def screenshot(self, name):
        self.window.screenshot(os.path.join(ARGS.screenshots, name))

    def tab_to(self, role, title):
        """One Tab, and the element that a user expects next has the focus."""
        self.window.key("Tab")
        self.page.wait_for(lambda nodes: focused(nodes, role, title), f"the focus on {role} {title!r}")

    def type_into(self, role, label, text):
        """Types into the focused input; the page has the text once the input
        shows it (a password input shows one dot per character)."""
        self.window.type(text)
        shown = text if role == "entry" else "•" * len(text)
        self.page.wait_for(lambda nodes: find(nodes, role, text=shown, label=label), f"{shown!r} in {label!r}")

    def test_a_fresh_installation_is_set_up_signed_into_and_signed_out_of(self):
        # A fresh installation opens on the setup form; its button waits for
        # the installation's status.
        company_input, *fields, _ = self.page.wait_for(setup_view, "the setup view", timeout=60)
        # An empty required input is not announced as invalid before anything is typed.
        self.assertEqual(invalid_fields([company_input, *fields]), [])
        self.window.focus()
        self.window.click(company_input)
        self.page.wait_for(lambda nodes: focused(nodes, "entry", "Компания"), "the focus on the company input")
        self.type_into("entry", "Компания", COMPANY)
        self.tab_to("entry", "Имя администратора")
        self.type_into("entry", "Имя администратора", USERNAME)
        self.tab_to("password text", "Пароль администратора")
        self.type_into("password text", "Пароль администратора", PASSWORD)
        self.screenshot("1-setup.png")
        self.window.key("Return")

        # The setup stores the company and the administrator and opens no
        # session: the login form comes next, empty.
        nodes = self.page.wait_for(login_view, "the login view after setup")
        self.assertEqual(outline(nodes), EMPTY_LOGIN_VIEW)
        self.assertEqual(invalid_fields(nodes), [])
        self.assertEqual(self.server.rows("SELECT name, settings FROM companies"), [(COMPANY, "{}")])
        administrators = self.server.rows("SELECT username, password_hash FROM administrators")
        self.assertEqual(len(administrators), 1)
        self.assertEqual(administrators[0][0], USERNAME)
        self.assertTrue(administrators[0][1].startswith("$argon2id$"), administrators[0][1])
        self.assertNotIn(PASSWORD, administrators[0][1])
        self.assertEqual(self.server.rows("SELECT * FROM sessions"), [])

        # Each view puts the focus in its first field.
        self.page.wait_for(lambda nodes: focused(nodes, "entry", "Имя пользователя"), "the focus on the user name input")
        self.type_into("entry", "Имя пользователя", USERNAME)
        self.tab_to("password text", "Пароль")

        # A wrong password, twice: each refusal marks both inputs and puts
        # the alert into the form anew, so the second one is announced too;
        # the alert is gone while the second request runs.
        self.type_into("password text", "Пароль", WRONG_PASSWORD)
        changes = FormChanges()
        self.addCleanup(changes.close)
        self.window.key("Return")
        self.page.wait_for(refused, "the refusal")
        self.page.wait_for(lambda nodes: focused(nodes, "entry", "Имя пользователя"), "the focus back on the user name")
        self.window.key("Return")
        self.page.wait_for(lambda nodes: len(changes.seen()) >= 3, "the second refusal's alert")
        self.assertEqual(changes.seen(), ["add notification", "remove", "add notification"])
        self.page.wait_for(refused, "the second refusal")

        self.tab_to("password text", "Пароль")
        self.window.key("ctrl+a")
        self.type_into("password text", "Пароль", PASSWORD)
        self.screenshot("2-login.png")
        self.window.key("Return")

        # Signed in: the company view with the administrator, the company
        # name and its settings, and one session on the server.
        nodes = self.page.wait_for(company_view, "the company view")
        self.assertEqual(outline(nodes), [
            "landmark", "header", "paragraph: " + eyebrow("Панель управления"), "heading: Orvanta",
            "push button: Выйти", f"paragraph: Администратор: {USERNAME}", "landmark: Компания",
            "heading: Компания", f"paragraph: {COMPANY}", "heading: Сохранённые настройки", "landmark: {}"])
        # The settings block is a region that keys can scroll, named by its heading.
        self.assertEqual(len(find(nodes, "landmark", name="Сохранённые настройки", text="{}")), 1)
        sessions = self.server.rows("SELECT id_hash, administrator_id FROM sessions")
        self.assertEqual(len(sessions), 1)
        self.screenshot("3-company.png")

        # The session outlives the window: started again on the same profile,
        # the shell lands in the company view without signing in.
        self.close_shell()
        self.start_shell()
        nodes = self.page.wait_for(company_view, "the company view after a restart", timeout=60)
        self.assertIn(f"paragraph: Администратор: {USERNAME}", outline(nodes))
        self.assertEqual(self.server.rows("SELECT id_hash FROM sessions"), [(sessions[0][0],)])
        self.window.focus()

        # Sign-out with the keyboard: the view, which has no field, puts the
        # focus on its heading; the "Выйти" button is the next stop, and its
        # session ends on the server.
        self.page.wait_for(lambda nodes: focused(nodes, "heading", "Orvanta"), "the focus on the heading")
        self.tab_to("push button", "Выйти")
        self.window.key("Return")
        nodes = self.page.wait_for(login_view, "the login view after sign-out")
        self.assertEqual(outline(nodes), EMPTY_LOGIN_VIEW)
        self.assertEqual(invalid_fields(nodes), [])
        self.assertNotIn(sessions[0][0], [row[0] for row in self.server.rows("SELECT id_hash FROM sessions")])
        self.assertEqual(self.server.rows("SELECT COUNT(*) FROM sessions"), [(0,)])
        self.assertEqual(self.server.rows("SELECT COUNT(*) FROM companies"), [(1,)])
        self.assertEqual(self.server.rows("SELECT COUNT(*) FROM administrators"), [(1,)])
        self.screenshot("4-signed-out.png")
        self.close_shell()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--screenshots", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
