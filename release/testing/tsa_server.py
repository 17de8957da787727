#!/usr/bin/env python3
"""A throwaway RFC 3161 time stamp authority on 127.0.0.1 for the signing
test: each POSTed TimeStampReq is answered by `openssl ts -reply` with the
test's TSA certificate. Prints the port it listens on, then serves until
it is killed.

    tsa_server.py CONFIG SECTION SIGNER.pem KEY.pem CHAIN.pem
"""

import http.server
import os
import subprocess
import sys
import tempfile

CONFIG, SECTION, SIGNER, KEY, CHAIN = sys.argv[1:6]


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as folder:
            query, reply = os.path.join(folder, "query.tsq"), os.path.join(folder, "reply.tsr")
            with open(query, "wb") as f:
                f.write(request)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", CONFIG, "-section", SECTION,
                                   "-queryfile", query, "-signer", SIGNER, "-inkey", KEY, "-chain", CHAIN,
                                   "-out", reply], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply, "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
