"""The patch download: progress dialog, cancel, reports, and the install
through launcher.bat, against a real HTTP server on loopback."""
import hashlib
import socket
import threading
import subprocess
import time
import unittest

from harness import (BUILD, HTTP_PORT, PLAYERS_FOLDER, R1, VERSION_PATH, WINE, LauncherTest,
                     wait_for, wine_env)
from http_server import Answer, TestServer
from test_splash import SHOTS

PATCH_PATH = '/patch.exe'
SCRIPT_106 = (b'@echo off\r\r\nset held=\r\r\ngoto l0\r\r\n'
              b':l3\r\r\nset held=1\r\r\npatch_1.0.6.exe <nul\r\r\ngoto :eof\r\r\n'
              b':l5\r\r\nset n=0\r\r\n:l1\r\r\ncall :l3 >launcher.lck\r\r\n'
              b'if defined held goto :eof\r\r\nset /a n+=1\r\r\nif %n% GTR 600 goto :eof\r\r\n'
              b'"%SystemRoot%\\System32\\ping.exe" -n 2 127.0.0.1 >nul\r\r\ngoto l1\r\r\n'
              b':l0\r\r\ncall :l5 <launcher.bat\r\r\nif defined held del launcher.lck\r\r\n'
              b'del %0')


class DialogShot(threading.Thread):
    """Screenshots the "Downloading Patch" dialog once it shows progress."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.path = path
        self.seen = False

    def run(self):
        env = wine_env()
        while not self.stop.is_set():
            found = subprocess.run(['xdotool', 'search', '--name', '^Downloading Patch$'], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.seen = True
                time.sleep(0.8)
                # The dialog is alone on the empty desktop: trimming the
                # black around it leaves the dialog.
                subprocess.run(['import', '-window', 'root', '-trim', '+repage', str(self.path)],
                               env=env, capture_output=True)
                return
            self.stop.wait(0.1)


class DownloadTest(LauncherTest):
    """A folder with a version file offering 1.0.6 and a patch to download."""
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        self.patch_record = self.folder.root / 'patch-record.txt'

    def serve(self, patch):
        server = TestServer(HTTP_PORT)
        server.answers[VERSION_PATH] = Answer(
            f'1.0.6\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n')
        server.answers[PATCH_PATH] = patch
        return server

    def run_accepting(self, patch, keys=None, watchers=(), env=None):
        with self.serve(patch) as server:
            run = self.folder.run(keys=keys, watchers=watchers,
                                  env={'STUB_PATCH_RECORD': self.folder.windows_path(self.patch_record),
                                       **(env or {})})
        return run, server

    def patch_facts(self):
        """What the patch stand-in recorded, once the script has run it."""
        self.assertTrue(wait_for(self.patch_record.exists, timeout=60), 'the patch ran')
        wait_for(lambda: not self.folder.exists('launcher.bat'), timeout=10)
        return dict(line.split('=', 1) for line in self.patch_record.read_text(encoding='cp1252').splitlines())


class Download(DownloadTest):

    def test_complete_download_installs_and_ends_the_launcher(self):
        patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        SHOTS.mkdir(parents=True, exist_ok=True)
        shot = DialogShot(SHOTS / 'download-dialog.png')
        # Slow enough for the dialog to be seen, fast enough not to wait long.
        run, server = self.run_accepting(Answer(patch, chunk=8192, pause=0.1), watchers=[shot])
        self.assertEqual(run.code, 0)
        self.assertEqual([b.caption for b in run.boxes], ['New Update Available'])
        self.assertEqual(server.paths(), [VERSION_PATH, PATCH_PATH])
        self.assertTrue(shot.seen, 'the dialog "Downloading Patch" was shown')
        self.assertEqual(run.target_runs, [], 'the target is not started after an install')
        self.assertEqual((self.folder.path / 'patch_1.0.6.exe').read_bytes(), patch)
        self.assertFalse(self.folder.exists('update.tmp'))
        facts = self.patch_facts()  # the script outlives the launcher
        self.assertEqual(self.patch_record.with_name('patch-record.txt.bat').read_bytes(), SCRIPT_106)
        self.assertFalse(self.folder.exists('launcher.bat'), 'the script deletes itself')
        self.assertFalse(self.folder.exists('launcher.lck'))
        # The patch started once the launcher had ended: its program file
        # could be written, and it is byte for byte as before.
        self.assertEqual(facts['writable'], '1')
        self.assertGreaterEqual(int(facts['start_ms']) / 1000, run.finished_at - 0.5)
        self.assertEqual((self.folder.path / 'gamelauncher.exe').read_bytes(),
                         (BUILD / 'gamelauncher.exe').read_bytes())
        [start] = [c for c in run.calls('kernel32.CreateProcessA') if 'launcher.bat' in c]
        self.assertIn('"launcher.bat",00000000,', start)

    def test_a_patch_that_replaces_the_launcher_keeps_its_replacement(self):
        patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        run, _server = self.run_accepting(Answer(patch),
                                          env={'STUB_PATCH_REPLACE': 'the new launcher'})
        self.assertEqual(run.code, 0)
        facts = self.patch_facts()
        self.assertEqual(facts['writable'], '1')
        self.assertEqual((self.folder.path / 'gamelauncher.exe').read_bytes(), b'the new launcher')
        self.assertFalse(self.folder.exists('launcher.lck'))

    def test_the_script_waits_while_the_launcher_holds_its_lock(self):
        # The launcher holds launcher.lck, deleted on close, until its process
        # ends; here a helper holds it so instead, for four seconds. A lock
        # held past the script's ten minutes is in test_lock.py.
        rows = [('released after 4 s', 4000, 3.5, 15, False)]
        # The helper outlives a failed row too.
        self.addCleanup(self.folder.kill_processes, 'holder hold')
        for note, hold_ms, earliest, latest, lock_stays in rows:
            with self.subTest(note):
                self.patch_record.unlink(missing_ok=True)
                (self.folder.path / 'launcher.bat').write_bytes(SCRIPT_106)
                (self.folder.path / 'patch_1.0.6.exe').write_bytes(
                    (BUILD / 'stubs' / 'stub_patch.exe').read_bytes())
                (self.folder.path / 'launcher.lck').write_bytes(b'')
                env = wine_env()
                env.update(STUB_HOLD='launcher.lck', STUB_HOLD_DELETE='1', STUB_HOLD_MS=str(hold_ms),
                           STUB_PATCH_RECORD=self.folder.windows_path(self.patch_record))
                held_from = time.time()
                subprocess.run([WINE, 'generals.exe'], cwd=self.folder.path, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                with open(self.folder.root / 'script.log', 'wb') as log:
                    script = subprocess.Popen([WINE, 'cmd', '/c', 'launcher.bat'],
                                              cwd=self.folder.path, env=env, stdout=log,
                                              stderr=log, stdin=subprocess.DEVNULL)
                    facts = self.patch_facts()
                    script.wait(timeout=30)
                started = int(facts['start_ms']) / 1000 - held_from
                self.assertGreaterEqual(started, earliest)
                self.assertLess(started, latest)
                self.assertEqual(self.folder.exists('launcher.lck'), lock_stays)
                self.assertFalse(self.folder.exists('launcher.bat'))
                self.folder.kill_processes('holder hold')

    def test_cancel_during_a_slow_transfer(self):
        before = self.folder.listing()
        slow = Answer(b'P' * 4_000_000, chunk=8192, pause=0.05)
        run, _server = self.run_accepting(slow, keys={'Downloading Patch': 'Escape'})
        self.assertEqual([b.caption for b in run.boxes], ['New Update Available'])
        self.assertEqual(run.code, 0)
        self.assertEqual(len(run.target_runs), 1, 'the normal run follows')
        wait_for(lambda: not self.folder.exists('update.tmp'), timeout=5)
        self.assertUnchanged(before, self.folder.listing())

    def test_failed_downloads_report_and_go_on(self):
        cases = {
            'no length': (Answer(b'MZ' * 1000, mode='no_length'), False),
            'cut short': (Answer(b'MZ' * 1000, length=5000, mode='normal'), False),
            '404 with a length': (Answer(b'<html>Not Found</html>', status=404), False),
            'empty': (Answer(b''), False),
        }
        for note, (answer, temp_remains) in cases.items():
            with self.subTest(note):
                (self.folder.path / 'update.tmp').unlink(missing_ok=True)
                run, _server = self.run_accepting(answer)
                captions = [(b.caption, b.text, b.type) for b in run.boxes]
                self.assertEqual(captions, [
                    ('New Update Available', 'There is a new update available (1.0.6), the '
                     'launcher will now download it.', 0x41),
                    ('Authomatic Update', R1, 0x30)])
                self.assertNotEqual(run.boxes[1].owner, 0, 'owned by the dialog')
                self.assertEqual(run.code, 0)
                self.assertEqual(len(run.target_runs), 1, 'the normal run follows')
                self.assertFalse(self.folder.exists('patch_1.0.6.exe'))
                self.assertEqual(self.folder.exists('update.tmp'), temp_remains)


def closed_port():
    """A loopback port nothing listens on: a connection there is refused."""
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class BadLine(DownloadTest):
    """Downloads over a line that drops, from servers that move or fail."""
    ETAG = '"karvend-patch-1"'
    OFFER = 'There is a new update available (1.0.6), the launcher will now download it.'

    def patch_body(self, fill=b'A', size=600_000):
        """The stub patch with data after it: a program that still runs."""
        stub = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        return stub + fill * (size - len(stub))

    def version_file(self, body, mirrors=(), checksum=True, address=None):
        words = ['1.0.6', 'YES', address or f'http://127.0.0.1:{HTTP_PORT}{PATCH_PATH}']
        if checksum:
            words.append('sha256=' + hashlib.sha256(body).hexdigest())
        words += [f'mirror={m}' for m in mirrors]
        return '\r\n'.join(words) + '\r\n'

    def run_offer(self, version_file, answers):
        with TestServer(HTTP_PORT) as server:
            server.answers[VERSION_PATH] = Answer(version_file)
            server.answers.update(answers)
            run = self.folder.run(env={'STUB_PATCH_RECORD':
                                       self.folder.windows_path(self.patch_record)})
        return run, server

    def assertInstalled(self, run, body):
        self.assertEqual([b.text for b in run.boxes], [self.OFFER])
        self.assertEqual(run.code, 0)
        self.assertEqual(run.target_runs, [], 'the launcher ended for the install')
        self.assertEqual((self.folder.path / 'patch_1.0.6.exe').read_bytes(), body)
        for name in ('update.tmp', 'update.part'):
            self.assertFalse(self.folder.exists(name), name)

    def test_a_broken_transfer_goes_on_with_the_rest(self):
        body = self.patch_body()
        other = self.patch_body(b'B')
        cut = 150_000
        tag = self.ETAG

        def answer(drop_times=None, **options):
            return Answer(body, etag=tag, ranges=True, chunk=16384,
                          drop_after=cut if drop_times else None, drop_times=drop_times, **options)
        # note, answers, (Range, If-Range, status) of each patch request, patch installed
        rows = [
            ('dropped once', answer(1), [(None, None, 200), (f'bytes={cut}-', tag, 206)], body),
            ('dropped three times', answer(3),
             [(None, None, 200)] + [(f'bytes={cut * n}-', tag, 206) for n in (1, 2, 3)], body),
            ('a server that ignores Range: the whole patch again',
             Answer(body, etag=tag, chunk=16384, drop_after=cut, drop_times=1),
             [(None, None, 200), (f'bytes={cut}-', tag, 200)], body),
            ('a new patch uploaded between the tries: the whole new one',
             [answer(1), Answer(other, etag='"karvend-patch-2"', ranges=True)],
             [(None, None, 200), (f'bytes={cut}-', tag, 200)], other),
        ]
        for note, answers, asked, installed in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                run, server = self.run_offer(self.version_file(installed, checksum=False),
                                             {PATCH_PATH: answers})
                requests = server.requests_for(PATCH_PATH)
                self.assertEqual([(r.range, r.if_range, r.status) for r in requests], asked)
                # Only the missing bytes travel again, unless the whole must.
                if asked[-1][2] == 206:
                    self.assertEqual(sum(r.sent for r in requests), len(body))
                self.assertInstalled(run, installed)

    def test_a_reset_connection_goes_on_with_the_rest(self):
        body = self.patch_body()
        run, server = self.run_offer(self.version_file(body), {PATCH_PATH: Answer(
            body, etag=self.ETAG, ranges=True, chunk=16384, pause=0.05, drop_after=150_000,
            drop_times=1, drop_reset=True)})
        first, second = server.requests_for(PATCH_PATH)
        # A reset may throw away what had not been read yet: the rest is asked
        # from where update.tmp ends. The pauses let the launcher read some
        # bytes before the reset; without them it may have none and rightly
        # start over.
        self.assertRegex(second.range or '', r'^bytes=\d+-$')
        start = int(second.range[len('bytes='):-1])
        self.assertTrue(0 < start <= 150_000, second.range)
        self.assertEqual((second.if_range, second.status), (self.ETAG, 206))
        self.assertInstalled(run, body)

    def test_mirrors(self):
        body = self.patch_body()
        mirror = f'http://127.0.0.1:{HTTP_PORT}/mirror/patch.exe'
        serving = Answer(body, etag='"mirror"', ranges=True)
        cut = 150_000
        # note, the patch address's answers, with a checksum, what the mirror is asked
        rows = [
            ('the address refuses, the mirror serves', Answer('no', status=403), False, [None]),
            ('with a checksum the bytes go on at the mirror, without If-Range',
             [Answer(body, etag=self.ETAG, ranges=True, drop_after=cut), Answer('no', status=404)],
             True, [f'bytes={cut}-']),
        ]
        for note, main, checksum, asked in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                run, server = self.run_offer(self.version_file(body, [mirror], checksum),
                                             {PATCH_PATH: main, '/mirror/patch.exe': serving})
                requests = server.requests_for('/mirror/patch.exe')
                self.assertEqual([r.range for r in requests], asked)
                self.assertEqual([r.if_range for r in requests], [None])
                self.assertInstalled(run, body)

    def test_every_address_down(self):
        before = self.folder.listing()
        body = self.patch_body()
        down = [f'http://127.0.0.1:{closed_port()}/patch.exe' for _ in range(2)]
        run, _server = self.run_offer(self.version_file(body, down[1:], address=down[0]), {})
        self.assertEqual([(b.caption, b.text) for b in run.boxes],
                         [('New Update Available', self.OFFER), ('Authomatic Update', R1)])
        self.assertNotEqual(run.boxes[1].owner, 0, 'owned by the dialog')
        # Five tries an address, 1 + 2 + 4 + 8 s apart.
        [(_, _, offered), (_, _, reported)] = run.answered
        self.assertGreaterEqual(reported - offered, 2 * 15)
        self.assertLess(reported - offered, 2 * 15 + 20)
        self.assertEqual(len(run.target_runs), 1, 'the game starts')
        self.assertUnchanged(before, self.folder.listing())

    def test_a_killed_launcher_goes_on_at_the_next_start(self):
        body = self.patch_body(size=4_000_000)
        version_file = self.version_file(body)
        with TestServer(HTTP_PORT) as server:
            server.answers[VERSION_PATH] = Answer(version_file)
            server.answers[PATCH_PATH] = [
                Answer(body, etag=self.ETAG, ranges=True, chunk=32768, pause=0.05),
                Answer(body, etag=self.ETAG, ranges=True)]
            temp = self.folder.path / 'update.tmp'
            killed = self.folder.kill_when(
                lambda: self.folder.exists('update.part') and temp.exists() and
                temp.stat().st_size >= 1_000_000)
            self.assertTrue(killed, 'the download got under way')
            held = temp.stat().st_size
            self.assertLess(held, len(body))
            self.assertEqual((self.folder.path / 'update.part').read_bytes(),
                             b'version=1.0.6\r\naddress=http://127.0.0.1:%d/patch.exe\r\n'
                             b'validator=%s\r\nlength=%d\r\n'
                             % (HTTP_PORT, self.ETAG.encode(), len(body)))
            run = self.folder.run(env={'STUB_PATCH_RECORD':
                                       self.folder.windows_path(self.patch_record)})
        resumed = server.requests_for(PATCH_PATH)[-1]
        self.assertEqual((resumed.range, resumed.if_range, resumed.status),
                         (f'bytes={held}-', self.ETAG, 206))
        self.assertEqual(resumed.sent, len(body) - held, 'only the missing bytes')
        self.assertInstalled(run, body)
        self.assertEqual(self.patch_facts()['ran'], '1')

    def test_only_a_record_of_this_offer_is_gone_on_with(self):
        body = self.patch_body()
        held = 200_000
        address = f'http://127.0.0.1:{HTTP_PORT}{PATCH_PATH}'
        # note, the record's version, update.tmp, the patch request's Range
        rows = [('this version', '1.0.6', body[:held], f'bytes={held}-'),
                ('another version', '1.0.4', b'X' * held, None)]
        for note, version, temp, asked in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                (self.folder.path / 'update.tmp').write_bytes(temp)
                (self.folder.path / 'update.part').write_bytes(
                    f'version={version}\r\naddress={address}\r\nvalidator={self.ETAG}\r\n'
                    f'length={len(body)}\r\n'.encode())
                run, server = self.run_offer(self.version_file(body),
                                             {PATCH_PATH: Answer(body, etag=self.ETAG,
                                                                 ranges=True)})
                self.assertEqual([r.range for r in server.requests_for(PATCH_PATH)], [asked])
                self.assertInstalled(run, body)


class DownloadInAPlayersFolder(DownloadTest):
    """An update installed in a folder whose path has spaces and 'é'."""
    game = PLAYERS_FOLDER
    test_complete_download = Download.test_complete_download_installs_and_ends_the_launcher


if __name__ == '__main__':
    unittest.main(verbosity=2)
