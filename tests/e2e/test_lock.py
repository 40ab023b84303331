"""One launcher per game folder: a second start while the game runs changes
nothing and says who holds the folder, the game of a killed launcher keeps
it, a lock left behind is taken, and without the lock no update is
installed; an update offered after a cut-off run meets a folder already put
back. The install script runs only system programs, waits while the lock is
held, runs the patch holding it, and gives up when it stays held."""
import os
import re
import shutil
import signal
import stat
import subprocess
import time
import unittest

from harness import (ALREADY_RUNNING, BUILD, EXIT_ALREADY_RUNNING, GAME_RUNS, HTTP_PORT, NO_LOCK,
                     OTHER_HOLDS, VERSION_PATH, WINE, LauncherTest, wait_for, wine_env,
                     wine_quiet)
from http_server import Answer, TestServer

PATCH_PATH = '/patch.exe'
OFFER = 'There is a new update available (1.0.6), the launcher will now download it.'


class OneLauncherPerFolder(LauncherTest):
    settings = {'Version': '1.0.5'}

    def serve_update(self):
        server = TestServer(HTTP_PORT)
        server.answers[VERSION_PATH] = Answer(
            f'1.0.6\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n')
        server.answers[PATCH_PATH] = Answer((BUILD / 'stubs' / 'stub_patch.exe').read_bytes())
        return server

    def patch_env(self, **extra):
        record = self.folder.root / 'patch-record.txt'
        return record, {'STUB_PATCH_RECORD': self.folder.windows_path(record), **extra}

    def test_a_second_start_while_the_game_runs_changes_nothing(self):
        self.folder.write_settings({'DisableInetUpdate': 'Yes'})
        before = self.folder.listing()
        first = self.folder.start_until_target(['-ExPack01'], target_delay_ms=8000)
        try:
            second = self.folder.run(program='editorlauncher.exe')
        finally:
            code = first.wait(timeout=60)
        self.assertEqual(second.code, EXIT_ALREADY_RUNNING)
        # Topmost: in front of a splash the other launcher shows after it.
        self.assertOneBox(second, ALREADY_RUNNING, 'Launcher', kind=0x40030)
        self.assertEqual(second.target_runs, [], 'the second launcher started nothing')
        self.assertEqual(second.calls('kernel32.MoveFileA'), [])
        self.assertEqual(code, 0)
        self.assertUnchanged(before, self.folder.listing())

    def test_the_game_of_a_killed_launcher_holds_the_folder_until_it_ends(self):
        self.folder.write_settings({'DisableInetUpdate': 'Yes'})
        before = self.folder.listing()
        first = self.folder.start_until_target(['-ExPack01'])
        lock = self.folder.path / 'launcher.lck'
        # The lock names the launcher and, once started, its game.
        self.assertTrue(wait_for(lambda: b'game=' in lock.read_bytes(), timeout=10))
        self.assertRegex(lock.read_bytes(), rb'^launcher=\d+\r\ngame=\d+\r\n$')
        first.send_signal(signal.SIGKILL)  # the launcher alone: its game runs on
        first.wait()
        try:
            active = self.folder.listing()
            self.assertIn('QueltExpack01.big', active)
            second = self.folder.run()
            self.assertEqual(second.code, EXIT_ALREADY_RUNNING)
            self.assertOneBox(second, GAME_RUNS, 'Launcher', kind=0x40030)
            self.assertEqual(second.target_runs, [])
            self.assertUnchanged(active, self.folder.listing())
        finally:
            self.folder.kill_processes()
        # Once the game has ended, the folder is free, and a start puts it back.
        self.assertTrue(wait_for(lambda: not lock.exists(), timeout=10))
        self.assertEqual(self.folder.run().code, 0)
        self.assertUnchanged(before, self.folder.listing())

    def test_the_install_script_and_the_browser_hold_nothing_of_the_lock(self):
        lock = self.folder.path / 'launcher.lck'
        # The install script: the patch runs once the launcher has ended, so
        # the script did not keep the launcher's lock.
        record, env = self.patch_env()
        with self.serve_update():
            run = self.folder.run(env=env)
        self.assertEqual(run.code, 0)
        self.assertTrue(wait_for(record.exists, timeout=20), 'the patch ran')
        self.assertTrue(wait_for(lambda: not self.folder.exists('launcher.bat'), timeout=20))
        self.assertFalse(lock.exists())
        # The browser still runs when the launcher has ended; the lock is gone.
        marker = self.folder.root / 'browser.txt'
        script = self.folder.root / 'browser.sh'
        script.write_text(f'#!/bin/sh\necho started >> {marker}\nsleep 8\necho ended >> {marker}\n')
        script.chmod(script.stat().st_mode | stat.S_IEXEC)
        wine_quiet('reg', 'add', r'HKCU\Software\Wine\WineBrowser', '/v', 'Browsers', '/d',
                   str(script), '/f')
        server = TestServer(HTTP_PORT)
        server.answers[VERSION_PATH] = Answer('1.0.6\nNO\nhttp://www.karvend2.test/download\n')
        with server:
            run = self.folder.run()
        self.assertEqual(run.code, 0)
        self.assertTrue(wait_for(marker.exists, timeout=10), 'the browser was started')
        self.assertTrue(wait_for(lambda: not lock.exists(), timeout=3), 'the lock is free')
        self.assertNotIn('ended', marker.read_text(), 'while the browser runs')

    def test_an_update_after_a_cut_off_run_meets_the_plain_folder(self):
        # The patch brings a new QueltArt.Quelt. Had it run while the killed
        # run's QueltArt.big was still there, nothing could ever be put back.
        before = self.folder.listing()
        self.folder.kill_during_target(['-ExPack01'])
        self.assertTrue(self.folder.exists('QueltArt.big'), 'killed while active')
        record, env = self.patch_env(STUB_PATCH_WRITE='QueltArt.Quelt')
        with self.serve_update() as server:
            run = self.folder.run(env=env)
        self.assertEqual([b.text for b in run.boxes], [OFFER])
        self.assertIn(PATCH_PATH, server.paths())
        self.assertTrue(wait_for(record.exists, timeout=60), 'the patch ran')
        wait_for(lambda: not self.folder.exists('launcher.bat'), timeout=10)
        self.assertEqual((self.folder.path / 'QueltArt.Quelt').read_bytes(),
                         b'written by the patch\n')
        # The next start activates and restores the patched archive.
        self.folder.write_settings({'Version': '1.0.6', 'DisableInetUpdate': 'Yes'})
        after_patch = self.folder.listing()
        again = self.folder.run(['-ExPack01'])
        self.assertEqual(again.code, 0)
        self.assertEqual(len(again.target_runs), 1)
        self.assertUnchanged(after_patch, self.folder.listing())
        for name in ('launcher.lck', 'launcher.journal', 'update.tmp', 'launcher.bat'):
            self.assertFalse(self.folder.exists(name), name)
        self.assertEqual(set(before) - set(after_patch), set())

    def test_a_lock_left_behind_is_taken_and_one_that_cannot_be_had_stops_the_update(self):
        rows = [
            # note, what is in the way, whether the update installs
            ('a read-only hidden lock of a cut-off run', 'file', True),
            ('a folder named launcher.lck', 'folder', False),
        ]
        for note, kind, installs in rows:
            with self.subTest(note):
                lock = self.folder.path / 'launcher.lck'
                if kind == 'file':
                    lock.write_bytes(b'')
                    # One attribute a call: Wine's attrib takes only the last of several.
                    for attribute in ('+r', '+h'):
                        wine_quiet('cmd', '/c', 'attrib', attribute, self.folder.windows_path(lock))
                    self.assertEqual(lock.stat().st_mode & 0o222, 0, 'Wine made it read-only')
                else:
                    lock.mkdir()
                record, env = self.patch_env()
                with self.serve_update() as server:
                    run = self.folder.run(env=env, read=['Launcher'])
                # The relay trace may cut a long text: each box as the player reads it.
                texts = [run.texts.get(b.caption, b.text) for b in run.boxes]
                if installs:
                    self.assertEqual(texts, [OFFER])
                    self.assertEqual(run.code, 0)
                    self.assertTrue(wait_for(record.exists, timeout=60), 'the patch ran')
                    self.assertTrue(wait_for(lambda: not lock.exists(), timeout=30))
                else:
                    self.assertEqual(texts, [OFFER, NO_LOCK])
                    self.assertNotIn(PATCH_PATH, server.paths(), 'nothing was downloaded')
                    self.assertEqual(len(run.target_runs), 1, 'the run went on')
                    self.assertTrue(lock.is_dir())
                    lock.rmdir()


class InstallScript(LauncherTest):
    """The install script as a launcher writes it, run by Wine's command
    interpreter in the game folder while another program holds the lock."""
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        # A normal install, whose patch keeps a copy of the script it was run by.
        record = self.folder.root / 'first-patch.txt'
        server = TestServer(HTTP_PORT)
        server.answers[VERSION_PATH] = Answer(
            f'1.0.6\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n')
        server.answers[PATCH_PATH] = Answer((BUILD / 'stubs' / 'stub_patch.exe').read_bytes())
        with server:
            self.folder.run(env={'STUB_PATCH_RECORD': self.folder.windows_path(record)})
        self.assertTrue(wait_for(lambda: not self.folder.exists('launcher.bat'), timeout=30))
        self.script = (self.folder.root / 'first-patch.txt.bat').read_bytes()
        self.assertIn(b'patch_1.0.6.exe', self.script)
        self.patch_record = self.folder.root / 'patch-record.txt'
        self.planted = self.folder.root / 'planted.txt'
        self.addCleanup(self.folder.kill_processes)

    def hold_lock(self, ms):
        """Another program holds launcher.lck for `ms`, opened without sharing."""
        (self.folder.path / 'launcher.lck').write_bytes(b'')
        env = wine_env()
        env.update(STUB_HOLD='launcher.lck', STUB_HOLD_DELETE='1', STUB_HOLD_MS=str(ms),
                   STUB_RECORD=self.folder.windows_path(self.folder.root / 'holder.txt'))
        subprocess.run([WINE, 'generals.exe'], cwd=self.folder.path, env=env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)

    def start_script(self, script, **env):
        (self.folder.path / 'launcher.bat').write_bytes(script)
        run_env = wine_env()
        run_env.update(STUB_PATCH_RECORD=self.folder.windows_path(self.patch_record),
                       STUB_RECORD=self.folder.windows_path(self.planted), **env)
        log = open(self.folder.root / 'script.log', 'wb')
        self.addCleanup(log.close)
        return subprocess.Popen([WINE, 'cmd', '/c', 'launcher.bat'], cwd=self.folder.path,
                                env=run_env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def plant_ping(self):
        # What the command interpreter would run for a bare "ping": each
        # leaves a mark, and the batch file never returns.
        (self.folder.path / 'ping.bat').write_bytes(
            b'echo planted >> ' + self.folder.windows_path(self.planted).encode() + b'\r\n'
            b':x\r\ngoto x\r\n')
        for name in ('ping.exe', 'ping.com'):
            shutil.copy(BUILD / 'stubs' / 'stub_target.exe', self.folder.path / name)

    def test_it_waits_runs_only_system_programs_and_holds_the_lock_while_the_patch_runs(self):
        self.plant_ping()
        self.hold_lock(4000)
        started = time.time()
        script = self.start_script(self.script, STUB_PATCH_DELAY_MS='8000')
        try:
            self.assertTrue(wait_for(self.patch_record.exists, timeout=30), 'the patch ran')
            ran = dict(line.split('=', 1) for line in self.patch_record.read_text().splitlines())
            self.assertGreater(int(ran['start_ms']) / 1000 - started, 3, 'after the lock was free')
            self.assertFalse(self.planted.exists(), 'a planted ping ran')
            # While the patch runs, no launcher starts in the folder.
            before = self.folder.listing()
            during = self.folder.run()
            self.assertEqual(during.code, EXIT_ALREADY_RUNNING)
            self.assertOneBox(during, OTHER_HOLDS, 'Launcher', kind=0x40030)
            self.assertEqual(during.target_runs, [])
            self.assertUnchanged(before, self.folder.listing())
            script.wait(timeout=60)
        finally:
            script.kill()
        self.assertFalse(self.folder.exists('launcher.bat'))
        self.assertFalse(self.folder.exists('launcher.lck'))
        self.assertTrue(self.folder.exists('patch_1.0.6.exe'), 'the patch stays')

    def test_a_lock_that_stays_held_makes_it_give_up_without_the_patch(self):
        # Ten minutes made three tries.
        quick = re.sub(rb'GTR 600\b', b'GTR 3', self.script)
        self.assertNotEqual(quick, self.script)
        self.hold_lock(60000)
        script = self.start_script(quick)
        try:
            script.wait(timeout=30)
        finally:
            script.kill()
        self.assertFalse(self.patch_record.exists(), 'the patch ran')
        self.assertFalse(self.folder.exists('launcher.bat'), 'the script deleted itself')
        self.assertTrue(self.folder.exists('launcher.lck'), 'the holder\'s lock is left alone')
        self.assertTrue(self.folder.exists('patch_1.0.6.exe'), 'the patch waits for the next start')

    def test_no_offer_while_a_script_waits(self):
        # A folder of the lock's name: the script waits for good.
        (self.folder.path / 'launcher.lck').mkdir()
        script = self.start_script(self.script)
        try:
            time.sleep(3)
            self.assertIsNone(script.poll(), 'the script waits')
            server = TestServer(HTTP_PORT)
            server.answers[VERSION_PATH] = Answer(
                f'1.0.7\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n')
            with server:
                run = self.folder.run()
            self.assertEqual(run.boxes, [])
            self.assertEqual(server.paths(), [], 'no server was asked')
            self.assertEqual(len(run.target_runs), 1, 'the run went on')
            self.assertEqual((self.folder.path / 'launcher.bat').read_bytes(), self.script)
        finally:
            self.folder.kill_processes()
            script.kill()


if __name__ == '__main__':
    unittest.main(verbosity=2)
