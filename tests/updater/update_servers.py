#!/usr/bin/python3
"""Servers for the updater's tests, on loopback only.

  update_servers.py ftp ROOT USER PASSWORD [--truncate-once NAME BYTES]
  update_servers.py http ROOT
  update_servers.py https ROOT CERTFILE KEYFILE
  update_servers.py silent

Each prints its port on the first line of standard output, then serves
until it is killed. "ftp" serves ROOT to one account (active and passive
mode); with --truncate-once, the first download of NAME ends after BYTES
bytes, as a broken connection would leave it. "http" serves ROOT, "https"
the same with the given certificate.
"silent" accepts connections and never answers.
"""
import functools
import http.server
import os
import socket
import sys
import time


def serve_ftp(root, user, password, truncate):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    class Truncated:
        def __init__(self, f, limit):
            self._f = f
            self._left = limit

        def read(self, size=-1):
            if self._left <= 0:
                return b""
            want = self._left if size is None or size < 0 else min(size, self._left)
            data = self._f.read(want)
            self._left -= len(data)
            return data

        def __getattr__(self, name):
            return getattr(self._f, name)

    class FS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            name = os.path.basename(filename)
            if name in truncate:
                return Truncated(f, truncate.pop(name))
            return f

    class Handler(FTPHandler):
        abstracted_fs = FS
        use_sendfile = False
        permit_foreign_addresses = False

    auth = DummyAuthorizer()
    auth.add_user(user, password, root, perm="elr")
    Handler.authorizer = auth
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


def serve_http(root, cert=None, key=None):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, fmt, *args):
            sys.stderr.write("HTTP " + (fmt % args) + "\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    if cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def serve_silent():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    print(s.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = s.accept()
        held.append(conn)  # kept open, never answered


def main():
    mode = sys.argv[1]
    if mode == "ftp":
        truncate = {}
        if len(sys.argv) > 6 and sys.argv[5] == "--truncate-once":
            truncate[sys.argv[6]] = int(sys.argv[7])
        serve_ftp(sys.argv[2], sys.argv[3], sys.argv[4], truncate)
    elif mode == "http":
        serve_http(sys.argv[2])
    elif mode == "https":
        serve_http(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "silent":
        serve_silent()
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
