"""scripts/publish-files: the list of the modification's files it writes and
signs, the copies it stores once, what it refuses; publish-update's files=
word; check-update's check of the list on a server; and the lists of
tests/data/files_lists.tsv, read as strictly as a launcher reads them."""
import hashlib
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

from script_helpers import (PublishTest, ROOT, ScriptTest, failing_openssl_env, folder_server,
                            keys, listing, run, windows_program)

sys.path.insert(0, str(ROOT / 'scripts' / 'lib'))
from files_list import ListProblem, read_list  # noqa: E402

TABLE = ROOT / 'tests' / 'data' / 'files_lists.tsv'
COLUMNS = ['note', 'bytes', 'taken', 'version', 'names']

# A game folder as a modder has it: the modification's files, some in
# another letter case than the launcher's tables, beside the host's own and
# the launcher's programs, which are never listed.
GAME = {
    'QueltArt.Quelt': b'art archive',
    'queltaudio.quelt': b'audio archive',
    'QueltExpack01.quelt': b'pack one',
    'QueltEnglish.quelt': b'english strings',
    'QueltBrazilian Portuguese.quelt': b'brazilian strings',
    'Art/Textures/AHOUSE': b'a house',
    'art/textures/rhouse': b'r house',
    'Window.big': b'the host\'s window archive',
    'English.big': b'the host\'s language',
    'generals.exe': b'MZ host program',
    'gamelauncher.exe': b'MZ launcher',
    'QueltModification.big': b'not renamed by the launcher',
    'Data/scripts/script.scb': b'a script',
}
# What the list names for it, in the launcher's order and letter case.
LISTED = [('QueltArt.Quelt', b'art archive'), ('QueltAudio.Quelt', b'audio archive'),
          ('QueltExpack01.quelt', b'pack one'),
          ('QueltBrazilian Portuguese.quelt', b'brazilian strings'),
          ('QueltEnglish.quelt', b'english strings'),
          ('Art\\Textures\\AHOUSE', b'a house'), ('Art\\Textures\\RHOUSE', b'r house')]


def make_game(folder, files=GAME):
    for name, data in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)
    return folder


def expected_list(version, files=LISTED):
    lines = [f'version\t{version}'] + [f'{hashlib.sha256(data).hexdigest()}\t{len(data)}\t{name}'
                                       for name, data in files]
    return ''.join(line + '\r\n' for line in lines).encode()


def openssl_verifies(public, data, signature):
    return subprocess.run(['openssl', 'dgst', '-sha256', '-verify', public, '-signature',
                           signature, data], capture_output=True).returncode == 0


def signed(body, folder, key='mine'):
    """`body` written as files.txt in `folder`, signed with `key`."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / 'files.txt').write_bytes(body)
    subprocess.run(['openssl', 'dgst', '-sha256', '-sign', keys() / key / 'update-private.pem',
                    '-out', folder / 'files.txt.sig', folder / 'files.txt'], check=True)


class PublishFiles(ScriptTest):

    def setUp(self):
        super().setUp()
        self.game = make_game(self.tmp / 'game')
        self.out = self.tmp / 'upload'
        self.private = keys() / 'mine' / 'update-private.pem'
        self.public = keys() / 'mine' / 'update-public.pem'

    def publish(self, version='1.0.6', env=None, **replaced):
        options = {'--dir': self.game, '--version': version, '--key': self.private,
                   '--out': self.out}
        options.update({f'--{name}': value for name, value in replaced.items()})
        return run('publish-files', *[word for name, value in options.items()
                                      if value is not None for word in (name, value)], env=env)

    def test_lists_the_modifications_files_and_stores_each_once(self):
        result = self.publish()
        self.assertEqual(result.returncode, 0, result.stderr)
        files = listing(self.out)
        self.assertEqual(files['files.txt'], expected_list('1.0.6'))
        self.assertTrue(openssl_verifies(self.public, self.out / 'files.txt',
                                         self.out / 'files.txt.sig'))
        stored = {name: data for name, data in files.items() if name.startswith('files/')}
        self.assertEqual(stored, {f'files/{hashlib.sha256(data).hexdigest()}': data
                                  for _, data in LISTED})
        self.assertEqual(sorted(files), sorted(['files.txt', 'files.txt.sig', *stored]))
        self.assertIn('not in', result.stdout)  # the table's files it did not find

        # The next version changes one file: one new copy, the others kept
        # as they were (never written again, so never uploaded again).
        before = {path.name: path.stat() for path in (self.out / 'files').iterdir()}
        (self.game / 'QueltEnglish.quelt').write_bytes(b'english strings, mended')
        result = self.publish(version='1.0.7')
        self.assertEqual(result.returncode, 0, result.stderr)
        after = {path.name: path.stat() for path in (self.out / 'files').iterdir()}
        self.assertEqual(set(after) - set(before),
                         {hashlib.sha256(b'english strings, mended').hexdigest()})
        for name, stat in before.items():
            self.assertEqual((after[name].st_ino, after[name].st_mtime_ns),
                             (stat.st_ino, stat.st_mtime_ns), f'{name} was written again')
        self.assertIn('1 new file(s)', result.stdout)
        self.assertIn('1 file(s) in', result.stdout)  # the one no longer listed
        mended = [(n, b'english strings, mended' if n == 'QueltEnglish.quelt' else d)
                  for n, d in LISTED]
        self.assertEqual((self.out / 'files.txt').read_bytes(), expected_list('1.0.7', mended))

    def test_refuses_what_no_launcher_could_use(self):
        host_only = make_game(self.tmp / 'host-only', {'Window.big': b'w', 'generals.exe': b'MZ',
                                                       'gamelauncher.exe': b'MZ'})
        rows = [
            # (what, files added to the game folder, replaced options, message)
            ('a folder without the modification\'s files', {}, {'dir': host_only},
             'holds none of the modification\'s files'),
            ('a language archive whose name leads out of the folder',
             {'Quelt..\\..\\..\\Windows\\evil.quelt': b'x'}, {},
             'holds a . or .. part: it leads outside the game folder'),
            ('a language archive whose name names a drive', {'QueltC:evil.quelt': b'x'}, {},
             'holds / or :'),
            ('two files that are one on Windows', {'QUELTART.QUELT': b'x'}, {},
             'which are one file on Windows (QueltArt.Quelt)'),
            ('the modification active', {'QueltINI.Big': b'x'}, {},
             'holds QueltINI.Big, not QueltINI.Quelt: the modification is active there'),
            ('an empty archive', {'QueltMaps.Quelt': b''}, {}, 'QueltMaps.Quelt is empty'),
            ('a version unfit for a file name', {}, {'version': '1.0 6'},
             "may hold only letters, digits, '.', '-' and '_'"),
            ('32 characters of version', {}, {'version': '1.' + '0' * 30},
             'is 32 characters long; a launcher reads at most 31'),
            ('the public key', {}, {'key': self.public}, 'is a public key; sign with the private'),
            ('no --out', {}, {'out': None}, '--out is missing'),
            ('no --dir', {}, {'dir': None}, '--dir is missing'),
        ]
        for what, added, replaced, message in rows:
            with self.subTest(what):
                make_game(self.game, added)
                try:
                    result = self.publish(**replaced)
                finally:
                    for name in added:
                        (self.game / name).unlink()
                self.assertRefused(result, 2, message, what)
                self.assertFalse(self.out.exists(), f'{what}: nothing written')

    def test_a_failure_leaves_out_as_it_was(self):
        openssl_fails = failing_openssl_env(self.tmp)
        rows = [
            # (what, how the run is spoiled, message)
            ('openssl cannot sign', {'env': openssl_fails}, 'openssl could not sign with'),
            ('files.txt cannot be replaced', {'block': True}, 'could not move files.txt into'),
            ('a file where the folder files goes', {'files_file': True},
             'could not move files into'),
        ]
        for what, spoil, message in rows:
            with self.subTest(what):
                self.out = self.tmp / what.replace(' ', '-')
                self.assertEqual(self.publish().returncode, 0)
                if spoil.get('block'):
                    # A folder where files.txt goes: the last move fails,
                    # after the new copy and the signature were moved.
                    (self.out / 'files.txt').unlink()
                    (self.out / 'files.txt' / 'index.html').mkdir(parents=True)
                if spoil.get('files_file'):
                    shutil.rmtree(self.out / 'files')
                    (self.out / 'files').write_text('in the way')
                before = listing(self.out)
                (self.game / 'QueltArt.Quelt').write_bytes(b'art archive ' + what.encode())
                result = self.publish(version='1.0.7', env=spoil.get('env'))
                self.assertRefused(result, 1, message, what)
                self.assertEqual(listing(self.out), before, what)
                self.assertEqual([p.name for p in self.out.iterdir()
                                  if p.name.startswith('.publish-files')], [], what)


class FilesWord(PublishTest):
    """publish-update --files: the files= word, signed with the rest."""

    def publish(self, *extra, version='1.0.6'):
        return run('publish-update', '--version', version, '--patch', self.patch, '--url',
                   'http://k2.test/k2/patch.exe', '--mirror', 'http://m.test/k2/patch.exe',
                   '--key', self.private, '--out', self.out, '--first', *extra)

    def test_the_word_comes_last_and_is_signed(self):
        result = self.publish('--files', 'http://k2.test/k2/files.txt')
        self.assertEqual(result.returncode, 0, result.stderr)
        body = (self.out / 'version.html').read_bytes()
        digest = hashlib.sha256(self.patch.read_bytes()).hexdigest()
        self.assertEqual(body, f'1.0.6\r\nYES\r\nhttp://k2.test/k2/patch.exe\r\nsha256={digest}\r\n'
                               'mirror=http://m.test/k2/patch.exe\r\n'
                               'files=http://k2.test/k2/files.txt\r\n'.encode())
        self.assertTrue(openssl_verifies(keys() / 'mine' / 'update-public.pem',
                                         self.out / 'version.html', self.out / 'version.html.sig'))

    def test_refuses_a_list_no_launcher_could_use(self):
        signed(expected_list('1.0.5'), self.tmp / 'old-list')
        rows = [
            # (what, options, message)
            ('an address without http://', ['--files', 'k2.test/files.txt'],
             '--files: the address must begin with http:// or https://'),
            ('a folder', ['--files', 'http://k2.test/k2/'], '--files: the address ends in /'),
            ('a blank', ['--files', 'http://k2.test/my files.txt'], 'holds a blank'),
            ('the version file', ['--files', 'http://k2.test/k2/version.html'],
             'names the version file'),
            ('an unsigned version file', ['--files', 'http://k2.test/k2/files.txt',
                                          '--unsigned'], 'do not go together'),
            ('the list of another version in --out', ['--files', 'http://k2.test/k2/files.txt'],
             'is the list of 1.0.5, not of 1.0.6'),
        ]
        for what, options, message in rows:
            with self.subTest(what):
                shutil.rmtree(self.out, ignore_errors=True)
                if 'another version' in what:
                    shutil.copytree(self.tmp / 'old-list', self.out)
                before = listing(self.out) if self.out.exists() else None
                if '--unsigned' in options:
                    result = run('publish-update', '--version', '1.0.6', '--patch', self.patch,
                                 '--url', 'http://k2.test/k2/patch.exe', '--out', self.out,
                                 '--first', *options)
                else:
                    result = self.publish(*options)
                self.assertRefused(result, 2, message, what)
                self.assertEqual(listing(self.out) if self.out.exists() else None, before, what)


class CheckFilesList(ScriptTest):
    """check-update of a feed whose version file names a list, served from
    a folder as a web server serves it."""

    def setUp(self):
        super().setUp()
        self.web = self.tmp / 'web'
        self.up = self.web / 'k2'
        self.server = folder_server(self.web).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.base = f'{self.server.base}/k2'
        self.public = keys() / 'mine' / 'update-public.pem'
        game = make_game(self.tmp / 'game')
        patch = self.tmp / 'patch.exe'
        patch.write_bytes(windows_program(b'the patch'))
        private = keys() / 'mine' / 'update-private.pem'
        for script, *options in (
                ('publish-files', '--dir', game, '--version', '1.0.6'),
                ('publish-update', '--version', '1.0.6', '--patch', patch, '--url',
                 f'{self.base}/patch.exe', '--files', f'{self.base}/files.txt', '--first')):
            done = run(script, *options, '--key', private, '--out', self.up)
            self.assertEqual(done.returncode, 0, done.stderr)

    def check(self, *options):
        return run('check-update', f'{self.base}/version.html', '--key', self.public, *options)

    def object_of(self, name):
        data = dict(LISTED)[name]
        return self.up / 'files' / hashlib.sha256(data).hexdigest()

    def test_a_published_list_checks(self):
        for options, says in (([], 'all 7 files there, sizes as listed'),
                              (['--deep'], 'all 7 files there, sizes and checksums as listed')):
            with self.subTest(options):
                result = self.check(*options)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(f'files list signature {self.base}/files.txt.sig: verifies',
                              result.stdout)
                self.assertIn(says, result.stdout)
                self.assertNotIn('a launcher ignores', result.stdout)

    def test_what_launchers_would_refuse_or_not_repair(self):
        art = dict(LISTED)['QueltArt.Quelt']
        host_file = expected_list('1.0.6', LISTED + [('Window.big', b'w')])
        outside = expected_list('1.0.6', LISTED + [('..\\QueltArt.Quelt', b'x')])
        rows = [
            # (what, how the server's folder is spoiled, --deep, message)
            ('a tampered list', lambda: self.spoil('files.txt', b'\t11\t', b'\t12\t'), False,
             'the signature does not verify with this key'),
            ('a tampered signature', lambda: self.spoil('files.txt.sig', None, None), False,
             'the signature does not verify with this key'),
            ('no signature', lambda: (self.up / 'files.txt.sig').unlink(), False,
             'files list: the signature gives status 404'),
            ('a list signed with another key',
             lambda: signed((self.up / 'files.txt').read_bytes(), self.up, key='other'), False,
             'the signature does not verify with this key'),
            ('a signed list naming a host file', lambda: signed(host_file, self.up), False,
             'line 9: the name "Window.big" is not one of the modification\'s files'),
            ('a signed list naming a name outside the folder', lambda: signed(outside, self.up),
             False, 'line 9: the name "..\\QueltArt.Quelt" holds a . or .. part: it leads '
             'outside the game folder'),
            ('the list of another version', lambda: signed(expected_list('1.0.5'), self.up),
             False, 'it is the list of 1.0.5, and the version file offers 1.0.6'),
            ('a file missing on the server', lambda: self.object_of('QueltArt.Quelt').unlink(),
             False, '1 of 7 files cannot be repaired from the server (QueltArt.Quelt)'),
            ('a file of another size',
             lambda: self.object_of('QueltArt.Quelt').write_bytes(art + b'!'), False,
             'not the 11 bytes listed'),
            ('a file of the right size with other bytes, --deep',
             lambda: self.object_of('QueltArt.Quelt').write_bytes(art.upper()), True,
             'not the listed one'),
        ]
        pristine = self.tmp / 'pristine'
        shutil.copytree(self.up, pristine)
        for what, spoil, deep, message in rows:
            with self.subTest(what):
                shutil.rmtree(self.up)
                shutil.copytree(pristine, self.up)
                spoil()
                result = self.check(*(['--deep'] if deep else []))
                self.assertEqual(result.returncode, 1, f'{what}: {result.stdout}{result.stderr}')
                self.assertIn(message, result.stdout, what)
                if deep:  # without --deep only the size is compared
                    self.assertEqual(self.check().returncode, 0, what)

    def spoil(self, name, old, new):
        """Replaces `old` by `new` in the server's file, or flips its last
        byte."""
        path = self.up / name
        data = path.read_bytes()
        path.write_bytes(data.replace(old, new, 1) if old else data[:-1] + bytes([data[-1] ^ 1]))


def text(field):
    """A text of the table: \\xNN is the byte NN."""
    return re.sub(r'\\x([0-9a-f]{2})', lambda m: chr(int(m[1], 16)), field)


class FilesLists(unittest.TestCase):

    def test_the_table_reads_as_a_launcher_reads_it(self):
        rows = 0
        for number, line in enumerate(TABLE.read_text().splitlines(), 1):
            if not line or line.startswith('#') or line.startswith('note\t'):
                continue
            fields = line.split('\t')
            self.assertEqual(len(fields), len(COLUMNS), f'{TABLE}:{number}')
            case = dict(zip(COLUMNS, fields))
            rows += 1
            with self.subTest(f'{TABLE.name}:{number} {case["note"]}'):
                body = bytes.fromhex(case['bytes'])
                if case['taken'] == 'no':
                    with self.assertRaises(ListProblem):
                        read_list(body)
                    continue
                found = read_list(body)
                self.assertEqual((found.version, [name for _, _, name in found.files]),
                                 (case['version'], text(case['names']).split('|')))
        self.assertGreater(rows, 20, 'the table is read whole')


if __name__ == '__main__':
    unittest.main(verbosity=2)
