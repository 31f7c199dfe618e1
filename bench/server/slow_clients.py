#!/usr/bin/env python3
"""Holds COUNT slow clients on an orvanta-server: each opens a TLS connection
from one of 50 loopback addresses (127.0.0.10-59), sends a request line and
then one header line every 3 seconds, never the blank line. A client the
server closes (it answers an overdue head with 408) or does not take
connects again. Prints "ready" and how many got in after the first round
of connecting, then runs until killed.

    slow_clients.py PORT CA_CERT [COUNT]
"""
import concurrent.futures
import select
import socket
import ssl
import sys
import time

port, ca_cert = int(sys.argv[1]), sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
context = ssl.create_default_context(cafile=ca_cert)


def connect(i):
    """A new slow client, or None when the server did not take it."""
    try:
        raw = socket.create_connection(("127.0.0.1", port), timeout=5,
                                       source_address=(f"127.0.0.{10 + i % 50}", 0))
        client = context.wrap_socket(raw, server_hostname="127.0.0.1")
        client.sendall(b"GET /api/v1/setup/status HTTP/1.1\r\n")
        return client
    except OSError:
        return None


def answered(client):
    """Whether the server has answered or closed; readable alone may only
    mean TLS session tickets."""
    if not select.select([client], [], [], 0)[0]:
        return False
    client.settimeout(0)
    try:
        client.recv(1)
        return True
    except ssl.SSLWantReadError:
        return False
    except OSError:
        return True
    finally:
        client.settimeout(5)


with concurrent.futures.ThreadPoolExecutor(max_workers=count) as pool:
    clients = list(pool.map(connect, range(count)))
print("ready", sum(c is not None for c in clients), flush=True)
line = 0
while True:
    time.sleep(3)
    line += 1
    for i, client in enumerate(clients):
        try:
            if client is None or answered(client):
                raise OSError("closed by the server")
            client.sendall(f"X-Slow-{line}: {line}\r\n".encode())
        except OSError:
            if client is not None:
                client.close()
            clients[i] = connect(i)
