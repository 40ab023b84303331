"""The patch download: progress dialog, cancel, reports, and the install
through launcher.bat, against a real HTTP server on loopback."""
import threading
import subprocess
import time
import unittest

from harness import (BUILD, HTTP_PORT, PLAYERS_FOLDER, R1, VERSION_PATH, WINE, LauncherTest,
                     wait_for, wine_env)
from http_server import Answer, TestServer
from test_splash import SHOTS

PATCH_PATH = '/patch.exe'
SCRIPT_106 = (b'set n=0\r\r\n:l1\r\r\ndel launcher.lck\r\r\nif not EXIST launcher.lck goto l2\r\r\n'
              b'set /a n+=1\r\r\nif %n% GTR 30 goto l2\r\r\nping -n 2 127.0.0.1 >nul\r\r\n'
              b'goto l1\r\r\n:l2\r\r\npatch_1.0.6.exe\r\r\ndel %0')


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
        self.assertFalse(self.folder.exists('launcher.lck'), 'the script deletes the lock')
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
        # The launcher holds launcher.lck until its process ends; here a
        # helper holds it instead: for four seconds, then for longer than the
        # script waits (30 tries a second apart), after which the patch runs
        # anyway.
        rows = [('released after 4 s', 4000, 3.5, 15, False),
                ('held past the bound', 120000, 25, 45, True)]
        for note, hold_ms, earliest, latest, lock_stays in rows:
            with self.subTest(note):
                self.patch_record.unlink(missing_ok=True)
                (self.folder.path / 'launcher.bat').write_bytes(SCRIPT_106)
                (self.folder.path / 'patch_1.0.6.exe').write_bytes(
                    (BUILD / 'stubs' / 'stub_patch.exe').read_bytes())
                (self.folder.path / 'launcher.lck').write_bytes(b'')
                env = wine_env()
                env.update(STUB_HOLD='launcher.lck', STUB_HOLD_MS=str(hold_ms),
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
                subprocess.run(['pkill', '-KILL', '-f', 'holder hold'], check=False)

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


class DownloadInAPlayersFolder(DownloadTest):
    """An update installed in a folder whose path has spaces and 'é'."""
    game = PLAYERS_FOLDER
    test_complete_download = Download.test_complete_download_installs_and_ends_the_launcher


if __name__ == '__main__':
    unittest.main(verbosity=2)
