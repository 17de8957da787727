#!/usr/bin/env python3
"""Real HTTP proxies for the tests: two instances of Debian's tinyproxy on
127.0.0.1, one open to every client on the loopback, one that asks for a
Basic login. Both tunnel HTTPS with CONNECT to any port and log every request
(LogLevel Connect), so that a test reads in the log which targets went through.

  proxies.py start --state DIR --open-port P --login-port P --user U --password W
  proxies.py stop --state DIR

Each instance keeps its configuration, log and pid file in DIR:
  open.conf, open.log, open.pid     the open proxy
  login.conf, login.log, login.pid  the proxy that asks for the login
"""

import argparse
import os
import shutil
import signal
import socket
import sys
import time

INSTANCES = ("open", "login")


def config(state, name, port, login):
    lines = [
        "Port %d" % port,
        "Listen 127.0.0.1",
        "Timeout 60",
        'LogFile "%s"' % os.path.join(state, name + ".log"),
        # One line for each client connection and each request line.
        "LogLevel Connect",
        'PidFile "%s"' % os.path.join(state, name + ".pid"),
        "MaxClients 32",
        "Allow 127.0.0.1",
        "DisableViaHeader Yes",
        # No ConnectPort line: CONNECT reaches every port of the stand-ins.
    ]
    if login:
        lines.append("BasicAuth %s %s" % login)
    return "\n".join(lines) + "\n"


def listening(port, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def start(args):
    tinyproxy = shutil.which("tinyproxy")
    if not tinyproxy:
        print("proxies: tinyproxy is missing (Debian package tinyproxy-bin, scripts/setup-host.sh)",
              file=sys.stderr)
        return 1
    os.makedirs(args.state, exist_ok=True)
    stop(args)
    ports = {"open": args.open_port, "login": args.login_port}
    for name in INSTANCES:
        login = (args.user, args.password) if name == "login" else None
        conf = os.path.join(args.state, name + ".conf")
        with open(conf, "w") as f:
            f.write(config(args.state, name, ports[name], login))
        log = os.path.join(args.state, name + ".log")
        if os.path.exists(log):
            os.unlink(log)
        # tinyproxy puts itself into the background and writes its pid file.
        rc = os.spawnv(os.P_WAIT, tinyproxy, [tinyproxy, "-c", conf])
        if rc != 0 or not listening(ports[name], 10):
            print("proxies: tinyproxy (%s) did not come up on port %d; see %s" % (name, ports[name], log),
                  file=sys.stderr)
            return 1
    return 0


def stop(args):
    # Both are told first, then awaited: each takes a moment to notice.
    pids = []
    for name in INSTANCES:
        pidfile = os.path.join(args.state, name + ".pid")
        try:
            pid = int(open(pidfile).read())
        except (OSError, ValueError):
            continue
        try:
            os.kill(pid, signal.SIGTERM)
            pids.append(pid)
        except ProcessLookupError:
            pass
        try:
            os.unlink(pidfile)
        except FileNotFoundError:
            pass  # tinyproxy removes its own pid file when it ends
    deadline = time.time() + 5
    for pid in pids:
        try:
            while time.time() < deadline:
                os.kill(pid, 0)
                time.sleep(0.05)
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("start")
    p.add_argument("--state", required=True)
    p.add_argument("--open-port", type=int, required=True)
    p.add_argument("--login-port", type=int, required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p = sub.add_parser("stop")
    p.add_argument("--state", required=True)
    args = parser.parse_args()
    sys.exit({"start": start, "stop": stop}[args.command](args) or 0)


if __name__ == "__main__":
    main()
