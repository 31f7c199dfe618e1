"""The stand-in WebView2 runtime (a test DLL that logs every call it gets and
plays the events a test appends to its script), staged for runs of the real
executable under Wine."""
import json
import os
import shutil
import subprocess
import time

EMBEDDED_BROWSER = os.path.join("EBWebView", "x64", "EmbeddedBrowserWebView.dll")
# Where the runtime's updater records an installed runtime, as Microsoft's
# loader reads it: value EBWebView, the runtime's version folder.
INSTALLED_RUNTIME = r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def windows_path(path):
    """Wine shows the Linux file system as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class StandIn:
    def __init__(self, dll, folder):
        self.dll = dll
        self.folder = folder
        self.log = os.path.join(folder, "standin.log")
        self.script = os.path.join(folder, "standin.script")

    def runtime_folder(self, folder):
        """A runtime's version folder holding the stand-in as its embedded browser."""
        os.makedirs(os.path.join(folder, os.path.dirname(EMBEDDED_BROWSER)), exist_ok=True)
        shutil.copy(self.dll, os.path.join(folder, EMBEDDED_BROWSER))
        return folder

    def environment(self, events=(), **variables):
        """The process environment of a run that plays `events` (and what
        play() adds later); a fresh log."""
        with open(self.script, "w") as script:
            script.write("".join(event + "\n" for event in events))
        if os.path.exists(self.log):
            os.remove(self.log)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WEBVIEW2_") and k != "ORVANTA_PUBLIC_URL"}
        env.update(WEBVIEW2_STANDIN_LOG=windows_path(self.log), WEBVIEW2_STANDIN_SCRIPT=windows_path(self.script))
        env.update(variables)
        return env

    def play(self, *events):
        with open(self.script, "a") as script:
            script.write("".join(event + "\n" for event in events))

    def wait_for(self, found, timeout=120):
        """The first record for which `found` holds, once it is logged."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for record in self.records():
                if found(record):
                    return record
            time.sleep(0.1)
        raise AssertionError("the stand-in never logged what was awaited")

    def records(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            # A line still being written is left for the next read.
            return [json.loads(line) for line in log if line.endswith("\n")]


def register_runtime(wine_run, prefix, folder):
    """Records `folder` as the installed runtime in the Wine prefix; returns
    what takes the record away again."""
    def reg(*args):
        subprocess.run([wine_run, prefix, "reg", *args], check=True, capture_output=True)
    reg("add", INSTALLED_RUNTIME, "/v", "EBWebView", "/d", windows_path(folder), "/f")
    return lambda: reg("delete", INSTALLED_RUNTIME, "/f")


def windows_named(name):
    """The visible X windows whose title is `name` (Wine publishes each
    top-level Win32 window as one)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                           capture_output=True, text=True)
    return found.stdout.split()


def wait_for_window(name, process, timeout=60):
    """The first window named `name`; fails at once if `process` ends first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if found := windows_named(name):
            return found[0]
        if process.poll() is not None:
            raise AssertionError(f"the shell ended with {process.returncode} before a window appeared: "
                                 + process.stderr.read().decode(errors="replace"))
        time.sleep(0.2)
    raise AssertionError(f"no window named {name!r} appeared")


def own_display(prefix):
    """The window tests have a Wine prefix of their own and take turns on it.
    Wine's desktop lives on the display of the program that started it; each
    test ends the prefix's server first, so that the desktop comes up on this
    test's display, not on one an earlier test took away with it."""
    env = dict(os.environ, WINEPREFIX=prefix)
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True)


def calls(records, name):
    return [r for r in records if r.get("call") == name]


def events(records, name):
    return [r for r in records if r.get("event") == name]


def run(wine_run, prefix, exe, env, timeout=180):
    """Runs the executable to its end: its status and standard error."""
    done = subprocess.run([wine_run, prefix, exe], env=env, capture_output=True, timeout=timeout)
    return done.returncode, done.stderr.decode(errors="replace").replace("\r\n", "\n")
