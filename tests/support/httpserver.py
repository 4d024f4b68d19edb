"""A loopback HTTP or HTTPS server for the download and updater tests.

It listens on 127.0.0.1 only, on a port the system picks (port 0), one thread per connection, and
serves what a test puts on it:

    with LoopbackServer() as http, LoopbackServer(tls=certs.server) as https:
        http.add_file("a.zip", b"...")           # or a path to a file on disk (sent with sendfile)
        http.add_redirect("/old/a.zip", https.url("/a.zip"), code=301)
        url = http.url("/a.zip")                 # "http://127.0.0.1:PORT/a.zip"

Routes, for every file NAME added with add_file (NAME may contain "/"):
    /NAME                    200, the whole file with Content-Length
    /chunked/NAME            200, the file in chunks (Transfer-Encoding: chunked), no length
    /cut/N/NAME              Content-Length of the whole file, the first N bytes, then the
                             connection is closed
    /stall/N/NAME            Content-Length of the whole file, the first N bytes, then nothing more
                             until the client goes away or the server stops (at most stall_limit s)
    /slow/MS/NAME            the whole file in 16 KiB pieces with MS milliseconds between them
    /held/KEY/NAME           all but the last 16 KiB at once, then one byte every half second (the
                             download moves on, but does not end) until release(KEY) is called,
                             then the rest at once; the rest also goes after stall_limit seconds
    /fail-first/N/NAME       the first N requests of this path get a 503 with a short text body,
                             the later ones the whole file
    /status/CODE[/ANY]       that status with a short text body (so a client that writes an error
                             body would be caught)
    a path given to add_redirect   that redirect status with the Location exactly as given
                             (relative or absolute, any scheme, e.g. "file:///C:/windows/win.ini")
Anything else is a 404 with a short body.

``requests`` lists the path of every request received, in order, and ``request_times`` the
``time.monotonic()`` at which each arrived; ``stalled_at`` holds the ``time.monotonic()`` at which
each /stall/ response sent its last byte; ``tls_errors`` counts TLS handshakes that failed (a
client refusing the certificate). ``tls`` is a ``(cert_file, key_file)`` pair, e.g. from testca.
Leaving the ``with`` block stops the server and ends every stalled or slow response; handler
threads are daemons, so nothing outlives the test process.
"""
import http.server
import os
import re
import socket
import ssl
import threading
import time

_PIECE = 16 * 1024


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60  # a silent client does not hold a thread for ever

    def log_message(self, format, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.do_handshake()
            except (ssl.SSLError, OSError):
                self.server.owner._count_tls_error()
                raise

    def do_GET(self):
        owner = self.server.owner
        path = self.path.split("?", 1)[0]
        owner._record(self.path)
        redirect = owner._redirects.get(self.path) or owner._redirects.get(path)
        if redirect:
            code, location = redirect
            self._send_text(code, "moved\n", [("Location", location)])
            return
        match = re.fullmatch(r"/status/(\d{3})(/.*)?", path)
        if match:
            self._send_text(int(match.group(1)), "status %s\n" % match.group(1))
            return
        match = re.fullmatch(r"/fail-first/(\d+)/(.+)", path)
        if match and match.group(2) in owner._files:
            if owner._count_request(path) <= int(match.group(1)):
                self._send_text(503, "try again later\n")
            else:
                self._send_file(owner._files[match.group(2)], "whole", 0)
            return
        match = re.fullmatch(r"/held/([^/]+)/(.+)", path)
        if match and match.group(2) in owner._files:
            self._send_file(owner._files[match.group(2)], "held", owner._gate(match.group(1)))
            return
        for pattern, mode in ((r"/chunked/(.+)", "chunked"), (r"/cut/(\d+)/(.+)", "cut"),
                              (r"/stall/(\d+)/(.+)", "stall"), (r"/slow/(\d+)/(.+)", "slow"),
                              (r"/(.+)", "whole")):
            match = re.fullmatch(pattern, path)
            if match and match.groups()[-1] in owner._files:
                self._send_file(owner._files[match.groups()[-1]], mode,
                                int(match.group(1)) if len(match.groups()) == 2 else 0)
                return
        self._send_text(404, "not found\n")

    def _send_text(self, code, text, headers=()):
        body = text.encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _send_file(self, source, mode, number):
        owner = self.server.owner
        size = source[1]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        if mode == "whole":
            self._send_range(source, 0, size, 0)
        elif mode == "chunked":
            for offset in range(0, size, 4 * _PIECE):
                piece = _read(source, offset, min(4 * _PIECE, size - offset))
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif mode == "cut":
            self._send_range(source, 0, min(number, size), 0)
            self.close_connection = True
        elif mode == "stall":
            self._send_range(source, 0, min(number, size), 0)
            owner._record_stall()
            self._hold(owner.stall_limit)
            self.close_connection = True
        elif mode == "slow":
            self._send_range(source, 0, size, number / 1000.0)
        elif mode == "held":
            self._send_held(source, number)

    def _send_range(self, source, start, end, delay):
        data, _ = source
        if isinstance(data, str) and delay == 0:
            with open(data, "rb") as f:
                self.connection.sendfile(f, start, end - start)
            return
        for offset in range(start, end, _PIECE):
            if delay and self.server.owner._stopped.wait(delay):
                self.close_connection = True
                return
            self.wfile.write(_read(source, offset, min(_PIECE, end - offset)))

    def _send_held(self, source, gate):
        # The last byte waits for the gate whatever the file's size: the download cannot end before.
        size = source[1]
        sent = max(0, size - _PIECE)
        self._send_range(source, 0, sent, 0)
        deadline = time.monotonic() + self.server.owner.stall_limit
        while time.monotonic() < deadline and not gate.wait(0.5):
            if self.server.owner._stopped.is_set():
                self.close_connection = True
                return
            if sent < size - 1:
                self.wfile.write(_read(source, sent, 1))
                self.wfile.flush()
                sent += 1
        self.wfile.write(_read(source, sent, size - sent))

    def _hold(self, limit):
        # Returns once the client has gone, the server stops, or limit seconds have passed.
        deadline = time.monotonic() + limit
        self.connection.settimeout(0.2)
        while time.monotonic() < deadline and not self.server.owner._stopped.is_set():
            try:
                if not self.connection.recv(1024):
                    return
            except socket.timeout:
                continue
            except OSError:
                return


def _read(source, offset, length):
    data, _ = source
    if isinstance(data, bytes):
        return data[offset:offset + length]
    with open(data, "rb") as f:
        f.seek(offset)
        return f.read(length)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, owner, context):
        self.owner = owner
        self._context = context
        super().__init__(("127.0.0.1", 0), _Handler)

    def get_request(self):
        sock, address = super().get_request()
        if self._context is not None:
            # The handshake runs on the connection's own thread, so one slow client holds no one up.
            sock = self._context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # a client that goes away mid-response is part of several tests


class LoopbackServer:
    """An HTTP server on 127.0.0.1 (HTTPS when tls=(cert_file, key_file)); use it as a context manager."""

    def __init__(self, tls=None, stall_limit=60):
        self.stall_limit = stall_limit
        self.requests = []
        self.request_times = []
        self.stalled_at = []
        self.tls_errors = 0
        self._files = {}
        self._redirects = {}
        self._request_counts = {}
        self._gates = {}
        self._lock = threading.Lock()
        self._stopped = threading.Event()
        context = None
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
        self.scheme = "https" if tls else "http"
        self._server = _Server(self, context)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        """Ends stalled and slow responses and stops serving; leaving the with block does it too."""
        if self._stopped.is_set():
            return
        self._stopped.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)

    def url(self, path="/", host="127.0.0.1"):
        """The absolute URL of path on this server."""
        return "%s://%s:%d%s" % (self.scheme, host, self.port, path)

    def add_file(self, name, content):
        """Serves content (bytes, or the path of a file on disk) under /name and the routes above."""
        size = len(content) if isinstance(content, bytes) else os.path.getsize(content)
        self._files[name.lstrip("/")] = (content, size)

    def add_redirect(self, path, location, code=302):
        """Answers path with status code and this Location header, byte for byte."""
        self._redirects[path] = (code, location)

    def release(self, key):
        """Lets every /held/KEY/ response, now or later, send the rest of its file at once."""
        self._gate(key).set()

    def _gate(self, key):
        with self._lock:
            return self._gates.setdefault(key, threading.Event())

    def _record(self, path):
        with self._lock:
            self.requests.append(path)
            self.request_times.append(time.monotonic())

    def _record_stall(self):
        with self._lock:
            self.stalled_at.append(time.monotonic())

    def _count_request(self, path):
        with self._lock:
            self._request_counts[path] = self._request_counts.get(path, 0) + 1
            return self._request_counts[path]

    def _count_tls_error(self):
        with self._lock:
            self.tls_errors += 1
