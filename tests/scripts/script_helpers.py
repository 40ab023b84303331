"""What the tests of the modder's scripts share: running a script as a modder
does, keys made once, patches, and a loopback server that serves a folder."""
import atexit
import functools
import http.server
import io
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
from http_server import Answer, TestServer  # noqa: E402,F401  (for the tests)

# A server that outlives its test stops by itself after this many seconds.
SERVER_LIFETIME = 600


def script_env(**extra):
    """The environment of a modder's shell: no proxy between the scripts and
    the loopback server, no installing of packages."""
    env = {name: value for name, value in os.environ.items() if 'proxy' not in name.lower()}
    env.update(SKIP_INSTALL_DEPS='1', **extra)
    return env


def run(script, *arguments, env=None, cwd=ROOT):
    """scripts/<script> with `arguments`; its exit code and output."""
    return subprocess.run([str(ROOT / 'scripts' / script), *map(str, arguments)],
                          env=env or script_env(), cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=300)


def windows_program(extra=b''):
    """The smallest file a Windows program's header check takes: MZ, and PE
    where e_lfanew points."""
    head = bytearray(b'MZ' + bytes(62))
    head[0x3C:0x40] = struct.pack('<I', 0x40)
    return bytes(head) + b'PE\0\0' + bytes(60) + extra


def zip_archive():
    data = io.BytesIO()
    with zipfile.ZipFile(data, 'w') as archive:
        archive.writestr('patch.exe', windows_program())
    return data.getvalue()


@functools.lru_cache(maxsize=None)
def keys():
    """Two key pairs made by scripts/make-update-key, once per test run:
    keys()/'mine' and keys()/'other', each with update-private.pem and
    update-public.pem."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix='update-keys-'))
    atexit.register(shutil.rmtree, folder, True)
    for name in ('mine', 'other'):
        made = run('make-update-key', folder / name)
        if made.returncode != 0:
            raise RuntimeError(made.stderr)
    return folder


def listing(folder):
    """Every file under `folder`, by relative name, with its bytes."""
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in sorted(folder.rglob('*')) if path.is_file()}


class ScriptTest(unittest.TestCase):
    """A fresh folder per test, self.tmp, removed afterwards."""

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix='script-test-'))
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def assertRefused(self, result, code, message, note):
        """A one-line message naming `message`, exit code `code`, and nothing
        on stdout; `note` (the input) in every failure."""
        self.assertEqual(result.returncode, code, f'{note}: {result.stderr}')
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, f'{note}: one line, not {result.stderr!r}')
        self.assertIn(message, lines[0], note)
        self.assertNotIn('Traceback', result.stderr, note)


class Lifetime:
    """Stops a server's serve_forever loop after SERVER_LIFETIME seconds, so
    a server whose test hangs still ends."""

    def start_lifetime(self):
        self.timer = threading.Timer(SERVER_LIFETIME, self.httpd.shutdown)
        self.timer.daemon = True
        self.timer.start()
        self.port = self.httpd.server_address[1]
        self.base = f'http://127.0.0.1:{self.port}'


class LoopbackServer(TestServer, Lifetime):
    """The end-to-end tests' canned-answer server on 127.0.0.1 at a port of
    its own (the Wine tests keep theirs)."""

    def __init__(self):
        super().__init__(0)

    def __enter__(self):
        super().__enter__()
        self.start_lifetime()
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        super().__exit__(*exc)


class FolderServer(Lifetime):
    """A web server on 127.0.0.1 at a port of its own that serves `folder`
    as it is at each request."""

    def __init__(self, folder):
        handler = functools.partial(QuietFiles, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        self.start_lifetime()
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
