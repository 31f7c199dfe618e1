"""Start-up of orvanta-desktop against the floor of its engine (a minimal GTK +
WebKitGTK program opening the same URL): time from process start to the first
request at the public origin and to the page's load event, and memory, measured
pair by pair in one run. Prints medians and ratios (shell / floor).

usage: startup.py --shell PATH --floor PATH [--pairs N]   (run under xvfb-run)"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "desktop", "shell", "tests", "desktop"))
from harness import Profile, Shell, TestCA, TestServer, html  # noqa: E402

PAGE = html("<title>Company</title><p>company page</p>"
            "<script>addEventListener('load', () => fetch('/loaded'))</script>")


def memory_kib(pid):
    """Peak resident memory of the process, and the resident memory of it and
    its children (the engine's web and network processes) at this moment."""
    def status(p, field):
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    tree, pending = [], [pid]
    while pending:
        p = pending.pop()
        tree.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                pending += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return status(pid, "VmHWM"), sum(status(p, "VmRSS") for p in tree)


def measure(command, ca, server):
    server.requests.clear()
    with Profile() as profile:
        start = time.monotonic()
        shell = Shell(command[0], ca, f"https://localhost:{server.port}", profile, args=command[1:])
        try:
            first = server.wait_for(lambda r: r.path == "/", timeout=60)
            first_at = first.at - start
            loaded = server.wait_for(lambda r: r.path == "/loaded", timeout=60)
            loaded_at = loaded.at - start
            peak, tree = memory_kib(shell.process.pid)
        finally:
            shell.kill()
    return first_at, loaded_at, peak, tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--pairs", type=int, default=8)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        ca = TestCA(folder)
        server = TestServer(ca, {"/": PAGE, "/loaded": (204, {}, b"")})
        runs = {"shell": [], "floor": []}
        for i in range(args.pairs):
            # Alternate who goes first so neither always gets the warmer caches.
            order = [("shell", [args.shell]), ("floor", [args.floor, f"https://localhost:{server.port}/"])]
            for name, command in order if i % 2 == 0 else reversed(order):
                runs[name].append(measure(command, ca, server))
        server.close()

    def median(name, k):
        return statistics.median(r[k] for r in runs[name])

    print(f"start-up over {args.pairs} pairs (medians)")
    print(f"{'':24}{'shell':>12}{'floor':>12}{'ratio':>8}")
    for k, label, unit, scale in [(0, "first request", "ms", 1000), (1, "load event", "ms", 1000),
                                  (2, "peak RSS, UI process", "MiB", 1 / 1024),
                                  (3, "RSS, process tree", "MiB", 1 / 1024)]:
        s, f = median("shell", k), median("floor", k)
        print(f"{label:24}{s * scale:>9.1f} {unit:3}{f * scale:>9.1f} {unit:3}{s / f:>7.2f}")


if __name__ == "__main__":
    main()
