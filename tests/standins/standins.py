#!/usr/bin/env python3
"""Local stand-ins of the vendor's web services, for tests, the demo and the
benchmarks.

Four HTTPS services on 127.0.0.1, one port each:
  update    POST /getversion
  report    POST /install_start, POST /install_end
  download  GET  /products/marrowtide.zip
  web       GET  /, GET /download-guide.html
The web site also answers plain HTTP on a port of its own when one is given
(--web-http-port), with the same routes and records: networks serve their
proxy auto-configuration scripts that way, and Windows fetches them so.
And a plain-HTTP control port (127.0.0.1 only) through which a test sets how
each path answers and reads back every request the services received.

Control API (query parameters; the body of POST /route is the response body):
  POST /reset                         default routes, all services up, records cleared
  POST /route?service=S&path=P        status=N, delay=SECONDS (before answering),
                                      rate=BYTES_PER_S (trickle the body),
                                      nolength=1 (no Content-Length, close at the end),
                                      drop_after=N (announce the whole length, send N
                                      bytes, then cut the connection), stall_after=N
                                      (announce the whole length, send N bytes, then
                                      send nothing more until the client gives up, at
                                      most STALL_LIMIT seconds), file=HOSTPATH
                                      (serve a file instead of the body),
                                      content_type=T, location=URL,
                                      etag=VALUE, last_modified=HTTP-DATE (validators
                                      sent with a 200 or 206), ranges=honour (a GET with
                                      "Range: bytes=N-" or "bytes=N-M" gets a 206 with
                                      Content-Range when it has no If-Range or its
                                      If-Range equals the ETag or Last-Modified, else a
                                      200 with the whole body; a range beyond the body
                                      gets a 416), ranges=bare (as honour, but a 206
                                      carries no ETag or Last-Modified) or
                                      ranges=wrong_start (a 206 that
                                      always starts at byte 0); without ranges, Range is
                                      ignored. drop_after and stall_after count the bytes
                                      of the body part the reply carries.
                                      then=1: the route answers once the path's current
                                      route has answered one request (several queue up
                                      in order; a route set without then=1 clears them)
  POST /down?service=S, POST /up?service=S   (the web site's plain-HTTP port with it)
  POST /cert?service=S&kind=good|other_ca|other_host
  POST /tls?service=S&min=1.2|1.3&max=1.2|1.3
  GET  /requests                      every request as JSON (bodies base64)
  GET  /requests/count?service=S&path=P
  GET  /requests/body?service=S&path=P&index=I       raw bytes (negative I counts from the end)
  GET  /requests/method?service=S&path=P&index=I     GET, POST, ...
  GET  /requests/header?service=S&path=P&index=I&name=N
  GET  /requests/answer?service=S&path=P&index=I     the status the stand-in answered
  GET  /ping

Usage:
  standins.py start --state DIR --certs DIR --ports UPDATE,REPORT,DOWNLOAD,WEB,CONTROL
                    [--web-http-port PORT] [--package ZIP] [--foreground]
  standins.py stop --state DIR
"""

import argparse
import base64
import http.server
import json
import os
import re
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import urllib.request

SERVICES = ("update", "report", "download", "web")
# The longest a stalled answer keeps its connection open without sending.
STALL_LIMIT = 150


class Route:
    def __init__(self, status=200, body=b"", file=None, content_type="text/plain",
                 delay=0.0, rate=0, nolength=False, drop_after=-1, location=None,
                 stall_after=-1, etag=None, last_modified=None, ranges=""):
        self.status = status
        self.body = body
        self.file = file
        self.content_type = content_type
        self.delay = delay
        self.rate = rate
        self.nolength = nolength
        self.drop_after = drop_after
        self.location = location
        self.stall_after = stall_after
        self.etag = etag
        self.last_modified = last_modified
        self.ranges = ranges


class State:
    def __init__(self, hosts, package):
        self.lock = threading.Lock()
        self.hosts = hosts  # service -> "127.0.0.1:port"
        self.package = package
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = []
            self.followups = {}  # (service, path) -> routes that answer next, in order
            self.certs = {s: "good" for s in SERVICES}
            self.tls = {s: (None, None) for s in SERVICES}
            download = self.hosts["download"]
            self.routes = {
                ("update", "/getversion"): Route(
                    body=('{"code":0,"msg":"ok","durl":"https://%s/products/marrowtide.zip",'
                          '"newver":"7.3.0"}' % download).encode(),
                    content_type="application/json"),
                ("report", "/install_start"): Route(body=b'{"code":0,"msg":"ok"}',
                                                    content_type="application/json"),
                ("report", "/install_end"): Route(body=b'{"code":0,"msg":"ok"}',
                                                  content_type="application/json"),
                ("download", "/products/marrowtide.zip"): Route(
                    file=self.package, content_type="application/zip"),
                ("web", "/"): Route(body=b"<!doctype html><title>Marrowtide</title><h1>Marrowtide</h1>",
                                    content_type="text/html"),
                ("web", "/download-guide.html"): Route(
                    body=(b"<!doctype html><title>Download guide</title>"
                          b"<h1>Marrowtide download guide</h1>"
                          b"<p>Download the full package by hand.</p>"),
                    content_type="text/html"),
            }

    def take_route(self, service, path):
        """The route that answers this request; the next follow-up, if any,
        answers the next one."""
        with self.lock:
            key = (service, path)
            route = self.routes.get(key)
            queue = self.followups.get(key)
            if queue:
                self.routes[key] = queue.pop(0)
            return route

    def set_route(self, service, path, route, then=False):
        with self.lock:
            if then:
                self.followups.setdefault((service, path), []).append(route)
            else:
                self.routes[(service, path)] = route
                self.followups.pop((service, path), None)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def select(self, service, path):
        with self.lock:
            return [r for r in self.requests if r["service"] == service and r["path"] == path]


class QuietServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Refused handshakes and cut connections are what many tests provoke.
        pass


class TlsServer(QuietServer):
    """Wraps each accepted connection with the certificate the test chose for
    this service at that moment; the handshake runs in the handler thread."""

    def __init__(self, service, state, contexts, *args):
        self.service = service
        self.state = state
        self.contexts = contexts
        super().__init__(*args)

    def get_request(self):
        sock, addr = self.socket.accept()
        with self.state.lock:
            kind = self.state.certs[self.service]
            versions = self.state.tls[self.service]
        ctx = self.contexts.get(kind, versions)
        return ctx.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr


class Contexts:
    def __init__(self, certs):
        self.certs = certs
        self.cache = {}
        self.lock = threading.Lock()

    def get(self, kind, versions):
        key = (kind, versions)
        with self.lock:
            if key not in self.cache:
                files = {"good": "server", "other_ca": "other", "other_host": "wronghost"}[kind]
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(os.path.join(self.certs, files + ".pem"),
                                    os.path.join(self.certs, files + ".key"))
                names = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}
                if versions[0]:
                    ctx.minimum_version = names[versions[0]]
                if versions[1]:
                    ctx.maximum_version = names[versions[1]]
                self.cache[key] = ctx
            return self.cache[key]


def make_service_handler(service, state, tls=True):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "MarrowtideStandin/1"

        def setup(self):
            super().setup()
            # A refused handshake ends here; the server drops the connection.
            if tls:
                self.request.do_handshake()

        def log_message(self, fmt, *args):
            pass

        def do_GET(self):
            self.serve()

        def do_POST(self):
            self.serve()

        def read_body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length) if length else b""

        def serve(self):
            body = self.read_body()
            parsed = urllib.parse.urlsplit(self.path)
            entry = {
                "service": service, "scheme": "https" if tls else "http",
                "method": self.command, "path": parsed.path,
                "query": parsed.query, "headers": [[k, v] for k, v in self.headers.items()],
                "body": body, "time": time.time(), "answered": None,
            }
            state.record(entry)
            route = state.take_route(service, parsed.path)
            if route is None:
                route = Route(status=404, body=b"<html><body>404 Not Found</body></html>",
                              content_type="text/html")
            if route.delay:
                time.sleep(route.delay)
            self.answer(route, entry)

        def part(self, route, size):
            """(status, first, end): the reply's status and the bytes
            [first, end) of the body it carries, after the request's Range
            and If-Range where the route honours them."""
            asked = self.headers.get("Range")
            if route.ranges not in ("honour", "bare", "wrong_start") or route.status != 200 \
                    or self.command != "GET" or not asked:
                return route.status, 0, size
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", asked.strip())
            if not match:
                return route.status, 0, size
            condition = self.headers.get("If-Range")
            # A weak ETag never matches; a date matches only the route's own.
            if condition is not None and (condition.startswith("W/")
                                          or condition not in (route.etag, route.last_modified)):
                return 200, 0, size
            first = int(match.group(1))
            end = min(size, int(match.group(2)) + 1) if match.group(2) else size
            if first >= end:
                return 416, 0, 0
            if route.ranges == "wrong_start":
                return 206, 0, size
            return 206, first, end

        def answer(self, route, entry):
            size = os.path.getsize(route.file) if route.file else len(route.body)
            status, first, end = self.part(route, size)
            with state.lock:
                entry["answered"] = status
            self.send_response(status)
            self.send_header("Content-Type", route.content_type)
            if route.location:
                self.send_header("Location", route.location)
            # "bare": a 206 without the validators its whole body carries.
            if status == 200 or (status == 206 and route.ranges != "bare"):
                if route.etag:
                    self.send_header("ETag", route.etag)
                if route.last_modified:
                    self.send_header("Last-Modified", route.last_modified)
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, end - 1, size))
            elif status == 416:
                self.send_header("Content-Range", "bytes */%d" % size)
            length = end - first
            if route.nolength:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            limit = length if route.drop_after < 0 else min(length, route.drop_after)
            if route.stall_after >= 0:
                limit = min(limit, route.stall_after)
            sent = 0
            for chunk in self.chunks(route, first, end):
                if sent + len(chunk) > limit:
                    chunk = chunk[:limit - sent]
                self.wfile.write(chunk)
                sent += len(chunk)
                if route.rate:
                    time.sleep(len(chunk) / route.rate)
                if sent >= limit:
                    break
            self.wfile.flush()
            if route.stall_after >= 0 and limit < length:
                self.stall()
            elif route.drop_after >= 0 and limit < length:
                # Cut the connection short of the announced length; the pause
                # lets the client read what was sent before the close.
                self.close_connection = True
                time.sleep(0.2)
                try:
                    self.request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        def stall(self):
            # Sends nothing more: waits until the client closes the connection
            # (a read returns nothing) or the limit passes, then closes too.
            self.close_connection = True
            self.request.settimeout(STALL_LIMIT)
            try:
                while self.request.recv(4096):
                    pass
            except (OSError, ssl.SSLError):
                pass

        def chunks(self, route, first, end):
            """The body's bytes [first, end), a piece at a time."""
            step = 1024 if route.rate else 1 << 20
            if route.file:
                with open(route.file, "rb") as f:
                    f.seek(first)
                    left = end - first
                    while left > 0:
                        chunk = f.read(min(step, left))
                        if not chunk:
                            return
                        left -= len(chunk)
                        yield chunk
            else:
                for i in range(first, end, step):
                    yield route.body[i:min(i + step, end)]

    return Handler


class Services:
    def __init__(self, state, ports, certs, web_http_port=None):
        self.state = state
        self.ports = ports
        self.web_http_port = web_http_port
        self.contexts = Contexts(certs)
        self.servers = {}  # service -> its listeners
        self.lock = threading.Lock()

    def up(self, service):
        with self.lock:
            if service in self.servers:
                return
            servers = [TlsServer(service, self.state, self.contexts, ("127.0.0.1", self.ports[service]),
                                 make_service_handler(service, self.state))]
            if service == "web" and self.web_http_port:
                servers.append(QuietServer(("127.0.0.1", self.web_http_port),
                                           make_service_handler(service, self.state, tls=False)))
            for server in servers:
                threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                 daemon=True).start()
            self.servers[service] = servers

    def down(self, service):
        with self.lock:
            servers = self.servers.pop(service, [])
        for server in servers:
            server.shutdown()
            server.server_close()


def make_control_handler(state, services):
    class Control(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def reply(self, status, body, content_type="text/plain"):
            if isinstance(body, str):
                body = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def params(self):
            return {k: v[0] for k, v in urllib.parse.parse_qs(
                urllib.parse.urlsplit(self.path).query, keep_blank_values=True).items()}

        def service(self, q):
            s = q.get("service")
            if s not in SERVICES:
                raise ValueError("unknown service %r" % s)
            return s

        def do_GET(self):
            try:
                self.get()
            except (ValueError, KeyError, IndexError) as e:
                self.reply(400, "bad request: %s" % e)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            try:
                self.post(body)
            except (ValueError, KeyError) as e:
                self.reply(400, "bad request: %s" % e)

        def get(self):
            path = urllib.parse.urlsplit(self.path).path
            q = self.params()
            if path == "/ping":
                return self.reply(200, "ok")
            if path == "/requests":
                with state.lock:
                    data = [dict(r, body=base64.b64encode(r["body"]).decode()) for r in state.requests]
                return self.reply(200, json.dumps(data), "application/json")
            selected = state.select(self.service(q), q["path"])
            if path == "/requests/count":
                return self.reply(200, str(len(selected)))
            entry = selected[int(q.get("index", "0"))]
            if path == "/requests/body":
                return self.reply(200, entry["body"], "application/octet-stream")
            if path == "/requests/method":
                return self.reply(200, entry["method"])
            if path == "/requests/answer":
                return self.reply(200, str(entry["answered"]))
            if path == "/requests/header":
                for k, v in entry["headers"]:
                    if k.lower() == q["name"].lower():
                        return self.reply(200, v)
                return self.reply(404, "no such header")
            self.reply(404, "unknown control path")

        def post(self, body):
            path = urllib.parse.urlsplit(self.path).path
            q = self.params()
            if path == "/reset":
                state.reset()
                for s in SERVICES:
                    services.up(s)
                return self.reply(200, "ok")
            if path == "/route":
                route = Route(
                    status=int(q.get("status", "200")), body=body, file=q.get("file") or None,
                    content_type=q.get("content_type", "text/plain"),
                    delay=float(q.get("delay", "0")), rate=int(q.get("rate", "0")),
                    nolength=q.get("nolength") == "1", drop_after=int(q.get("drop_after", "-1")),
                    location=q.get("location") or None, stall_after=int(q.get("stall_after", "-1")),
                    etag=q.get("etag") or None, last_modified=q.get("last_modified") or None,
                    ranges=q.get("ranges", ""))
                if route.file and not os.path.isfile(route.file):
                    raise ValueError("no file %s" % route.file)
                if route.ranges not in ("", "honour", "bare", "wrong_start"):
                    raise ValueError("unknown ranges %r" % route.ranges)
                state.set_route(self.service(q), q["path"], route, then=q.get("then") == "1")
                return self.reply(200, "ok")
            if path == "/down":
                services.down(self.service(q))
                return self.reply(200, "ok")
            if path == "/up":
                services.up(self.service(q))
                return self.reply(200, "ok")
            if path == "/cert":
                kind = q["kind"]
                if kind not in ("good", "other_ca", "other_host"):
                    raise ValueError("unknown certificate kind %r" % kind)
                with state.lock:
                    state.certs[self.service(q)] = kind
                return self.reply(200, "ok")
            if path == "/tls":
                versions = (q.get("min") or None, q.get("max") or None)
                for v in versions:
                    if v not in (None, "1.2", "1.3"):
                        raise ValueError("unknown TLS version %r" % v)
                with state.lock:
                    state.tls[self.service(q)] = versions
                return self.reply(200, "ok")
            self.reply(404, "unknown control path")

    return Control


def serve(args):
    ports = dict(zip(SERVICES + ("control",), (int(p) for p in args.ports.split(","))))
    hosts = {s: "127.0.0.1:%d" % ports[s] for s in SERVICES}
    state = State(hosts, args.package)
    services = Services(state, ports, args.certs, args.web_http_port)
    for s in SERVICES:
        services.up(s)
    control = QuietServer(("127.0.0.1", ports["control"]), make_control_handler(state, services))
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=control.shutdown).start())
    control.serve_forever(poll_interval=0.1)


def ping(port, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/ping" % port, timeout=1) as r:
                if r.read() == b"ok":
                    return True
        except OSError:
            time.sleep(0.05)
    return False


def start(args):
    os.makedirs(args.state, exist_ok=True)
    stop(args)
    if args.foreground:
        return serve(args)
    log = open(os.path.join(args.state, "standins.log"), "ab")
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDONLY)
        os.dup2(devnull, 0)
        os.dup2(log.fileno(), 1)
        os.dup2(log.fileno(), 2)
        # Hold no descriptor of the parent: an inherited pipe would keep
        # whoever reads the parent's output waiting for the daemon.
        os.closerange(3, os.sysconf("SC_OPEN_MAX"))
        try:
            serve(args)
        finally:
            os._exit(0)
    with open(os.path.join(args.state, "pid"), "w") as f:
        f.write(str(pid))
    control_port = int(args.ports.split(",")[4])
    if not ping(control_port, 10):
        print("standins: the server did not come up; see %s" % log.name, file=sys.stderr)
        return 1
    return 0


def stop(args):
    pidfile = os.path.join(args.state, "pid")
    try:
        pid = int(open(pidfile).read())
    except (OSError, ValueError):
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            os.kill(pid, 0)
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.unlink(pidfile)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("start")
    p.add_argument("--state", required=True)
    p.add_argument("--certs", required=True)
    p.add_argument("--ports", required=True, help="update,report,download,web,control")
    p.add_argument("--web-http-port", type=int, help="plain-HTTP port of the web site")
    p.add_argument("--package")
    p.add_argument("--foreground", action="store_true")
    p = sub.add_parser("stop")
    p.add_argument("--state", required=True)
    args = parser.parse_args()
    sys.exit({"start": start, "stop": stop}[args.command](args) or 0)


if __name__ == "__main__":
    main()
