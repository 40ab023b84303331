"""Repairs from the modder's signed list of the modification's files, against
a real HTTP server on loopback: only what is missing or damaged is
downloaded, a file replaced is kept as <name>.damaged, a list that cannot be
trusted or that names any other file repairs nothing, a declined or broken
repair leaves the run as it was before lists existed, a killed one is
finished by the next start, and a start with nothing changed reads none of
the files."""
import hashlib
import os
import pathlib
import subprocess
import sys
import unittest

from harness import HTTP_PORT, PLAYER_TEXTS, REINSTALL, LauncherTest, listing_diff
from http_server import Answer, TestServer
from published_files import (LIST_PATH, OBJECTS, QUESTION, QUESTION_CAPTION, ROOT, content,
                             downloads, publish)

sys.path.insert(0, str(ROOT / 'scripts' / 'lib'))
from files_list import read_list, write_list  # noqa: E402

SIGNED_BUILD = pathlib.Path(os.environ['E2E_SIGNED_BUILD'])
KEYS = pathlib.Path(os.environ['E2E_KEYS'])  # update-private.pem, other/update-private.pem
VERSION = '1.0.5'

# The modification's files, bigger than the harness's one-line stand-ins so
# that a repair's bytes are counted in megabytes. Names as in the folder.
SIZES = {
    'QueltArt.Quelt': 3_000_000, 'QueltAudio.Quelt': 1_200_000, 'QueltINI.Quelt': 300_000,
    'QueltMaps.Quelt': 700_000, 'QueltWindow.Quelt': 250_000, 'QueltEnglish.quelt': 400_000,
    'QueltExpack01.quelt': 500_000, 'QueltExpack01_Art.Quelt': 600_000,
    'QueltExpack02.quelt': 150_000, 'QueltExpack02_Art.Quelt': 160_000,
}
# Those every run of the game counts: the five archives and the language's.
ALWAYS_COUNTED = ['QueltArt.Quelt', 'QueltAudio.Quelt', 'QueltINI.Quelt', 'QueltMaps.Quelt',
                  'QueltWindow.Quelt', 'QueltEnglish.quelt']
# What a player's folder is left with besides the game's files: the record of
# what was hashed, and the lock while a launcher runs.
LAUNCHER_OWN = ('launcher.verified', 'launcher.lck')


def megabytes(size):
    """`size` bytes as the launcher writes them: MiB with one decimal,
    rounded up."""
    mib = 1 << 20
    tenths = size // mib * 10 + (size % mib * 10 + mib - 1) // mib
    return f'{tenths // 10}.{tenths % 10}'


def question(names_and_sizes):
    """The question, as the launcher asks it for these files."""
    total = sum(size for _, size in names_and_sizes)
    return QUESTION.replace('%u', str(len(names_and_sizes)), 1).replace('%s', megabytes(total), 1)


def sign(body, key):
    return subprocess.run(['openssl', 'dgst', '-sha256', '-sign', str(key)], input=body,
                          capture_output=True, check=True).stdout


class RepairTest(LauncherTest):
    """A folder of the signed build with the modification installed as the
    modder published it: version file, list, signature and every file on
    the server."""
    build = SIGNED_BUILD
    settings = {'Version': VERSION}

    def setUp(self):
        super().setUp()
        self.good = {}
        for name, size in SIZES.items():
            self.good[name] = content(name, size)
            (self.folder.path / name).write_bytes(self.good[name])
        self.published = self.publish()

    def publish(self):
        """What the server serves, by path."""
        published = publish(self.folder.path, self.folder.root / 'published', VERSION,
                            KEYS / 'update-private.pem')
        return {path: file.read_bytes() for path, file in published.items()}

    def listed(self):
        """The list as published: (sha256, size, name) each."""
        return read_list(self.published[LIST_PATH]).files

    def object_path(self, name):
        [digest] = [d for d, _, n in self.listed() if n.replace('\\', '/') == name]
        return OBJECTS + digest

    def run_served(self, args=(), answers=None, answer='Return', **options):
        """A run against the published server (`answers` replaces some of
        it), the question answered with `answer`."""
        with TestServer(HTTP_PORT) as server:
            server.answers.update({path: Answer(body) for path, body in self.published.items()})
            server.answers.update(answers or {})
            run = self.folder.run(list(args), keys={QUESTION_CAPTION: answer},
                                  read=[QUESTION_CAPTION], **options)
        return run, server

    def damage(self, name, keep_time=False, size=None):
        """Other bytes for `name`, of its size unless given; its last-write
        time as it was with `keep_time`. Returns the damaged bytes."""
        path = self.folder.path / name
        facts = path.stat()
        bad = content(name, size or facts.st_size, salt='damaged')
        path.write_bytes(bad)
        if keep_time:
            os.utime(path, ns=(facts.st_atime_ns, facts.st_mtime_ns))
        else:
            os.utime(path, ns=(facts.st_atime_ns, facts.st_mtime_ns + 2_000_000_000))
        return bad

    def clean_start(self):
        """A start with nothing to repair: the launcher records what it
        hashed."""
        run, server = self.run_served()
        self.assertEqual((run.code, run.boxes, downloads(server)), (0, [], []))
        self.assertTrue(self.folder.exists('launcher.verified'))

    def game_listing(self):
        return {name: digest for name, digest in self.folder.listing().items()
                if name not in LAUNCHER_OWN}

    def assertHolds(self, name, expected):
        """`name` (relative to the game folder) holds `expected`, compared
        by hash so a failure names the file, not megabytes."""
        path = self.folder.path / name
        held = hashlib.sha256(path.read_bytes()).hexdigest() if path.exists() else 'missing'
        self.assertEqual(held, hashlib.sha256(expected).hexdigest(), name)

    def assertNothingLeftOver(self):
        leftovers = [name for name in self.folder.listing()
                     if name.endswith('.part') or name == 'launcher.journal']
        self.assertEqual(leftovers, [])


class Repair(RepairTest):

    def test_what_is_missing_or_damaged_is_downloaded_and_put_in_place(self):
        # note, what happens to the folder after a clean start (returns the
        # replaced files' old bytes, None for a missing one), the options
        # of the start that repairs
        rows = [
            ('a missing archive', lambda: {'QueltArt.Quelt': self.missing('QueltArt.Quelt')},
             []),
            ('a damaged archive of the right size, found with -repair',
             lambda: {'QueltAudio.Quelt': self.damage('QueltAudio.Quelt', keep_time=True)},
             ['-repair']),
            ('a damaged archive of the right size whose last-write time changed',
             lambda: {'QueltINI.Quelt': self.damage('QueltINI.Quelt')}, []),
            ('a missing archive and a language archive of another size',
             lambda: {'QueltMaps.Quelt': self.missing('QueltMaps.Quelt'),
                      'QueltEnglish.quelt': self.damage('QueltEnglish.quelt', size=1000)}, []),
            ("a pack's archive, its pack on the command line",
             lambda: {'QueltExpack01.quelt': self.damage('QueltExpack01.quelt')},
             ['-ExPack01']),
        ]
        for note, harm, args in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                self.clean_start()
                good = self.game_listing()
                old = harm()
                asked = [(self.object_path(name), SIZES[name]) for name in SIZES if name in old]
                run, server = self.run_served(args)
                self.assertEqual(run.texts.get(QUESTION_CAPTION),
                                 question([(n, SIZES[n]) for n in SIZES if n in old]))
                self.assertEqual([b.caption for b in run.boxes], [QUESTION_CAPTION])
                self.assertEqual(sorted(downloads(server)), sorted(asked),
                                 'each damaged file once, whole, and nothing else')
                self.assertEqual((run.code, len(run.target_runs)), (0, 1), 'the game starts')
                kept = sorted(f'{name}.damaged' for name, bytes_ in old.items() if bytes_)
                self.assertEqual(listing_diff(good, self.game_listing()),
                                 {'lost': [], 'new': kept, 'changed': []})
                for name in kept:
                    self.assertHolds(name, old[name[:-len('.damaged')]])
                self.assertNothingLeftOver()
                # The repaired file is known good: the next start asks nothing.
                again, server = self.run_served(args)
                self.assertEqual((again.boxes, downloads(server)), ([], []))

    def missing(self, name):
        (self.folder.path / name).unlink()

    def test_a_start_with_nothing_changed_reads_none_of_the_files(self):
        self.clean_start()
        # Every file the run counts gets other bytes of its size, its
        # last-write time kept: only reading a file tells them apart.
        damaged = {name: self.damage(name, keep_time=True) for name in ALWAYS_COUNTED}
        before = self.folder.listing()
        run, server = self.run_served()
        self.assertEqual((run.boxes, downloads(server)), ([], []), 'no file was read')
        self.assertEqual((run.code, len(run.target_runs)), (0, 1))
        self.assertUnchanged(before, self.folder.listing())  # launcher.verified too
        # -repair reads every one of them.
        run, server = self.run_served(['-repair'])
        self.assertEqual(run.texts.get(QUESTION_CAPTION),
                         question([(n, SIZES[n]) for n in ALWAYS_COUNTED]))
        self.assertEqual(len(downloads(server)), len(ALWAYS_COUNTED))
        for name, bad in damaged.items():
            self.assertHolds(f'{name}.damaged', bad)
            self.assertHolds(name, self.good[name])


class Refused(RepairTest):

    def signed_list(self, extra_line, key=KEYS / 'update-private.pem'):
        """The published list with one more line, signed with `key`: the
        line's file listed as damaged (another size and hash than the
        folder's) and served, so a launcher that took it would replace it."""
        name, bytes_ = extra_line
        files = self.listed() + [(hashlib.sha256(bytes_).hexdigest(), len(bytes_), name)]
        body = write_list(VERSION, files)
        return {LIST_PATH: Answer(body), LIST_PATH + '.sig': Answer(sign(body, key)),
                OBJECTS + files[-1][0]: Answer(bytes_)}

    def test_a_list_it_cannot_trust_or_that_names_other_files_repairs_nothing(self):
        # Each row misses an archive a list repairs: the run goes on as
        # before lists existed, and the activation reports it.
        body = self.published[LIST_PATH]
        first = body.index(b'\r\n') + 2  # the first file line's hash
        changed = body[:first] + (b'0' if body[first:first + 1] != b'0' else b'1') + \
            body[first + 1:]
        rows = [
            ('the list changed after signing', {LIST_PATH: Answer(changed)}, None),
            ('no signature of the list',
             {LIST_PATH + '.sig': Answer(b'not here', status=404)}, None),
            ("the list signed with another key",
             {LIST_PATH + '.sig': Answer(sign(body, KEYS / 'other' / 'update-private.pem'))},
             None),
            ('the signature cut short',
             {LIST_PATH + '.sig': Answer(self.published[LIST_PATH + '.sig'][:-1])}, None),
            ('a list of another version',
             self.relisted(body.replace(f'version\t{VERSION}'.encode(), b'version\t1.0.4')),
             None),
            ('a signed list naming a host file',
             self.signed_list(('Window.big', b'the host archive, replaced')), None),
            ("a signed list naming the launcher's own program",
             self.signed_list(('gamelauncher.exe', b'MZ another program')), None),
            ('a signed list naming a file outside the folder',
             self.signed_list(('..\\QueltArt.Quelt', b'outside the game folder')), None),
            ('a signed list naming a language archive outside the folder',
             self.signed_list(('Quelt..\\..\\English.quelt', b'outside, by its language')),
             None),
            ('the check turned off in launcher.ini', {}, {'Version': VERSION,
                                                          'VerifyFiles': 'nO'}),
        ]
        (self.folder.path / 'QueltArt.Quelt').unlink()
        for note, answers, settings in rows:
            with self.subTest(note):
                self.folder.write_settings(settings or self.settings)
                before = self.folder.listing()
                run, server = self.run_served(answers=answers)
                self.assertEqual(downloads(server), [], 'nothing downloaded')
                self.assertEqual([(b.text, b.caption) for b in run.boxes], [(REINSTALL, 'Error')])
                self.assertEqual((run.code, run.target_runs), (2, []))
                self.assertUnchanged(before, self.folder.listing())

    def relisted(self, body):
        return {LIST_PATH: Answer(body),
                LIST_PATH + '.sig': Answer(sign(body, KEYS / 'update-private.pem'))}


class Declined(RepairTest):

    def test_a_repair_declined_goes_on_as_before(self):
        # note, the harm, what the run shows after the question, exit code,
        # the game started
        rows = [
            ('a missing archive: the activation reports it',
             lambda: self.folder.path.joinpath('QueltArt.Quelt').unlink(),
             [(REINSTALL, 'Error')], 2, 0),
            ('a damaged archive: the game starts with it',
             lambda: self.damage('QueltArt.Quelt'), [], 0, 1),
        ]
        for note, harm, after, code, games in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                harm()
                before = self.game_listing()
                run, server = self.run_served(answer='Escape')
                self.assertEqual(run.texts.get(QUESTION_CAPTION),
                                 question([('QueltArt.Quelt', SIZES['QueltArt.Quelt'])]))
                self.assertEqual([(b.text, b.caption) for b in run.boxes][1:], after)
                self.assertEqual(downloads(server), [])
                self.assertEqual((run.code, len(run.target_runs)), (code, games))
                self.assertEqual(listing_diff(before, self.game_listing()),
                                 {'lost': [], 'new': [], 'changed': []})
                self.assertNothingLeftOver()


class Killed(RepairTest):

    def test_a_repair_killed_during_the_download_is_finished_by_the_next_start(self):
        old = self.damage('QueltArt.Quelt')
        part = self.folder.path / 'QueltArt.Quelt.part'
        slow = Answer(self.good['QueltArt.Quelt'], chunk=32768, pause=0.05)
        with TestServer(HTTP_PORT) as server:
            server.answers.update({path: Answer(body) for path, body in self.published.items()})
            server.answers[self.object_path('QueltArt.Quelt')] = slow
            killed = self.folder.kill_when(
                lambda: part.exists() and part.stat().st_size >= 500_000,
                keys={QUESTION_CAPTION: 'Return'})
        self.assertTrue(killed, 'the download got under way')
        self.assertHolds('QueltArt.Quelt', old)  # until the new one is whole
        self.assertFalse(self.folder.exists('QueltArt.Quelt.damaged'))
        run, server = self.run_served()
        self.assertEqual([b.caption for b in run.boxes], [QUESTION_CAPTION])
        self.assertEqual((run.code, len(run.target_runs)), (0, 1))
        self.assertHolds('QueltArt.Quelt', self.good['QueltArt.Quelt'])
        self.assertHolds('QueltArt.Quelt.damaged', old)
        self.assertNothingLeftOver()

    def test_a_repair_killed_as_it_puts_a_file_in_place_is_finished_by_the_next_start(self):
        # What a kill leaves once the journal names the repair: the old file
        # under its name or already kept as .damaged, and the part whole, or
        # (cut off before its check) not the listed file.
        name = 'QueltArt.Quelt'
        new = self.good[name]
        old = content(name, len(new), salt='damaged')
        digest = hashlib.sha256(new).hexdigest()
        # note, the file under its name, its .damaged, its .part, the copies
        # the next start downloads
        rows = [
            ('killed before the old file moved', old, None, new, 0),
            ('killed between the two renames', None, old, new, 0),
            ('the part not the listed file: nothing moved, the check asks again', old, None,
             new[:-1] + bytes([new[-1] ^ 1]), 1),
        ]
        for note, current, damaged, part, fetched in rows:
            with self.subTest(note):
                self.folder.remove()
                self.setUp()
                path = self.folder.path / name
                path.unlink()
                for suffix, bytes_ in (('', current), ('.damaged', damaged), ('.part', part)):
                    if bytes_ is not None:
                        path.with_name(name + suffix).write_bytes(bytes_)
                (self.folder.path / 'launcher.journal').write_bytes(
                    f'repair {digest} {name}\r\n'.encode())
                run, server = self.run_served()
                self.assertEqual([b.caption for b in run.boxes], [QUESTION_CAPTION] * fetched)
                self.assertEqual(len(downloads(server)), fetched)
                self.assertEqual((run.code, len(run.target_runs)), (0, 1))
                self.assertHolds(name, new)
                self.assertHolds(name + '.damaged', old)
                self.assertNothingLeftOver()


class SlowList(RepairTest):

    def test_a_list_that_comes_late_never_costs_the_update_offer(self):
        # The version file offers 1.0.6 at once; its list takes longer than
        # the check's whole bound. The offer is made, the list is given up.
        newer = publish(self.folder.path, self.folder.root / 'newer', '1.0.6',
                        KEYS / 'update-private.pem')
        answers = {path: Answer(file.read_bytes()) for path, file in newer.items()}
        answers[LIST_PATH] = Answer(newer[LIST_PATH].read_bytes(), delay=12)
        caption = PLAYER_TEXTS['kNewUpdateCaption']
        with TestServer(HTTP_PORT) as server:
            server.answers.update(answers)
            run = self.folder.run([], keys={caption: 'Escape'}, read=[caption])
        self.assertEqual(run.texts.get(caption), PLAYER_TEXTS['kOfferDownloadText'] % '1.0.6')
        self.assertEqual(downloads(server), [])
        self.assertEqual((run.code, len(run.target_runs)), (0, 1))


if __name__ == '__main__':
    unittest.main(verbosity=2)
