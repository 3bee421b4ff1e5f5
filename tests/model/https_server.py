#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for Skivo's download tests.

    https_server.py CERT KEY ROOT

Serves on a free port, prints "PORT <n>" on its first line, and stops when its standard
input closes (so it never outlives the test that started it). Paths:

    /files/NAME            the file ROOT/NAME with its Content-Length
    /status/CODE[/NAME]    status CODE with the file NAME, or a short text body
    /nolength/NAME         the file without Content-Length, ended by closing the connection
    /truncated/NAME        Content-Length of the whole file, then half of it and a close
                           (?http10=1: answered as HTTP/1.0)
    /html                  an HTML page with status 200
    /redirect?to=URL       302 to URL
    /slow?size=N           N zero bytes with their Content-Length, dribbled slowly
    /stall                 a Content-Length of 1000 and 10 bytes, then silence
    /endless               zeros without a Content-Length, as fast as they are taken, for ever
    /trickle               a Content-Length of 10 MB, then a byte every 50 ms, for ever
    /huge                  a Content-Length of 10 GB, then zeros while the client reads
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass

    def file_bytes(self, name):
        path = os.path.join(self.server.root, name)
        if not os.path.realpath(path).startswith(os.path.realpath(self.server.root) + os.sep):
            return None
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def reply(self, code, body, length=True, content_type="application/octet-stream",
              headers=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for key, value in headers:
            self.send_header(key, value)
        if length is True:
            self.send_header("Content-Length", str(len(body)))
        elif length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        query = urllib.parse.parse_qs(url.query)
        kind, rest = (parts[0], parts[1:]) if parts else ("", [])
        name = "/".join(rest)

        if kind == "files":
            body = self.file_bytes(name)
            if body is None:
                return self.reply(404, b"no such file\n", content_type="text/plain")
            return self.reply(200, body)
        if kind == "status" and rest:
            code = int(rest[0])
            body = self.file_bytes("/".join(rest[1:])) if len(rest) > 1 else None
            if body is None:
                body = ("<html><body>status %d</body></html>\n" % code).encode()
            return self.reply(code, body)
        if kind == "nolength":
            return self.reply(200, self.file_bytes(name) or b"", length=None)
        if kind == "truncated":
            if "http10" in query:
                self.protocol_version = "HTTP/1.0"
            body = self.file_bytes(name) or b""
            self.reply(200, body[: len(body) // 2], length=len(body))
            if "notify" in query:
                self.request.unwrap()  # a clean TLS close_notify before the socket closes
            return None
        if kind == "html":
            page = b"<!doctype html><html><head><title>Sign in</title></head><body></body></html>"
            return self.reply(200, page, content_type="text/html")
        if kind == "redirect":
            return self.reply(302, b"", headers=[("Location", query["to"][0])])
        if kind == "slow":
            size = int(query.get("size", ["1048576"])[0])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            sent, chunk = 0, 4096
            while sent < size:
                piece = min(chunk, size - sent)
                self.wfile.write(b"\0" * piece)
                self.wfile.flush()
                sent += piece
                time.sleep(0.02)
            self.close_connection = True
            return None
        if kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"\0" * 10)
            self.wfile.flush()
            time.sleep(120)
            self.close_connection = True
            return None
        if kind in ("endless", "trickle", "huge"):
            self.send_response(200)
            if kind == "trickle":
                self.send_header("Content-Length", str(10 * 1000 * 1000))
            elif kind == "huge":
                self.send_header("Content-Length", str(10 * 1000 * 1000 * 1000))
            self.send_header("Connection", "close")
            self.end_headers()
            piece = b"\0" if kind == "trickle" else b"\0" * 65536
            while True:  # until the client hangs up
                self.wfile.write(piece)
                self.wfile.flush()
                if kind == "trickle":
                    time.sleep(0.05)
        return self.reply(404, b"unknown path\n", content_type="text/plain")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up or refuse the certificate are part of the tests


def main(cert, key, root):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), Handler)
    server.root = root
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # until the test closes the pipe or ends
    server.shutdown()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
