"""A small HTTP server on 127.0.0.1 with canned answers, for the update tests.

Each path gets an Answer, or a list of Answers that its requests take in
turn (the last one stays). Every request is logged with its Range and
If-Range headers and the body bytes sent. Answers can leave out the length,
cut the body short, trickle it slowly, close mid-header, send an ETag and a
Last-Modified, honour Range and If-Range as a web server does (206 with
Content-Range, or 200 and the whole body when If-Range names another
validator, 416 past the end), and drop the connection after some bytes for
their first requests.
"""
import http.server
import re
import socket
import struct
import threading
import time


class Answer:
    def __init__(self, body=b'', status=200, length=None, mode='normal', chunk=65536,
                 pause=0.0, etag=None, last_modified=None, ranges=False, drop_after=None,
                 drop_times=None, drop_reset=False, delay=0.0):
        self.body = body if isinstance(body, bytes) else body.encode()
        self.status = status
        self.length = len(self.body) if length is None else length
        self.mode = mode      # normal, no_length, cut, close_mid_header, silent
        self.chunk = chunk    # bytes per write
        self.pause = pause    # seconds between writes
        self.etag = etag                    # sent as ETag when set
        self.last_modified = last_modified  # sent as Last-Modified when set
        self.ranges = ranges                # honours Range and If-Range
        # The connection drops after this many body bytes, for the first
        # drop_times requests (None: every one); drop_reset sends a TCP reset
        # instead of closing.
        self.drop_after = drop_after
        self.drop_times = drop_times
        self.drop_reset = drop_reset
        self.served = 0       # requests answered so far
        self.delay = delay    # seconds before the answer begins

    def validator(self):
        return self.etag if self.etag is not None else self.last_modified


class Request:
    """One request as the server saw it."""

    def __init__(self, path, agent, range_header, if_range):
        self.path, self.agent = path, agent
        self.range, self.if_range = range_header, if_range
        self.status = None
        self.sent = 0  # body bytes written
        self.arrived = time.time()
        self.finished = None  # when the last byte was written

    def __repr__(self):
        return (f'Request({self.path!r}, range={self.range!r}, if_range={self.if_range!r}, '
                f'status={self.status}, sent={self.sent})')


class TestServer:
    def __init__(self, port):
        self.answers = {}
        self.requests = []
        self.log = []       # a Request each
        self.arrivals = []  # (path, time.time()) of each request
        self.stopping = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.0'  # one request per connection

            def log_message(self, *args):
                pass

            def finish(self):
                try:
                    super().finish()
                except (OSError, ValueError):
                    pass  # the connection was reset on purpose

            def do_GET(self):
                server.requests.append((self.path, self.headers.get('User-Agent', '')))
                server.arrivals.append((self.path, time.time()))
                request = Request(self.path, self.headers.get('User-Agent', ''),
                                  self.headers.get('Range'), self.headers.get('If-Range'))
                server.log.append(request)
                answer = server.answer_for(self.path)
                try:
                    self.answer(answer, request)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client went away, as after a cancel

            def ranged(self, answer, request):
                """(status, first byte) for this request under HTTP's range rules."""
                match = re.fullmatch(r'bytes=(\d+)-', request.range or '')
                if not answer.ranges or answer.status != 200 or not match:
                    return answer.status, 0
                if request.if_range is not None and request.if_range != answer.validator():
                    return 200, 0
                first = int(match.group(1))
                return (206, first) if first < len(answer.body) else (416, 0)

            def answer(self, answer, request):
                if answer.mode == 'silent':
                    # Accepts the request and never answers, until the test ends.
                    server.stopping.wait(60)
                    return
                if answer.mode == 'close_mid_header':
                    self.wfile.write(b'HTTP/1.0 200 OK\r\nContent-Ty')
                    self.wfile.flush()
                    return
                if answer.delay and server.stopping.wait(answer.delay):
                    return
                status, first = self.ranged(answer, request)
                request.status = status
                # A view, not a copy: a copy of a large patch for each range
                # would be the server's time, not the launcher's.
                body = memoryview(answer.body)[first:] if status != 416 else b''
                self.send_response(status)
                self.send_header('Content-Type', 'application/octet-stream')
                if answer.ranges:
                    self.send_header('Accept-Ranges', 'bytes')
                if answer.etag is not None:
                    self.send_header('ETag', answer.etag)
                if answer.last_modified is not None:
                    self.send_header('Last-Modified', answer.last_modified)
                total = len(answer.body)
                if status == 206:
                    self.send_header('Content-Range', f'bytes {first}-{total - 1}/{total}')
                elif status == 416:
                    self.send_header('Content-Range', f'bytes */{total}')
                if answer.mode != 'no_length':
                    length = answer.length - first if status != 416 else 0
                    self.send_header('Content-Length', str(length))
                self.end_headers()
                drops = answer.drop_after is not None and (
                    answer.drop_times is None or answer.served < answer.drop_times)
                answer.served += 1
                if drops:
                    body = body[:answer.drop_after]
                for start in range(0, len(body), answer.chunk):
                    piece = body[start:start + answer.chunk]
                    self.wfile.write(piece)
                    self.wfile.flush()
                    request.sent += len(piece)
                    if answer.pause:
                        time.sleep(answer.pause)
                request.finished = time.time()
                if drops and answer.drop_reset:
                    # SO_LINGER of zero: close() sends a reset, not a FIN.
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                               struct.pack('ii', 1, 0))
                    self.connection.close()

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def answer_for(self, path):
        answer = self.answers.get(path, Answer(b'not here', status=404))
        if isinstance(answer, list):
            # Each request takes the next answer; the last one stays.
            return answer.pop(0) if len(answer) > 1 else answer[0]
        return answer

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def paths(self):
        return [path for path, _agent in self.requests]

    def requests_for(self, path):
        return [request for request in self.log if request.path == path]
