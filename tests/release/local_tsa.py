#!/usr/bin/python3
"""A throw-away RFC 3161 time-stamp server on 127.0.0.1 for the signing test: each POSTed
time-stamp query is answered by `openssl ts -reply` with the given TSA certificate and key.
Writes the port it listens on to <port file>, then serves until killed.
Usage: local_tsa.py <openssl ts config> <port file>"""
import http.server
import subprocess
import sys
import tempfile


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.NamedTemporaryFile() as request, tempfile.NamedTemporaryFile() as reply:
            request.write(query)
            request.flush()
            made = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1],
                                   "-queryfile", request.name, "-out", reply.name],
                                  capture_output=True)
            answer = reply.read()
        if made.returncode != 0 or not answer:
            self.send_error(500, made.stderr.decode(errors="replace")[:200])
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
