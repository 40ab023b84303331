"""gamelauncher.exe -diagnose under Wine: one window with a line per check,
read whole as the player sees it, and the same text on the standard output;
nothing started, renamed or left behind; exit code 0 when every check is OK,
else 1. The window fits the screen and its Copy button copies the whole
text; its update line says what a run does with each answer of the server."""
import contextlib
import os
import pathlib
import re
import subprocess
import unittest

from harness import (BUILD, DIAGNOSE_CAPTION, HTTP_PORT, PLAYER_TEXTS, REG_VIEW, VERSION_PATH, WINE,
                     InstallFolder, LauncherTest, delete_language_key, set_language, wine_env)
from http_server import Answer, TestServer

NO_ADDRESS_BUILD = os.environ.get('E2E_NO_ADDRESS_BUILD', '')
VIEW_64 = '/reg:64'
SET_LANGUAGE = (r'wine reg add "HKLM\SOFTWARE\Electronic Arts\EA Games\Generals" /v Language '
                r'/t REG_SZ /d ')
SIGNED_BUILD = os.environ.get('E2E_SIGNED_BUILD', '')
KEYS = pathlib.Path(os.environ.get('E2E_KEYS', '.'))
NO_OFFER = 'the start offers no update'


def flat(text):
    """The report with each finding on one line: its wrapped lines joined."""
    return text.replace('\n  ', ' ')


def lines_of(text):
    return text.replace('\r\n', '\n').split('\n')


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
                 version_file='1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n', answers=None,
                 inspect=None, status=200):
        """Runs the self-check with a server answering `version_file` (None:
        no server; `answers`: more answers by path), and checks what every
        such run must do: one window, no message box, the same text on the
        standard output, nothing started, the folder as it was. Returns the
        run, the window's whole text with each finding on one line, and the
        server's requests."""
        before = self.folder.listing()
        requests = []
        printed = self.folder.root / 'stdout.txt'
        with contextlib.ExitStack() as stack:
            # Nothing listens on the port when there is no server.
            if version_file is not None:
                server = stack.enter_context(TestServer(HTTP_PORT))
                server.answers[VERSION_PATH] = Answer(version_file, status=status)
                server.answers.update(answers or {})
                requests = server.requests
            run = self.folder.run(list(args), program=program, cwd=cwd, read=[DIAGNOSE_CAPTION],
                                  stdout=printed, inspect=inspect)
        text = run.texts.get(DIAGNOSE_CAPTION)
        self.assertIsNotNone(text, f'no self-check window was read; boxes: {run.boxes}')
        self.assertIn(run.code, (0, 1), text)
        self.assertEqual(run.boxes, [])
        self.assertEqual(printed.read_bytes().decode('utf-8'), text, 'printed as shown')
        text = flat(text)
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
                         'OK: The update server answered (HTTP 200) and offers version 1.0.6: the '
                         'start asks "There is a new update available (1.0.6), the launcher will '
                         'now download it."\n')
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
                match = re.search(r"Fix, in a terminal[^:]*: (WINEPREFIX='[^']+' " + re.escape(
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
            'Swastika, HouseColors, VerifyFiles.\n',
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


class ReportWindow(LauncherTest):
    """The report of a folder a cut-off run left active, without the
    language, in a folder whose path alone is wider than the screen."""
    settings = {'Version': '1.0.5'}
    game = 'Games/' + ' - '.join(['the long folder name of a Karvend 2 install'] * 3)

    def inspect(self, window):
        geometry = self.folder.root / 'geometry.txt'
        self.clipboard = self.folder.root / 'clipboard.txt'
        subprocess.run([WINE, str(BUILD / 'stubs' / 'inspect_report.exe'), DIAGNOSE_CAPTION,
                        self.folder.windows_path(geometry), self.folder.windows_path(self.clipboard)],
                       env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60, check=True)
        self.geometry = {}
        for line in geometry.read_text().splitlines():
            name, value = line.split('=')
            self.geometry[name] = (int(value, 16) if value.startswith('0x') else
                                   tuple(int(v) for v in value.split(',')))

    def assertInside(self, inner, outer, what):
        self.assertTrue(outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2]
                        and inner[3] <= outer[3], f'{what} {inner} lies outside {outer}')

    def test_the_window_fits_the_screen_copies_its_whole_text_and_prints_it(self):
        game = self.folder.path
        for name in ['Window.big', 'Maps.big', 'INI.big', 'English.big', 'QueltArt.Quelt',
                     'QueltAudio.Quelt', 'QueltINI.Quelt', 'QueltMaps.Quelt', 'QueltWindow.Quelt']:
            active = name.replace('.Quelt', '.big') if name.startswith('Quelt') else \
                name + '.generals'
            (game / name).rename(game / active)
        (game / 'launcher.journal').write_bytes(b'QueltArt.Quelt > QueltArt.big\r\n')
        delete_language_key(REG_VIEW)
        run, text, _ = Diagnose.diagnose(self, inspect={DIAGNOSE_CAPTION: self.inspect})
        self.assertEqual(run.code, 1, text)
        screen = self.geometry['screen']
        self.assertEqual(screen, (0, 0, 1024, 768))
        self.assertInside(self.geometry['work_area'], screen, 'the work area')
        self.assertInside(self.geometry['window'], self.geometry['work_area'], 'the window')
        for control in ('text', 'copy', 'close'):
            self.assertInside(self.geometry[control], self.geometry['window'], control)
        # Read-only, multi-line, scrolling both ways, never wrapping.
        ES_MULTILINE, ES_AUTOHSCROLL, ES_READONLY = 0x4, 0x80, 0x800
        WS_HSCROLL, WS_VSCROLL = 0x100000, 0x200000
        flags = ES_MULTILINE | ES_AUTOHSCROLL | ES_READONLY | WS_HSCROLL | WS_VSCROLL
        self.assertEqual(self.geometry['text_style'] & flags, flags)
        # Copy puts the whole text there, in lines as Windows keeps them.
        copied = self.clipboard.read_bytes().decode('utf-8')
        self.assertNotIn('\n', copied.replace('\r\n', ''), 'every line ends CR LF')
        self.assertEqual(flat(copied.replace('\r\n', '\n')), text)
        # The fix is said once for the archives that share it, and the
        # command stands whole on a line of its own.
        self.assertEqual(text.count('start the launcher once: every start first puts them back'),
                         1, text)
        commands = [line for line in lines_of(copied) if 'wine reg add' in line]
        self.assertEqual(len(commands), 1, copied)
        self.assertRegex(commands[0], r"^  WINEPREFIX='[^']+' " + re.escape(SET_LANGUAGE) +
                         r'English /reg:32 /f$')
        for line in lines_of(copied):
            if line not in commands and not line.startswith('Game folder: '):
                self.assertLessEqual(len(line), 80, line)


def sign(body, key):
    """The signature of `body` as scripts/publish-update makes it."""
    return subprocess.run(['openssl', 'dgst', '-sha256', '-sign', str(key)], input=body,
                          capture_output=True, check=True).stdout


class OneRule(LauncherTest):
    """For each answer of the server, the self-check says what a run does
    with it: the run's question quoted, or that no update is offered."""
    settings = {'Version': '1.0.5'}
    DIGEST = 'sha256=' + 'ab' * 32
    CASES = [
        # note, version file (None: no server), its status
        ('a download', '1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n', 200),
        ('a page', '1.0.6\nNO\nhttp://127.0.0.1/download\n', 200),
        ('the installed version', '1.0.5\nYES\nhttp://127.0.0.1/patch.exe\n', 200),
        ('a broken checksum', '1.0.6\nYES\nhttp://127.0.0.1/patch.exe\nsha256=12\n', 200),
        ('an unsafe version', '1.0.6&x\nYES\nhttp://127.0.0.1/patch.exe\n', 200),
        ('a page that is no web page', '1.0.6\nNO\nfile:///C:/x.exe\n', 200),
        ('an unknown mode', '1.0.6\nyes\nhttp://127.0.0.1/patch.exe\n', 200),
        ('an error page', '1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n', 404),
        ('no answer', None, 200),
    ]

    def serve(self, version_file, status, answers, run):
        with contextlib.ExitStack() as stack:
            if version_file is not None:
                server = stack.enter_context(TestServer(HTTP_PORT))
                server.answers[VERSION_PATH] = Answer(version_file, status=status)
                server.answers.update(answers)
            return run()

    def check_agreement(self, cases, signature=None):
        for note, version_file, status in cases:
            with self.subTest(note):
                answers = {}
                if signature and version_file is not None:
                    answers[VERSION_PATH + '.sig'] = Answer(signature(version_file.encode()))
                # The run, any offer declined: it goes on to the game.
                played = self.serve(version_file, status, answers, lambda: self.folder.run(
                    keys={'New Update Available': 'Escape'}, read=['New Update Available']))
                self.assertEqual(played.code, 0)
                self.assertEqual(len(played.target_runs), 1)
                offers = [b for b in played.boxes if b.caption == 'New Update Available']
                run, text, _ = Diagnose.diagnose(self, version_file=version_file, answers=answers,
                                                 status=status)
                if offers:
                    self.assertEqual(len(offers), 1)
                    asked = played.texts['New Update Available']
                    self.assertIn(f'the start asks "{asked}"\n', text)
                    self.assertNotIn(NO_OFFER, text)
                else:
                    self.assertIn(NO_OFFER, text)

    def test_the_update_line_says_what_the_run_does(self):
        self.check_agreement(self.CASES)


@unittest.skipUnless(SIGNED_BUILD, 'E2E_SIGNED_BUILD names no build with an update key')
class OneRuleSigned(OneRule):
    build = pathlib.Path(SIGNED_BUILD) if SIGNED_BUILD else None

    def test_the_update_line_says_what_the_run_does(self):
        good = KEYS / 'update-private.pem'
        with_checksum = f'1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n{self.DIGEST}\n'
        self.check_agreement([
            ('a signed download', with_checksum, 200),
            ('a signed file without a checksum', '1.0.6\nYES\nhttp://127.0.0.1/patch.exe\n', 200),
        ], signature=lambda body: sign(body, good))
        self.check_agreement([('a wrong signature', with_checksum, 200)],
                             signature=lambda body: sign(body, KEYS / 'other' / 'update-private.pem'))
        self.check_agreement([('no signature', with_checksum, 200)])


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
