"""Activation before the run, restore after it, and repair of what a killed
run left: the player's folder never loses or changes a file."""
import subprocess
import time
import unittest

from harness import (EXIT_LANGUAGE, EXIT_RESTORE_INCOMPLETE, NO_JOURNAL, NO_PACK, PLAYERS_FOLDER,
                     REINSTALL, RESTORE_INCOMPLETE, LauncherTest, delete_language_key,
                     set_language, wine_quiet)

BASE_ACTIVE = ['Window.big.generals', 'Maps.big.generals', 'INI.big.generals',
               'English.big.generals', 'QueltArt.big', 'QueltAudio.big', 'QueltINI.Big',
               'QueltMaps.Big', 'QueltWindow.big']
BASE_INACTIVE = ['Window.big', 'Maps.big', 'INI.big', 'English.big', 'QueltArt.Quelt',
                 'QueltAudio.Quelt', 'QueltINI.Quelt', 'QueltMaps.Quelt', 'QueltWindow.Quelt']
TEXTURES = ['Art/Textures/SMGERMANFLAG', 'Art/Textures/AHOUSE', 'Art/Textures/GHOUSE',
            'Art/Textures/RHOUSE']


class Switching(LauncherTest):

    def test_full_run_activates_during_the_run_and_restores_after(self):
        before = self.folder.listing()
        run = self.folder.run(['-ExPack01', '-quickstart'])
        self.assertEqual(run.code, 0)
        [target] = run.target_runs
        self.assertEqual(target['command_line'], '-showTeamDot -noshellmap')
        during = set(target['names'])
        active = BASE_ACTIVE + ['QueltExpack01.big', 'QueltExpack01_Art.big', 'QueltEnglish.big',
                                'Data/genscripts', 'Data/genscripts/SkirmishScripts.scb']
        inactive = BASE_INACTIVE + ['QueltExpack01.quelt', 'QueltExpack01_Art.Quelt',
                                    'QueltEnglish.quelt', 'Data/scripts']
        self.assertLessEqual(set(active), during)
        self.assertFalse(set(inactive) & during)
        self.assertLessEqual(set(TEXTURES), during, 'textures stay by default')
        self.assertIn('QueltExpack02.quelt', during, 'pack 2 was not asked for')
        self.assertUnchanged(before, self.folder.listing())

    def test_textures_follow_the_settings(self):
        self.folder.write_settings({'DisableInetUpdate': 'Yes', 'Swastika': 'Yes',
                                    'HouseColors': 'no'})
        before = self.folder.listing()
        run = self.folder.run()
        self.assertEqual(run.code, 0)
        during = set(run.target_runs[0]['names'])
        self.assertLessEqual({name + '.dds' for name in TEXTURES}, during)
        self.assertFalse(set(TEXTURES) & during)
        self.assertUnchanged(before, self.folder.listing())

    def test_a_half_active_folder_is_repaired(self):
        inactive = self.folder.listing()
        # As a run killed in the middle of its activation leaves the folder.
        for old, new in list(zip(BASE_INACTIVE, BASE_ACTIVE))[:5] + [
                ('Data/scripts', 'Data/genscripts'), ('QueltEnglish.quelt', 'QueltEnglish.big')]:
            (self.folder.path / old).rename(self.folder.path / new)
        run = self.folder.run(['-ExPack01'])
        self.assertEqual(run.code, 0)
        self.assertLessEqual(set(BASE_ACTIVE), set(run.target_runs[0]['names']))
        self.assertUnchanged(inactive, self.folder.listing())

    def test_the_activation_never_renames_onto_an_existing_file(self):
        # mine.off is still there when its turn comes, and mine.on exists too.
        (self.folder.path / 'mine.off').write_bytes(b'the extra file\n')
        (self.folder.path / 'mine.on').write_bytes(b'a file of the player\n')
        before = self.folder.listing()
        run = self.folder.run(['-extrarename', 'mine.off', 'mine.on'])
        self.assertRefused(run, before, 2, NO_PACK, 'Expack0X')
        self.assertEqual((self.folder.path / 'mine.on').read_bytes(), b'a file of the player\n')
        self.assertEqual((self.folder.path / 'mine.off').read_bytes(), b'the extra file\n')

    def test_the_language_comes_from_the_32_bit_view(self):
        # A 64-bit program or installer may have written another language.
        (self.folder.path / 'QueltGerman.quelt').write_bytes(b'German archive\n')
        set_language('German', view='/reg:64')
        self.addCleanup(delete_language_key, '/reg:64')
        run = self.folder.run()
        self.assertEqual(run.code, 0)
        during = set(run.target_runs[0]['names'])
        self.assertIn('QueltEnglish.big', during)
        self.assertIn('QueltGerman.quelt', during)

    def test_missing_first_archive_renames_nothing(self):
        (self.folder.path / 'Window.big').unlink()
        before = self.folder.listing()
        self.assertRefused(self.folder.run(), before, 2, REINSTALL, 'Error')

    def test_pack_not_installed_puts_the_base_table_back(self):
        (self.folder.path / 'QueltExpack01.quelt').unlink()
        before = self.folder.listing()
        self.assertRefused(self.folder.run(['-ExPack01']), before, 2, NO_PACK, 'Expack0X')

    def test_same_pack_twice_fails_and_restores(self):
        before = self.folder.listing()
        self.assertRefused(self.folder.run(['-ExPack02', '-ExPack02']), before, 2, NO_PACK,
                           'Expack0X')

    def test_missing_registry_key_never_starts_the_target(self):
        delete_language_key()
        self.addCleanup(set_language)
        before = self.folder.listing()
        self.assertRefused(self.folder.run(), before, 2, REINSTALL, 'Error')

    def test_missing_language_archive_ends_with_minus_666_and_puts_everything_back(self):
        (self.folder.path / 'QueltEnglish.quelt').unlink()
        self.folder.write_settings({'DisableInetUpdate': 'Yes', 'HouseColors': 'No'})
        before = self.folder.listing()
        run = self.folder.run(['-ExPack01'])
        self.assertEqual(run.code, EXIT_LANGUAGE)
        self.assertOneBox(run, 'You dont have this language installed', 'LanguageError')
        exits = run.calls('kernel32.ExitProcess')
        self.assertTrue(exits and 'fffffd66' in exits[0].lower(), exits)
        self.assertEqual(run.target_runs, [])
        # Right after the run: the plain game finds its own archives.
        self.assertUnchanged(before, self.folder.listing())

    def test_a_kill_during_a_run_with_packs_is_undone_by_a_plain_start(self):
        (self.folder.path / 'mine.off').write_bytes(b'an extra file of the player\n')
        self.folder.write_settings({'DisableInetUpdate': 'Yes', 'Swastika': 'Yes',
                                    'HouseColors': 'No'})
        before = self.folder.listing()
        args = ['-ExPack01', '-ExPack02', '-extrarename', 'mine.off', 'mine.on']
        self.folder.kill_during_target(args)
        self.assertTrue(self.folder.exists('launcher.journal'))
        self.assertTrue(self.folder.exists('QueltExpack02.big'), 'killed while active')
        # The next start has no options and launcher.ini has defaults only.
        (self.folder.path / 'launcher.ini').write_text('[settings]\r\nVersion=1.0.5\r\n')
        before['launcher.ini'] = self.folder.listing()['launcher.ini']
        run = self.folder.run()
        self.assertEqual(run.code, 0)
        during = set(run.target_runs[0]['names'])
        self.assertLessEqual(set(BASE_ACTIVE) | {'QueltEnglish.big'}, during)
        self.assertLessEqual({'QueltExpack01.quelt', 'QueltExpack02.quelt', 'mine.off'} |
                             set(TEXTURES), during, 'the plain game sees the plain activation')
        self.assertFalse({'QueltExpack01.big', 'QueltExpack02_Art.big', 'mine.on'} & during)
        self.assertUnchanged(before, self.folder.listing())

    def test_an_unreadable_journal_never_stops_the_run(self):
        # Within the 64 KiB a start reads: binary junk, and lines that look
        # like pairs but are none (no blanks around '>', a second '>', a
        # control character, a name longer than any Windows takes). Taken as
        # pairs, each would rename one of the host's archives.
        lines = [b'QueltArt.Quelt>Window.big', b'QueltArt.Quelt > Window.big > x',
                 b'QueltArt.Quelt\x01 > Window.big', b'Q' * 600 + b' > Window.big']
        junk = bytes(range(256)) * 100 + b'\r\n'.join(lines) + b'\r\n' + b'\0' * 1000
        self.assertLess(len(junk), 65536)
        (self.folder.path / 'launcher.journal').write_bytes(junk)
        before = self.folder.listing()
        # What it could not read stays for a person to read, beside the run's
        # own journal, which the run removes.
        before['launcher.journal.bad'] = before.pop('launcher.journal')
        run = self.folder.run(['-ExPack01'])
        self.assertEqual(run.code, 0)
        self.assertEqual(len(run.target_runs), 1)
        self.assertIn('Window.big.generals', run.target_runs[0]['names'])
        self.assertUnchanged(before, self.folder.listing())

    def test_a_journal_that_cannot_be_written_means_nothing_is_renamed(self):
        rows = [
            # note, what stands in the way
            ('a folder in the way of launcher.journal.tmp', 'launcher.journal.tmp'),
            ('a read-only launcher.journal', 'launcher.journal'),
        ]
        for note, name in rows:
            with self.subTest(note):
                path = self.folder.path / name
                if name.endswith('.tmp'):
                    path.mkdir()
                else:
                    path.write_bytes(b'# an old journal; every pair is back already\r\n'
                                     b'Window.big > Window.big.generals\r\n')
                    wine_quiet('cmd', '/c', 'attrib', '+r', self.folder.windows_path(path))
                    # Wine lets the tests' root user past the read-only
                    # attribute, where Windows refuses every user; an
                    # immutable file refuses root too.
                    if subprocess.run(['chattr', '+i', str(path)],
                                      capture_output=True).returncode != 0:
                        self.skipTest('no immutable files here: a read-only file cannot be '
                                      'made that the root user cannot replace')
                    self.addCleanup(subprocess.run, ['chattr', '-i', str(path)])
                before = self.folder.listing()
                run = self.folder.run(['-ExPack01'])
                self.assertRefused(run, before, 2, NO_JOURNAL, 'Launcher')
                if path.is_dir():
                    path.rmdir()

    def test_every_restore_undoes_in_reverse(self):
        rows = [
            # note, arguments, files of the player's, names active during the game
            ("a modder's archive in place of the host's", ['-extrarename', 'MyWindow.big',
                                                          'Window.big'],
             {'MyWindow.big': b"the modder's window archive\n"}, ['Window.big.generals',
                                                                   'Window.big']),
            ('chained extra pairs', ['-extrarename', 'mine.off', 'mine.mid', '-extrarename',
                                     'mine.mid', 'mine.on'],
             {'mine.off': b'an extra file\n'}, ['mine.on']),
        ]
        for note, args, files, active in rows:
            with self.subTest(note):
                for name, content in files.items():
                    (self.folder.path / name).write_bytes(content)
                before = self.folder.listing()
                run = self.folder.run(args)
                self.assertEqual(run.code, 0)
                during = set(run.target_runs[0]['names'])
                self.assertLessEqual(set(active), during)
                self.assertFalse(set(files) & during, 'renamed during the game')
                self.assertUnchanged(before, self.folder.listing())
                for name in files:
                    (self.folder.path / name).unlink()

    def test_an_archive_held_after_the_game_is_put_back_once_released(self):
        before = self.folder.listing()
        held = self.folder.windows_path(self.folder.path / 'QueltExpack01.big')
        run = self.folder.run(['-ExPack01'], env={'STUB_HOLD': held, 'STUB_HOLD_MS': '3000'})
        self.assertEqual(run.code, 0)
        [target] = run.target_runs
        self.assertUnchanged(before, self.folder.listing())
        ended = target['end_ms'] / 1000
        self.assertGreater(run.finished_at - ended, 3.0, 'the launcher waited for the archive')

    def test_an_archive_held_past_ten_seconds_is_named_and_the_run_ends_with_5(self):
        before = self.folder.listing()
        held = self.folder.windows_path(self.folder.path / 'QueltExpack01.big')
        run = self.folder.run(['-ExPack01'], env={'STUB_HOLD': held, 'STUB_HOLD_MS': '14000'},
                              read=['Launcher'])
        self.assertEqual(run.code, EXIT_RESTORE_INCOMPLETE)
        self.assertEqual([b.caption for b in run.boxes], ['Launcher'])
        self.assertEqual(run.texts['Launcher'],
                         RESTORE_INCOMPLETE.format(names='    QueltExpack01.big\n'))
        self.assertTrue(self.folder.exists('launcher.journal'))
        # Once the holder has let go, the next start puts it back.
        time.sleep(max(0.0, 14.5 - (time.time() - run.target_runs[0]['end_ms'] / 1000)))
        again = self.folder.run()
        self.assertEqual(again.code, 0)
        self.assertUnchanged(before, self.folder.listing())


class SwitchingInAPlayersFolder(LauncherTest):
    """A full run and a repair in a folder whose path has spaces and 'é'."""
    game = PLAYERS_FOLDER
    test_full_run = Switching.test_full_run_activates_during_the_run_and_restores_after
    test_repair_after_a_kill = Switching.test_a_kill_during_a_run_with_packs_is_undone_by_a_plain_start


if __name__ == '__main__':
    unittest.main(verbosity=2)
