"""The real programs start their target, wait for it, and end with the right code."""
import os
import shutil
import unittest

from harness import (BUILD, DIAGNOSE_CAPTION, HTTP_PORT, INACTIVE_FILES, REINSTALL, USAGE_CAPTION,
                     VERSION_PATH, LauncherTest, RestoreWatch)
from http_server import Answer, TestServer


class TargetRun(LauncherTest):

    def test_game_launcher_starts_generals_and_ends_with_0_a_second_after_it(self):
        before = self.folder.listing()
        run = self.folder.run(target_exit=7, target_delay_ms=300)
        self.assertEqual(run.code, 0, 'the target\'s own exit code is not passed on')
        self.assertEqual(run.boxes, [])
        [target] = run.target_runs
        self.assertEqual(target['command_line'], '-showTeamDot')
        self.assertTrue(target['folder'].endswith('\\game'), target['folder'])
        creates = run.calls('kernel32.CreateProcessA')
        self.assertEqual(len(creates), 1, creates)
        self.assertIn('"generals.exe"', creates[0])
        self.assertUnchanged(before, self.folder.listing())

    def test_the_restore_waits_a_second_after_the_target_ends(self):
        # A game that runs for three seconds finds its files active until it
        # ends: the first rename back (any inactive name comes back) comes a
        # second after its end, not a second after its start.
        watch = RestoreWatch([self.folder.path / name for name in INACTIVE_FILES])
        run = self.folder.run(target_delay_ms=3000, watchers=[watch])
        [target] = run.target_runs
        self.assertIsNotNone(watch.seen_at, 'the folder was restored')
        after_end = watch.seen_at * 1000 - target['end_ms']
        self.assertGreaterEqual(target['end_ms'] - target['start_ms'], 3000)
        self.assertGreaterEqual(after_end, 1000)
        self.assertLess(after_end, 3000, 'restored soon after the wait')

    def test_pass_through_options_and_launch(self):
        (self.folder.path / 'generals.exe').rename(self.folder.path / 'other.exe')
        run = self.folder.run(['-quickstart', '-mapscriptdebug', '-launch', 'other.exe'])
        self.assertEqual(run.code, 0)
        [target] = run.target_runs
        self.assertEqual(target['command_line'], '-showTeamDot -noshellmap -win -scriptDebug')
        self.assertIn('"other.exe"', run.calls('kernel32.CreateProcessA')[0])

    def test_missing_target_is_reported_with_exit_3(self):
        (self.folder.path / 'generals.exe').unlink()
        before = self.folder.listing()
        self.assertRefused(self.folder.run(['-quickstart']), before, 3, REINSTALL, 'Error')


class MisspeltOptions(LauncherTest):
    """The self-check and the usage, however a player or a front-end spells
    them, start nothing."""

    def test_each_spelling_starts_nothing(self):
        rows = [
            # first words, the caption of the one window shown, exit code
            (['--diagnose'], DIAGNOSE_CAPTION, 1),
            (['-Diagnose', '-quickstart'], DIAGNOSE_CAPTION, 1),
            (['-help'], USAGE_CAPTION, 0),
            (['--help'], USAGE_CAPTION, 0),
            (['/?'], USAGE_CAPTION, 0),
        ]
        # The check finds problems here: no launcher.ini Version, no server.
        before = self.folder.listing()
        for args, caption, code in rows:
            with self.subTest(' '.join(args)):
                run = self.folder.run(args, read=[caption])
                self.assertEqual(run.code, code)
                # The self-check's report has a window of its own, the usage
                # a message box: either way the one window shown.
                self.assertIn(caption, run.texts)
                self.assertEqual([b.caption for b in run.boxes],
                                 [] if caption == DIAGNOSE_CAPTION else [caption])
                self.assertEqual(run.target_runs, [])
                self.assertEqual(run.calls('user32.CreateDialogParamA'), [], 'no splash')
                self.assertUnchanged(before, self.folder.listing())
        # As a later word, an unknown word like any other: the game starts.
        run = self.folder.run(['-quickstart', '--help'])
        self.assertEqual(run.boxes, [])
        self.assertEqual(len(run.target_runs), 1)


class StartedFromAnotherFolder(LauncherTest):
    """A desktop shortcut, a front-end or a terminal in the home folder: the
    launcher takes every name from the game folder all the same."""
    settings = {'Version': '1.0.5'}

    def test_the_game_folder_is_the_working_folder(self):
        shutil.copy(BUILD / 'stubs' / 'stub_target.exe', self.folder.path / 'other.exe')
        before = self.folder.listing()
        around = set(os.listdir(self.folder.root))
        with TestServer(HTTP_PORT) as server:
            # launcher.ini's Version is found: the same version, no message.
            server.answers[VERSION_PATH] = Answer('1.0.5\nYES\nhttp://127.0.0.1/patch.exe\n')
            run = self.folder.run(['-ExPack01', '-launch', 'other.exe'], cwd=self.folder.root,
                                  program=str(self.folder.path / 'gamelauncher.exe'))
        self.assertEqual(run.code, 0)
        self.assertEqual(run.boxes, [])
        self.assertEqual(server.paths(), [VERSION_PATH])
        [target] = run.target_runs
        self.assertTrue(target['folder'].endswith('\\game'), target['folder'])
        self.assertIn('QueltExpack01.big', target['names'])
        self.assertIn('"other.exe"', run.calls('kernel32.CreateProcessA')[0])
        self.assertUnchanged(before, self.folder.listing())
        # Nothing of the launcher's lands in the folder it was started in.
        self.assertEqual(set(os.listdir(self.folder.root)) - around,
                         {'target-record.txt', 'wine-trace.log'})


class EditorRun(LauncherTest):

    target = 'worldbuilder.exe'

    def test_editor_launcher_starts_worldbuilder(self):
        before = self.folder.listing()
        run = self.folder.run(['-particleEditor'], program='editorlauncher.exe')
        self.assertEqual(run.code, 0)
        [target] = run.target_runs
        self.assertEqual(target['command_line'], '-showTeamDot -win -particleEdit')
        self.assertIn('"worldbuilder.exe"', run.calls('kernel32.CreateProcessA')[0])
        self.assertUnchanged(before, self.folder.listing())


if __name__ == '__main__':
    unittest.main(verbosity=2)
