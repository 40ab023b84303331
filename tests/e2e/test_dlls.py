"""The DLLs the launcher needs only now and then (WinINet, the common
controls, the shell) come from the system folder, when first needed: a copy
planted in the game folder is never loaded, and a run without an update loads
none of them."""
import re
import shutil
import unittest

from harness import (BUILD, HTTP_PORT, NO_COMMON_CONTROLS, VERSION_PATH, LauncherTest,
                     wait_for)
from http_server import Answer, TestServer

PLANTED = ['wininet.dll', 'comctl32.dll', 'shell32.dll']
# Wine takes a native DLL of these names, where it finds one, before its own.
PREFER_NATIVE = 'mscoree,mshtml=;wininet,comctl32,shell32=n,b'
PATCH_PATH = '/patch.exe'


class PlantedDlls(LauncherTest):
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        for name in PLANTED:
            shutil.copy(BUILD / 'stubs' / 'planted_dll.dll', self.folder.path / name)
        self.marker = self.folder.root / 'planted-dll-loaded.txt'

    def run_planted(self, env=None, **kw):
        env = {'WINEDLLOVERRIDES': PREFER_NATIVE,
               'STUB_DLL_MARKER': self.folder.windows_path(self.marker), **(env or {})}
        return self.folder.run(env=env, **kw)

    def loaded_by(self):
        return self.marker.read_text(errors='replace') if self.marker.exists() else ''

    def test_a_dll_in_the_game_folder_would_be_taken_by_a_bare_name(self):
        # The set-up works: the game stand-in loads wininet.dll by its bare
        # name, from the game folder, and the planted copy says so.
        self.folder.write_settings({'DisableInetUpdate': 'Yes'})
        run = self.run_planted(env={'STUB_LOAD_DLL': 'wininet.dll'})
        self.assertEqual(run.code, 0)
        self.assertIn('wininet.dll loaded by', self.loaded_by())

    def test_the_launcher_never_loads_a_planted_dll(self):
        patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        rows = [
            ('an update check that finds nothing', '1.0.5\nYES\nhttp://127.0.0.1/patch.exe\n', 1),
            ('a download and its install',
             f'1.0.6\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n', 0),
        ]
        for note, version_file, target_runs in rows:
            with self.subTest(note):
                self.marker.unlink(missing_ok=True)
                with TestServer(HTTP_PORT) as server:
                    server.answers[VERSION_PATH] = Answer(version_file)
                    server.answers[PATCH_PATH] = Answer(patch)
                    run = self.run_planted(env={'STUB_PATCH_RECORD': self.folder.windows_path(
                        self.folder.root / 'patch-record.txt')})
                self.assertEqual(self.loaded_by(), '')
                self.assertEqual(run.code, 0)
                self.assertIn(VERSION_PATH, server.paths(), 'the check was made')
                self.assertEqual(len(run.target_runs), target_runs)
                if target_runs == 0:
                    self.assertIn(PATCH_PATH, server.paths(), 'the patch was downloaded')
                    self.assertTrue(wait_for(lambda: not self.folder.exists('launcher.bat'),
                                             timeout=60), 'the patch ran')


class DllsThatCannotBeLoaded(LauncherTest):
    """A DLL or a function the system cannot give is the failure it stands
    for, never a crash."""
    settings = {'Version': '1.0.5'}

    def test_each_is_the_failure_it_stands_for(self):
        download = f'1.0.6\nYES\nhttp://127.0.0.1:{HTTP_PORT}{PATCH_PATH}\n'
        rows = [
            # note, the DLL Wine refuses, version file, boxes (caption, text), target runs
            ('no WinINet: no connection, silent', 'wininet', download, [], 1),
            ('no common controls: the download is refused', 'comctl32', download,
             [('New Update Available', None), ('Launcher', NO_COMMON_CONTROLS)], 1),
            # WinINet imports the shell itself, so the shell cannot be taken
            # away alone: the program it starts for a page is. The offer is
            # made and taken, the page cannot open, and the run goes on.
            ('no shell to open the page: the run goes on', 'winebrowser.exe',
             '1.0.6\nNO\nhttp://www.karvend2.test/download\n',
             [('New Update Available', 'There is a new update available (1.0.6), a browser '
               'window will be opened where you can download it.')], 1),
        ]
        patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        for note, dll, version_file, boxes, target_runs in rows:
            with self.subTest(note):
                with TestServer(HTTP_PORT) as server:
                    server.answers[VERSION_PATH] = Answer(version_file)
                    server.answers[PATCH_PATH] = Answer(patch)
                    run = self.folder.run(env={'WINEDLLOVERRIDES': f'mscoree,mshtml,{dll}='},
                                          read=['Launcher', 'New Update Available'])
                self.assertEqual(run.code, 0)
                self.assertEqual(len(run.boxes), len(boxes), run.boxes)
                for box, (caption, text) in zip(run.boxes, boxes):
                    self.assertEqual(box.caption, caption)
                    if text is not None:
                        self.assertEqual(run.texts[caption], text)
                self.assertEqual(len(run.target_runs), target_runs)
                if 'NO' in version_file:
                    self.assertEqual(len(run.calls('shell32.ShellExecuteA')), 1, 'the browser path')
                self.assertNotIn(PATCH_PATH, server.paths())
                self.assertFalse(self.folder.exists('update.tmp'))


class DllsOfARunWithoutUpdate(LauncherTest):

    def test_none_of_the_three_is_loaded(self):
        run = self.folder.run(env={'WINEDEBUG': 'err-all,fixme-all,+loaddll'})
        self.assertEqual(run.code, 0)
        loaded = re.findall(r'Loaded L"([^"]+)"', run.trace)
        self.assertTrue(any(n.lower().endswith('user32.dll') for n in loaded), loaded)
        names = {n.lower().rsplit('\\', 1)[-1] for n in loaded}
        self.assertEqual(names & set(PLANTED), set(), loaded)


if __name__ == '__main__':
    unittest.main(verbosity=2)
