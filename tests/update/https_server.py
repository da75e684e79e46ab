"""Release server fixtures for the update checker's network test.

Serves HTTPS on 127.0.0.1 (certificate and key given on the command line)
and a plain-HTTP server that only redirect targets point at; writes
"<https port> <http port>" to the port file once both listen, and ends by
itself after a minute at the latest.  The first path component names the
scenario: version, tag, hop, relative, missing, truncated, plain.
"""
import http.server
import os
import ssl
import sys
import threading

GOOD_SCRIPT = b'printf \'installed %s\' "${LUMRA_PREFIX-<unset>}" > "$INSTALL_MARKER"\nexit 0\n'
TRUNCATED_SCRIPT = b'printf \'truncated\' > "$INSTALL_MARKER"\n'


def make_handler(https_port, http_port, secure):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            sys.stderr.write("%s %s\n" % ("https" if secure else "http", fmt % args))

        def send_body(self, code, body, length=None):
            self.send_response(code)
            self.send_header("Content-Length", str(len(body) if length is None else length))
            self.end_headers()
            self.wfile.write(body)

        def redirect(self, location):
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            if not secure:
                self.send_body(200, b'{"version": "9.9.9"}' if self.path.endswith(".json") else GOOD_SCRIPT)
                return
            scenario, _, rest = self.path.lstrip("/").partition("/")
            if rest == "releases/manifest.json":
                if scenario == "version":
                    self.send_body(200, b'{"name": "lumra", "version": "1.3.0", "tag_name": "v9.0.0"}')
                elif scenario == "tag":
                    self.send_body(200, b'{"tag_name": "v1.4.0"}')
                elif scenario == "hop":
                    self.redirect("/tag/releases/manifest.json")
                elif scenario == "relative":
                    self.redirect("../../tag/./releases/manifest.json")
                elif scenario == "plain":
                    self.redirect("http://127.0.0.1:%d/releases/manifest.json" % http_port)
                elif scenario in ("missing", "truncated"):
                    self.send_body(200, b'{"version": "1.3.0"}')
                else:
                    self.send_body(404, b"")
            elif rest == "install.sh" and scenario in ("version", "tag"):
                self.send_body(200, GOOD_SCRIPT)
            elif rest == "install.sh" and scenario == "truncated":
                self.send_body(200, TRUNCATED_SCRIPT, length=4096)
                self.close_connection = True
            else:
                self.send_body(404, b"not found\n")

    return Handler


def main():
    cert, key, port_file = sys.argv[1:4]
    threading.Timer(60, lambda: os._exit(0)).start()
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
    https_port, http_port = secure.server_address[1], plain.server_address[1]
    plain.RequestHandlerClass = make_handler(https_port, http_port, False)
    secure.RequestHandlerClass = make_handler(https_port, http_port, True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write("%d %d\n" % (https_port, http_port))
    os.rename(port_file + ".tmp", port_file)
    secure.serve_forever()


if __name__ == "__main__":
    main()
