#!/usr/bin/python3
"""Serves installer downloads on 127.0.0.1 for the version-download tests and the demo.

Serves the files of --root. Query parameters shape the answer, to play servers that misbehave:
  slow=MS       send the body one piece at a time, MS milliseconds apart
  piece=N       bytes per piece in slow mode (default 1)
  nolength=1    send no Content-Length (the body ends when the connection closes)
  cut=N         announce the whole length but close after N bytes
  extra=N       send N bytes more than announced
  status=CODE   answer with this status and no body
/redirect?to=URL answers 302 to URL.
Prints "listening PORT" once ready, then one line per request: "get PATH".
"""
import argparse
import os
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    root = "."

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        print("get " + self.path, flush=True)
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", query.get("to", "/"))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "status" in query:
            self.send_response(int(query["status"]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        name = os.path.basename(url.path)
        path = os.path.join(self.root, name)
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        send = body
        if "cut" in query:
            send = body[: int(query["cut"])]
        if "extra" in query:
            send = body + b"x" * int(query["extra"])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if query.get("nolength") != "1":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        slow = int(query.get("slow", "0"))
        piece = int(query.get("piece", "1")) if slow else len(send) or 1
        try:
            for at in range(0, len(send), piece):
                self.wfile.write(send[at : at + piece])
                self.wfile.flush()
                if slow:
                    time.sleep(slow / 1000.0)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", default=".")
    args = parser.parse_args()
    Handler.root = args.root
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("listening %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
