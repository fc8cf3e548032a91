#!/usr/bin/env python3
"""A throwaway RFC 3161 timestamp authority on 127.0.0.1, for the release's
tests: runs COMMAND with VELMORA_SIGNING_TIMESTAMP_URL naming it, and exits
with COMMAND's exit code.

    timestamp-authority.py FOLDER [--refuse] -- COMMAND...

It makes in FOLDER, afresh, an authority's root certificate (tsa-ca.pem), a
timestamping certificate that it issues (tsa.pem: extended key usage
timeStamping, critical) and the configuration of openssl's `ts`, which makes
every reply: each request POSTed to the URL (application/timestamp-query) is
answered with `openssl ts -reply` (application/timestamp-reply), and noted in
FOLDER/requests.log. With --refuse the URL names a port of 127.0.0.1 that is
bound but never listened on, so that every connection to it is refused: a
timestamp server that does not answer.
"""
import http.server
import os
import socket
import subprocess
import sys
import threading


def openssl(*arguments, folder):
    subprocess.run(["openssl", *arguments], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder):
    os.makedirs(folder, exist_ok=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-noenc",
            "-keyout", "tsa-ca.key", "-out", "tsa-ca.pem", "-days", "30",
            "-subj", "/CN=velmora test timestamp authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", folder=folder)
    openssl("req", "-newkey", "rsa:2048", "-noenc", "-keyout", "tsa.key",
            "-out", "tsa.csr", "-subj", "/CN=velmora test timestamps",
            folder=folder)
    with open(os.path.join(folder, "tsa.ext"), "w") as extensions:
        extensions.write("basicConstraints = CA:FALSE\n"
                         "keyUsage = critical, digitalSignature\n"
                         "extendedKeyUsage = critical, timeStamping\n")
    openssl("x509", "-req", "-in", "tsa.csr", "-CA", "tsa-ca.pem",
            "-CAkey", "tsa-ca.key", "-CAcreateserial", "-days", "30",
            "-extfile", "tsa.ext", "-out", "tsa.pem", folder=folder)
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("01\n")
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w") as text:
        text.write(f"""[tsa]
default_tsa = authority
[authority]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
certs = {folder}/tsa-ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")
    return config


def handler(config, log):
    class Reply(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers["Content-Length"]))
            reply = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config,
                 "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                input=query, capture_output=True)
            with open(log, "a") as requests:
                requests.write(f"{len(query)} bytes: openssl ts exit code "
                               f"{reply.returncode}\n")
            if reply.returncode != 0:
                self.send_error(500, reply.stderr.decode(errors="replace"))
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply.stdout)))
            self.end_headers()
            self.wfile.write(reply.stdout)

        def log_message(self, format, *arguments):
            pass

    return Reply


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 3 or "--" not in arguments:
        sys.exit(__doc__)
    folder = os.path.abspath(arguments[0])
    refuse = arguments[1] == "--refuse"
    command = arguments[arguments.index("--") + 1:]
    config = make_authority(folder)
    log = os.path.join(folder, "requests.log")
    open(log, "w").close()
    if refuse:
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
    else:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                 handler(config, log))
        port = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    environment = dict(os.environ)
    environment["VELMORA_SIGNING_TIMESTAMP_URL"] = f"http://127.0.0.1:{port}/"
    sys.exit(subprocess.run(command, env=environment).returncode)


if __name__ == "__main__":
    main()
