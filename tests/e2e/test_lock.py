"""One launcher per game folder: a second start while the game runs changes
nothing, a lock left behind is taken, and without the lock no update is
installed; an update offered after a cut-off run meets a folder already put
back."""
import os
import unittest

from harness import (ALREADY_RUNNING, BUILD, EXIT_ALREADY_RUNNING, HTTP_PORT, NO_LOCK,
                     VERSION_PATH, LauncherTest, wait_for, wine_quiet)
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


if __name__ == '__main__':
    unittest.main(verbosity=2)
