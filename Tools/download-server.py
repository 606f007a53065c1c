#!/usr/bin/env python3
"""The web server of the download tests and of the demo (Tools/run-demo.sh): HTTP/1.1 on
127.0.0.1 only, on a free port it prints as "PORT <n>". Serves the files of --root in
several ways and writes one JSON line per request (and one when a stalled client goes
away) to --record. It ends when its standard input closes, or after --lifetime seconds.

  /files/<name>            the file with Content-Length
  /nolength/<name>         the file without a length, ending with the connection
  /paced/<name>?chunk=N&delay=S[&nolength=1]   the file in paced pieces
  /cut/<name>              announces the whole file, sends half of it and closes
  /redirect/<n>/<name>     n redirects (n >= 1), then the file
  /loop                    redirects to itself
  /to?url=<u>              redirects to the given URL
  /missing                 404 with a body
  /stall                   announces 1000 bytes and sends none until the client leaves
  /echo                    the request as JSON: method, header lines, body
"""
import argparse
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

record_lock = threading.Lock()
arguments = None


def record(entry):
    with record_lock:
        with open(arguments.record, "a") as out:
            out.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def note(self, body=b""):
        record({"method": self.command, "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1")})

    def file_bytes(self, name):
        path = os.path.join(arguments.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def send_plain(self, status, body, length=True, extra=()):
        self.send_response(status)
        for k, v in extra:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_plain(302, b"", extra=[("Location", location)])

    def do_POST(self):
        body = self.read_body()
        self.note(body)
        self.route(body)

    def do_GET(self):
        self.note()
        self.route(b"")

    def route(self, body):
        parsed = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parsed.query)
        parts = parsed.path.strip("/").split("/")
        try:
            if parts[0] == "files":
                self.send_plain(200, self.file_bytes(parts[1]))
            elif parts[0] == "nolength":
                self.send_plain(200, self.file_bytes(parts[1]), length=False)
            elif parts[0] == "paced":
                self.paced(self.file_bytes(parts[1]), int(query.get("chunk", ["1024"])[0]),
                           float(query.get("delay", ["0.01"])[0]), "nolength" not in query)
            elif parts[0] == "cut":
                data = self.file_bytes(parts[1])
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif parts[0] == "redirect":
                left = int(parts[1])
                target = "/redirect/%d/%s" % (left - 1, parts[2]) if left > 1 else "/files/" + parts[2]
                self.redirect(target)
            elif parts[0] == "loop":
                self.redirect("/loop")
            elif parts[0] == "to":
                self.redirect(query["url"][0])
            elif parts[0] == "missing":
                self.send_plain(404, b"no such file here")
            elif parts[0] == "stall":
                self.stall()
            elif parts[0] == "echo":
                echo = {"method": self.command, "headers": [[k, v] for k, v in self.headers.items()],
                        "body": body.decode("latin-1")}
                self.send_plain(200, json.dumps(echo).encode())
            else:
                self.send_plain(404, b"unknown")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def paced(self, data, chunk, delay, length):
        self.send_response(200)
        if length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        for at in range(0, len(data), chunk):
            self.wfile.write(data[at: at + chunk])
            self.wfile.flush()
            time.sleep(delay)

    def stall(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"x")
        self.wfile.flush()
        started = time.monotonic()
        connection = self.connection
        # Bounded: a client that never leaves is given up on after a minute.
        while time.monotonic() - started < 60:
            readable, _, _ = select.select([connection], [], [], 0.02)
            if readable:
                try:
                    if connection.recv(1) == b"":
                        break
                except (ConnectionResetError, ssl.SSLError, OSError):
                    break
        record({"closed": "/stall", "after": time.monotonic() - started})
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that go away mid-request (aborts, refused certificates) are expected.
        pass


def main():
    global arguments
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=600)
    arguments = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if arguments.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.cert, arguments.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends when the caller closes our standard input, or after the lifetime at most.
    threading.Thread(target=server.serve_forever, daemon=True).start()
    readable, _, _ = select.select([sys.stdin], [], [], arguments.lifetime)
    if readable:
        sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
