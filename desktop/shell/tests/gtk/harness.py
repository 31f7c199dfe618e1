"""Shared pieces of the desktop tests: a throwaway test CA, HTTPS test servers
that record what they are asked for, and the real shell started inside its own
mount namespace where that CA is trusted. Nothing on the machine changes, and
the shell's TLS checks stay on."""

import atexit
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse


class TestCA:
    """A CA and one server certificate for localhost and 127.0.0.1, plus a CA
    bundle that is the system's with the test CA added."""

    def __init__(self, folder):
        self.folder = folder
        run = lambda *args: subprocess.run(args, cwd=folder, check=True, capture_output=True)
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Orvanta test CA")
        run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
        with open(os.path.join(folder, "server.ext"), "w") as ext:
            ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext")
        self.cert = os.path.join(folder, "server.crt")
        self.key = os.path.join(folder, "server.key")
        self.bundle = os.path.join(folder, "ca-bundle.crt")
        with open(self.bundle, "wb") as bundle:
            with open("/etc/ssl/certs/ca-certificates.crt", "rb") as system:
                bundle.write(system.read())
            with open(os.path.join(folder, "ca.crt"), "rb") as ca:
                bundle.write(b"\n" + ca.read())


class Request:
    def __init__(self, method, path, host, body=b"", headers=None):
        self.method, self.path, self.host, self.body = method, path, host, body
        self.headers = headers or {}
        self.at = time.monotonic()

    def __repr__(self):
        return f"{self.method} {self.host}{self.path}"


class TestServer:
    """An HTTPS server on 127.0.0.1 that answers from `pages` (path -> (status,
    headers, body), or a function of the request giving them) and records
    every request, and every connection that did
    not speak TLS."""

    def __init__(self, ca, pages=None, port=0):
        self.pages = pages or {}
        # Pages post what they saw to /report (see reports()).
        self.pages.setdefault("/report", (204, {}, b""))
        self.requests = []
        self.plaintext_connections = 0
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = Request(self.command, self.path, self.headers.get("Host"), body, dict(self.headers))
                with server.lock:
                    server.requests.append(request)
                path = urllib.parse.urlsplit(self.path).path
                page = server.pages.get(path, (404, {}, b"not here"))
                status, headers, content = page(request) if callable(page) else page
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(content)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(content)

            do_GET = do_POST = do_DELETE = answer

        class Server(http.server.ThreadingHTTPServer):
            def get_request(self):
                sock, address = self.socket.accept()
                try:
                    return context.wrap_socket(sock, server_side=True), address
                except (ssl.SSLError, OSError):
                    with server.lock:
                        server.plaintext_connections += 1
                    sock.close()
                    raise

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ca.cert, ca.key)
        self.httpd = Server(("127.0.0.1", port), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def paths(self):
        with self.lock:
            return [r.path for r in self.requests]

    def wait_for(self, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                found = [r for r in self.requests if predicate(r)]
            if found:
                return found[0]
            time.sleep(0.05)
        raise AssertionError(f"no such request within {timeout}s; got {self.requests}")

    def reports(self):
        """The JSON bodies that pages posted to /report, in order."""
        with self.lock:
            return [json.loads(r.body) for r in self.requests if r.method == "POST" and r.path == "/report"]

    def wait_for_report(self, predicate, timeout=60):
        """The first report that satisfies `predicate`, once it has come."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [report for report in self.reports() if predicate(report)]
            if found:
                return found[0]
            time.sleep(0.05)
        raise AssertionError(f"no such report within {timeout}s; got {self.reports()}")

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def html(text):
    return (200, {"Content-Type": "text/html; charset=utf-8"}, text.encode())


# The session's runtime folder, where the accessibility bus that the first
# shell of a test starts keeps its socket for the shells after it. Without
# one, that socket would go to the first shell's profile and vanish with it,
# and the web process sandbox of the next shell could not bind it.
RUNTIME_DIR = tempfile.mkdtemp(prefix="orvanta-desktop-runtime-")
atexit.register(shutil.rmtree, RUNTIME_DIR, ignore_errors=True)


class Shell:
    """The real orvanta-desktop, with the test CA trusted through a CA bundle
    bind-mounted over the system's inside a private mount namespace, and its
    profile in a throwaway folder (on a small disk of its own, if asked)."""

    def __init__(self, executable, ca, public_url, profile, args=(), extra_env=None, no_new_namespaces=False,
                 small_disk=None):
        env = {k: v for k, v in os.environ.items() if k != "ORVANTA_PUBLIC_URL"}
        env.setdefault("XDG_RUNTIME_DIR", RUNTIME_DIR)
        env.update(XDG_DATA_HOME=os.path.join(profile, "data"), XDG_CACHE_HOME=os.path.join(profile, "cache"),
                   XDG_CONFIG_HOME=os.path.join(profile, "config"), HOME=profile)
        env.update(extra_env or {})
        if public_url is not None:
            env["ORVANTA_PUBLIC_URL"] = public_url
        unshare = ["unshare", "--mount"] + ([] if os.geteuid() == 0 and not no_new_namespaces else ["--map-root-user"])
        script = 'mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && shift && exec "$@"'
        if small_disk:  # a folder the shell sees as a nearly full disk of its own (2 MiB)
            script = f'mount -t tmpfs -o size=2m tmpfs "{small_disk}" && ' + script
        if no_new_namespaces:
            # A system that gives this user no namespaces, as some containers
            # are: the limit holds inside the shell's own user namespace.
            script = script.replace("&& shift", "&& echo 0 > /proc/sys/user/max_mnt_namespaces && shift")
        self.process = subprocess.Popen(unshare + ["sh", "-c", script, "sh", ca.bundle, executable, *args],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait(self, timeout=30):
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def wait_until(condition, what, timeout=30):
    """Polls until condition() is true; fails naming `what` otherwise."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(f"{what} did not happen within {timeout}s")


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def x(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def read(path):
    with open(path) as file:
        return file.read()


def close_window(tool, window):
    """Closes the X window as a user does, through the close-window tool."""
    subprocess.run([tool, window], check=True)


def find_window(pid, timeout=30):
    """The X window of a process: the one with a title, mapped."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError("no window appeared")


def shell_pid(shell):
    """unshare execs sh, which execs the shell: the pid stays the same."""
    return shell.process.pid


def web_processes(shell_pid):
    """The shell's WebKit web processes: below it, not always its children
    (the sandbox starts each through bubblewrap)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() != "WebKitWebProces":
                    continue
            pid = int(entry)
            while pid > 1 and pid != shell_pid:
                with open(f"/proc/{pid}/stat") as stat:
                    pid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        if pid == shell_pid:
            found.append(int(entry))
    return found


class Profile:
    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="orvanta-desktop-test-")
        return self.folder

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)


class WithTestCA(unittest.TestCase):
    """Test cases that share one throwaway test CA."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.ca = TestCA(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()
