"""gamelauncher.exe -diagnose under Wine: one message box, a line per check,
read whole as the player sees it; nothing started, renamed or left behind;
exit code 0 when every check is OK, else 1."""
import contextlib
import os
import pathlib
import re
import subprocess
import unittest

from harness import (DIAGNOSE_CAPTION, HTTP_PORT, REG_VIEW, VERSION_PATH, WINE, InstallFolder,
                     LauncherTest, delete_language_key, set_language, wine_env)
from http_server import Answer, TestServer

NO_ADDRESS_BUILD = os.environ.get('E2E_NO_ADDRESS_BUILD', '')
VIEW_64 = '/reg:64'
SET_LANGUAGE = (r'wine reg add "HKLM\SOFTWARE\Electronic Arts\EA Games\Generals" /v Language '
                r'/t REG_SZ /d ')


@contextlib.contextmanager
def read_only(folder):
    """Makes `folder` refuse new names for every process, root's and the
    wineserver's too: the tests run as root, who ignores permission bits.
    A read-only bind mount where mounts are allowed, else the immutable
    attribute; skips the test where neither is to be had."""
    ways = [(['mount', '--bind', '-o', 'ro', str(folder), str(folder)], ['umount', str(folder)]),
            (['chattr', '+i', str(folder)], ['chattr', '-i', str(folder)])]
    for make, undo in ways:
        if subprocess.run(make, capture_output=True).returncode != 0:
            continue
        if not writable(folder):
            break
        subprocess.run(undo, capture_output=True, check=True)
    else:
        raise unittest.SkipTest('no way to make a folder read-only for root here: neither a '
                                'read-only bind mount (needs CAP_SYS_ADMIN) nor chattr +i (needs '
                                'a file system with the attribute, and CAP_LINUX_IMMUTABLE)')
    try:
        yield
    finally:
        subprocess.run(undo, capture_output=True, check=True)


def writable(folder):
    probe = pathlib.Path(folder) / 'probe.tmp'
    try:
        probe.write_bytes(b'')
    except OSError:
        return False
    probe.unlink()
    return True


class Diagnose(LauncherTest):
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        # Whatever a row does to the registry, the next one starts with
        # English in the 32-bit view and nothing in the 64-bit view.
        self.addCleanup(delete_language_key, VIEW_64)
        self.addCleanup(set_language)

    def diagnose(self, program='gamelauncher.exe', cwd=None, args=('-diagnose',),
                 version_file='1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n'):
        """Runs the self-check with a server answering `version_file` (None:
        no server), and checks what every such run must do: one box, its
        icon by its result, nothing started, the folder as it was. Returns
        the run, the box's whole text and the server's requests."""
        before = self.folder.listing()
        requests = []
        with contextlib.ExitStack() as stack:
            # Nothing listens on the port when there is no server.
            if version_file is not None:
                server = stack.enter_context(TestServer(HTTP_PORT))
                server.answers[VERSION_PATH] = Answer(version_file)
                requests = server.requests
            run = self.folder.run(list(args), program=program, cwd=cwd, read=[DIAGNOSE_CAPTION])
        text = run.texts.get(DIAGNOSE_CAPTION)
        self.assertIsNotNone(text, f'no self-check box was read; boxes: {run.boxes}')
        self.assertIn(run.code, (0, 1), text)
        self.assertEqual([(b.caption, b.type, b.owner) for b in run.boxes],
                         [(DIAGNOSE_CAPTION, 0x40 if run.code == 0 else 0x30, 0)])
        self.assertEqual(run.calls('kernel32.CreateProcessA'), [])
        self.assertEqual(run.calls('user32.CreateDialogParamA'), [], 'no splash')
        self.assertEqual(run.target_runs, [])
        self.assertUnchanged(before, self.folder.listing())
        return run, text, requests

    def move_game_to(self, game):
        """A fresh install folder at `game` below the test's own folder."""
        self.folder.remove()
        self.folder = InstallFolder(settings=self.settings, game=game)
        self.addCleanup(self.folder.remove)

    def assertLines(self, text, *lines):
        for line in lines:
            self.assertIn(line, text)

    def test_a_healthy_folder_with_a_server_that_answers(self):
        run, text, requests = self.diagnose()
        self.assertEqual(run.code, 0, text)
        self.assertTrue(text.startswith('Everything the launcher checks is in order.\n\n'
                                        f'Game folder: {self.folder.windows_path(self.folder.path)}\n'
                                        'Running under Wine '), text)
        self.assertLines(text, 'OK: generals.exe is in the game folder.\n',
                         'OK: launcher.ini: Karvend 2 version 1.0.5.\n',
                         'OK: Writing in the game folder works; ',
                         "OK: The game's language is English (registry, 32-bit view).\n",
                         'OK: The archives of the game and of Karvend 2 (QueltEnglish.quelt among '
                         'them) are in place and inactive.\n',
                         'OK: The expansion pack of -ExPack02 is installed.\n',
                         f'Updates: http://127.0.0.1:{HTTP_PORT}{VERSION_PATH}, not signed',
                         'OK: The update server answered (HTTP 200) and offers version 1.0.6.\n')
        self.assertEqual(requests, [(VERSION_PATH, 'LAUNCHER')])

    def test_the_language_and_the_command_that_sets_it(self):
        # Each row's fix is run as printed, in a shell, and then the check
        # must find the language.
        rows = [
            # note, 32-bit value, 64-bit value, line, the value the fix sets
            ('missing in both views', None, None,
             "Problem: The game's language is not in the registry (HKEY_LOCAL_MACHINE\\SOFTWARE\\"
             "Electronic Arts\\EA Games\\Generals, value Language, 32-bit view).", 'English'),
            ('only in the 64-bit view', None, 'German',
             "Problem: The game's language is not in the registry's 32-bit view, where the "
             'launcher reads it; the 64-bit view has German.', 'German'),
        ]
        for note, value_32, value_64, line, fixed in rows:
            with self.subTest(note):
                delete_language_key(REG_VIEW)
                delete_language_key(VIEW_64)
                if value_64:
                    set_language(value_64, view=VIEW_64)
                run, text, _ = self.diagnose()
                self.assertEqual(run.code, 1, text)
                self.assertIn(line, text)
                match = re.search(r"Fix, in a terminal: (WINEPREFIX='[^']+' " + re.escape(
                    SET_LANGUAGE) + fixed + r' /reg:32 /f)', text)
                self.assertIsNotNone(match, text)
                subprocess.run(['sh', '-c', match.group(1)], env=dict(wine_env(), PATH=(
                    f'{pathlib.Path(WINE).parent}:{os.environ["PATH"]}')),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
                if fixed != 'English':
                    (self.folder.path / f'Quelt{fixed}.quelt').write_bytes(b'its archive\n')
                    self.addCleanup((self.folder.path / f'Quelt{fixed}.quelt').unlink)
                run, text, _ = self.diagnose()
                self.assertEqual(run.code, 0, text)
                self.assertIn(f"OK: The game's language is {fixed} (registry, 32-bit view).",
                              text)

    def test_started_from_another_folder_it_checks_its_own(self):
        self.move_game_to('Игры/Karvend 2')
        program = self.folder.windows_path(self.folder.path / 'gamelauncher.exe')
        run, text, _ = self.diagnose(program=program, cwd=self.folder.root)
        self.assertEqual(run.code, 0, text)
        self.assertIn(f'Game folder: {self.folder.windows_path(self.folder.path)}\n', text)
        self.assertIn('OK: launcher.ini: Karvend 2 version 1.0.5.', text)

    def test_a_folder_the_player_cannot_write_to(self):
        with read_only(self.folder.path):
            run, text, _ = self.diagnose()
        self.assertEqual(run.code, 1, text)
        self.assertIn('Problem: The launcher cannot create files in the game folder, so it can '
                      "neither rename the modification's files nor save an update. Fix: make the "
                      'folder and its files yours and writable', text)
        self.assertEqual(text.count('\nProblem:'), 1, text)

    def test_archives_missing_and_left_active(self):
        game = self.folder.path
        (game / 'Window.big').unlink()
        (game / 'QueltArt.Quelt').unlink()
        (game / 'English.big').rename(game / 'English.big.generals')
        (game / 'QueltExpack01.quelt').rename(game / 'QueltExpack01.big')
        (game / 'launcher.journal').write_bytes(b'QueltExpack01.quelt > QueltExpack01.big\r\n')
        (game / 'QueltExpack02_Art.Quelt').unlink()
        (game / 'QueltExpack02.quelt').unlink()
        run, text, _ = self.diagnose()
        self.assertEqual(run.code, 1, text)
        self.assertLines(
            text, '4 problems found',
            'Problem: Window.big, an archive of the game, is missing, so every start fails. Fix: '
            'reinstall or repair the game.\n',
            'Problem: QueltArt.Quelt, an archive of Karvend 2, is missing, so every start fails. '
            'Fix: reinstall Karvend 2.\n',
            'Problem: English.big is still active (named English.big.generals), as a run that was '
            'cut off leaves it. Fix: start the launcher once: every start first puts it back.\n',
            'Problem: QueltExpack01.quelt is still active (named QueltExpack01.big), as a run that '
            'was cut off leaves it. Fix: start the launcher once: launcher.journal lists it',
            'Note: The expansion pack of -ExPack02 is not installed (QueltExpack02.quelt and '
            'QueltExpack02_Art.Quelt); only -ExPack02 needs it.\n',
            'Note: launcher.journal is in the game folder')

    def test_a_misspelt_key_and_no_version(self):
        self.folder.write_settings({'HouseColours': 'No', 'DisableInetUpdate': 'Yes'})
        run, text, requests = self.diagnose()
        self.assertEqual(run.code, 1, text)
        self.assertLines(
            text, '2 problems found',
            'Problem: launcher.ini has no Version line: when the update server answers, the start '
            'says "Please reinstall, there are some Corrupt/Missing files" (Expack0X).',
            'Problem: launcher.ini has keys the launcher does not know, so they do nothing: '
            'HouseColours. Fix: correct their spelling; the keys are Version, DisableInetUpdate, '
            'Swastika, HouseColors.\n',
            'OK: Updates are turned off in launcher.ini (DisableInetUpdate=Yes)')
        self.assertEqual(requests, [])

    def test_a_server_that_is_down(self):
        run, text, _ = self.diagnose(version_file=None)
        self.assertEqual(run.code, 1, text)
        self.assertIn('Problem: The update server did not answer within 10 seconds', text)
        self.assertEqual(text.count('\nProblem:'), 1, text)

    def test_the_editor_launcher_checks_the_editor(self):
        run, text, _ = self.diagnose(program='editorlauncher.exe')
        self.assertEqual(run.code, 1, text)
        self.assertIn('Problem: worldbuilder.exe is not in this folder.', text)

    def test_a_game_folder_in_another_prefix(self):
        self.move_game_to('other-prefix/drive_c/Games/Karvend')
        run, text, _ = self.diagnose()
        self.assertEqual(run.code, 1, text)
        self.assertIn(f'Problem: The game folder lies in the Wine prefix {self.folder.root}/'
                      f"other-prefix, but the launcher runs in ", text)
        self.assertIn(f"Fix: start it with WINEPREFIX='{self.folder.root}/other-prefix' wine", text)


@unittest.skipUnless(NO_ADDRESS_BUILD, 'E2E_NO_ADDRESS_BUILD names no build without an address')
class NoAddress(LauncherTest):
    """A release built without an update address asks no server, in a run
    and in the self-check."""
    settings = {'Version': '1.0.5'}
    build = pathlib.Path(NO_ADDRESS_BUILD) if NO_ADDRESS_BUILD else None

    def test_no_request_and_the_check_says_so(self):
        before = self.folder.listing()
        with TestServer(HTTP_PORT) as server:
            server.answers[VERSION_PATH] = Answer('1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n')
            played = self.folder.run()
            checked = self.folder.run(['-diagnose'], read=[DIAGNOSE_CAPTION])
        self.assertEqual(server.requests, [])
        self.assertEqual(played.code, 0)
        self.assertEqual(len(played.target_runs), 1)
        self.assertEqual(played.calls('wininet.InternetOpenA'), [])
        text = checked.texts[DIAGNOSE_CAPTION]
        self.assertEqual(checked.code, 0, text)
        self.assertIn('OK: This release has no update address: it never looks for updates.\n',
                      text)
        self.assertEqual(checked.calls('wininet.InternetOpenA'), [])
        self.assertUnchanged(before, self.folder.listing())


if __name__ == '__main__':
    unittest.main(verbosity=2)
