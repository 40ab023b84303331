"""What the tests of the modder's scripts share: running a script as a modder
does, keys made once, patches, and a loopback server that serves a folder."""
import atexit
import functools
import hashlib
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
import urllib.parse
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
from http_server import Answer, TestServer  # noqa: E402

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


def windows_program(extra=b'', machine=0x14C, characteristics=0x0102):
    """The smallest file a Windows program's header check takes: MZ, and PE
    where e_lfanew points, then the file header's machine (i386 unless
    given) and characteristics (an executable unless given)."""
    head = bytearray(b'MZ' + bytes(62))
    head[0x3C:0x40] = struct.pack('<I', 0x40)
    file_header = struct.pack('<HHIIIHH', machine, 0, 0, 0, 0, 0, characteristics)
    return bytes(head) + b'PE\0\0' + file_header + bytes(40) + extra


def release_zip(path, address, public=None, pem=True, downloads=True,
                commit='HEAD', fingerprint=None):
    """A release zip as scripts/package writes it, as far as check-update
    reads it: BUILDINFO.txt with the address, the key's fingerprint and,
    unless `pem` is false (a release from before), the key itself; the
    Downloads line unless `downloads` is false. `fingerprint` overrides the
    key's own."""
    if public is not None and fingerprint is None:
        der = subprocess.run(['openssl', 'pkey', '-pubin', '-in', str(public), '-outform', 'DER'],
                             capture_output=True, check=True).stdout
        fingerprint = hashlib.sha256(der).hexdigest()
    if commit == 'HEAD':
        commit = subprocess.run(['git', 'rev-parse', 'HEAD'], cwd=ROOT, capture_output=True,
                                text=True, check=True).stdout.strip()
    lines = ['Karvend 2 Launcher 1.0.5.1 (win32)', '', f'Source commit:  {commit}',
             f'Update address: {address or "none: this release makes no update request"}',
             'Update key:     ' + (f'RSA public key, SHA-256 of its DER form {fingerprint}'
                                   if public else 'none: version files are taken unsigned')]
    if downloads:
        lines.append('Downloads:      going on after a drop, five tries an address, then up to '
                     '4 mirrors')
    if public and pem:
        lines += ['', 'Update key, PEM form:', *pathlib.Path(public).read_text().splitlines()]
    with zipfile.ZipFile(path, 'w') as release:
        release.writestr('karvend2-launcher-1.0.5.1/BUILDINFO.txt',
                         ''.join(line + '\r\n' for line in lines))
    return path


def zip_archive():
    data = io.BytesIO()
    with zipfile.ZipFile(data, 'w') as archive:
        archive.writestr('patch.exe', windows_program())
    return data.getvalue()


def failing_openssl_env(folder):
    """An environment whose openssl fails to sign and does all else, from a
    stand-in put under `folder`/bin."""
    stand_in = folder / 'bin' / 'openssl'
    stand_in.parent.mkdir()
    stand_in.write_text('#!/bin/sh\n'
                        'case " $* " in *" -sign "*) echo "out of luck" >&2; exit 1;; esac\n'
                        'exec /usr/bin/openssl "$@"\n')
    stand_in.chmod(0o755)
    return script_env(PATH=f'{stand_in.parent}{os.pathsep}{os.environ["PATH"]}')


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


class PublishTest(ScriptTest):
    """A patch, an --out folder and the 'mine' key pair, for the tests that
    publish an update."""

    def setUp(self):
        super().setUp()
        self.patch = self.tmp / 'patch.exe'
        self.patch.write_bytes(windows_program(b'the patch'))
        self.out = self.tmp / 'upload'
        self.private = keys() / 'mine' / 'update-private.pem'
        self.public = keys() / 'mine' / 'update-public.pem'


class LoopbackServer(TestServer):
    """The end-to-end tests' canned-answer server on 127.0.0.1, at a port of
    its own (the Wine tests keep theirs); it stops by itself after
    SERVER_LIFETIME seconds, should its test hang."""

    def __init__(self):
        super().__init__(0)
        self.port = self.httpd.server_address[1]
        self.base = f'http://127.0.0.1:{self.port}'
        self.timer = threading.Timer(SERVER_LIFETIME, self.httpd.shutdown)
        self.timer.daemon = True

    def __enter__(self):
        super().__enter__()
        self.timer.start()
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        super().__exit__(*exc)


class FolderAnswers(dict):
    """Answers read from a folder as it is at each request, as a web server
    serves its folder."""

    def __init__(self, folder):
        super().__init__()
        self.folder = folder

    def get(self, path, default=None):
        file = self.folder / urllib.parse.unquote(path).lstrip('/')
        return Answer(file.read_bytes()) if file.is_file() else default


def folder_server(folder):
    server = LoopbackServer()
    server.answers = FolderAnswers(folder)
    return server
