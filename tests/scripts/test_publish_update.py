"""scripts/publish-update: what it refuses and why, the files it writes, the
order of versions, and that a failure leaves the folder as it was."""
import hashlib
import re
import subprocess
import unittest

from script_helpers import (Answer, LoopbackServer, PublishTest, failing_openssl_env, keys,
                            listing, run, windows_program, zip_archive)

URL = 'http://updates.example.test/k2/patch-1.0.6.exe'


class PublishUpdate(PublishTest):

    def publish(self, *extra, version='1.0.6', env=None, first=None, **replaced):
        """publish-update with a good command line, but for `extra` options
        and the options in `replaced` (None leaves one out); --first when
        --out holds no feed and no --live is given, unless `first` says."""
        options = {'--version': version, '--patch': self.patch, '--url': URL,
                   '--key': self.private, '--out': self.out}
        options.update({f'--{name}': value for name, value in replaced.items()})
        words = [word for name, value in options.items() if value is not None
                 for word in (name, value)]
        if first is None:
            first = '--live' not in extra and not (self.out / 'version.html').is_file()
        return run('publish-update', *words, *extra, *(['--first'] if first else []), env=env)

    def test_refuses_what_no_launcher_could_use(self):
        dos_program = self.tmp / 'dos.exe'
        dos_program.write_bytes(b'MZ' + bytes(62) + b'no PE header here')
        archive = self.tmp / 'patch.zip'
        archive.write_bytes(zip_archive())
        empty = self.tmp / 'empty.exe'
        empty.write_bytes(b'')
        dll = self.tmp / 'patch.dll'
        dll.write_bytes(windows_program(characteristics=0x2102))
        not_a_key = self.tmp / 'notes.txt'
        not_a_key.write_text('my key is somewhere else\n')
        broken_key = self.tmp / 'broken.pem'
        broken_key.write_text('-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n')
        mirrors = [word for n in range(5) for word in ('--mirror', f'http://m{n}.test/p.exe')]
        rows = [
            # (what, extra options, replaced options, message)
            ('an address without http://', [], {'url': '127.0.0.1:18431/k2/patch.exe'},
             '--url: the address must begin with http:// or https://'),
            ('an ftp address', [], {'url': 'ftp://updates.example.test/patch.exe'},
             'must begin with http:// or https:// (given: "ftp://'),
            ('a space in the address', [], {'url': 'http://updates.example.test/my patch.exe'},
             'holds a blank at character 31'),
            ('a control character', [], {'url': 'http://updates.example.test/p\x01.exe'},
             'holds a control character at character 30'),
            ('512 characters', [], {'url': 'http://h.test/' + 'p' * 494 + '.exe'},
             'is 512 characters long; a launcher reads at most 511'),
            ('no host', [], {'url': 'http:///patch.exe'}, 'the address names no host'),
            ('a folder for the patch', [], {'url': 'http://updates.example.test/k2/'},
             '--url: the address ends in /: it names a folder, not a file'),
            ('no file name', [], {'url': 'http://updates.example.test'}, 'names no file'),
            ('an address the shell split at a blank',
             ['--url', 'http://updates.example.test/karvend', '2/patch.exe'], {'url': None},
             'is followed by "2/patch.exe": the shell split an address at a blank. A launcher\'s '
             'address holds no blank, quoted or not: write the blank as %20, as in --url '
             'http://updates.example.test/karvend%202/patch.exe'),
            ('a mirror that is a folder', ['--mirror', 'http://m.test/k2/'], {},
             '--mirror: the address ends in /'),
            ('a DLL as the patch', [], {'patch': dll}, 'is a DLL, not a program'),
            ('neither a feed in --out nor --live nor --first', [], {}, 'holds no version.html: '
             'give the address of the live feed (--live ADDRESS)'),
            # Unquoted, the name would lead out of --out.
            ('a file name that unquotes to a path', [],
             {'url': 'http://updates.example.test/k2/..%2Fversion.html'}, 'names no file'),
            ('a mirror without http://', ['--mirror', 'mirror.test/p.exe'], {},
             '--mirror: the address must begin with http://'),
            ('five mirrors', mirrors, {}, '5 mirrors; a launcher reads at most 4'),
            ('a zip as the patch', [], {'patch': archive},
             'is not a Windows program: it does not begin with MZ (a zip archive)'),
            ('an MS-DOS program', [], {'patch': dos_program}, 'no PE signature at offset 0'),
            ('an empty patch', [], {'patch': empty}, 'is empty'),
            ('a missing patch', [], {'patch': self.tmp / 'nothing.exe'}, 'no such file'),
            ('the public key', [], {'key': self.public}, 'is a public key; sign with the private'),
            ('a text file as the key', [], {'key': not_a_key}, 'is not a private key in PEM form'),
            ('a broken private key', [], {'key': broken_key}, 'openssl cannot read this private key'),
            ('a missing key', [], {'key': self.tmp / 'nothing.pem'}, 'no such file'),
            ('neither key nor --unsigned', [], {'key': None}, 'give --key PRIVATE.pem to sign'),
            ('both key and --unsigned', ['--unsigned'], {}, 'give --key PRIVATE.pem to sign'),
            ('a space in the version', [], {'version': '1.0 6'},
             "may hold only letters, digits, '.', '-' and '_'"),
            ('32 characters of version', [], {'version': '1.' + '0' * 30},
             'is 32 characters long; a launcher reads at most 31'),
            ('a page and a patch', ['--page', 'http://k2.test/download'], {}, 'do not go together'),
            ('a page that is no web page', ['--page', 'file:///C:/setup.exe'],
             {'patch': None, 'url': None}, '--page: the address must begin with http://'),
            ('no --version', [], {'version': None}, '--version is missing'),
            ('no --patch', [], {'patch': None}, '--patch is missing'),
            ('--out without its value', ['--out'], {'out': None}, '--out needs a value'),
            ('--url without its value', ['--url'], {'url': None}, '--url needs a value'),
            ('--version given twice', ['--version', '1.0.7'], {}, '--version is given twice'),
            ('an unknown option', ['--sign'], {}, 'unknown option --sign'),
        ]
        for what, extra, replaced, message in rows:
            with self.subTest(what):
                result = self.publish(*extra, first='--first' not in message and
                                      'neither a feed' not in what, **replaced)
                self.assertRefused(result, 2, message, what)
                self.assertFalse(self.out.exists(), f'{what}: nothing written')

    def test_writes_the_version_file_its_signature_and_the_patch(self):
        result = self.publish('--mirror', 'http://m1.test/k2/p.exe', '--mirror',
                              'https://m2.test/p.exe')
        self.assertEqual(result.returncode, 0, result.stderr)
        files = listing(self.out)
        self.assertEqual(sorted(files), ['patch-1.0.6.exe', 'version.html', 'version.html.sig'])
        self.assertEqual(files['patch-1.0.6.exe'], self.patch.read_bytes())
        digest = hashlib.sha256(self.patch.read_bytes()).hexdigest()
        self.assertEqual(files['version.html'],
                         f'1.0.6\r\nYES\r\n{URL}\r\nsha256={digest}\r\n'
                         'mirror=http://m1.test/k2/p.exe\r\nmirror=https://m2.test/p.exe\r\n'
                         .encode())
        verified = subprocess.run(['openssl', 'dgst', '-sha256', '-verify', self.public,
                                   '-signature', self.out / 'version.html.sig',
                                   self.out / 'version.html'], capture_output=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)

    def test_a_download_page_unsigned(self):
        self.out.mkdir()
        (self.out / 'version.html.sig').write_bytes(b'left from a signed version file')
        result = self.publish('--page', 'https://k2.test/download', '--unsigned', patch=None,
                              url=None, key=None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(listing(self.out),
                         {'version.html': b'1.0.6\r\nNO\r\nhttps://k2.test/download\r\n'})

    def test_a_version_must_come_after_the_one_before(self):
        rows = [
            # (new, previous, published without --allow-older)
            ('1.0.10', '1.0.9', True),    # numbers as numbers
            ('1.0.9', '1.0.10', False),
            ('2.0', '1.9.9', True),
            ('1.0.6.1', '1.0.6', True),   # more parts after fewer
            ('1.0.6-2', '1.0.6-1', True),  # dashes as dots
            ('1.0.6b', '1.0.6a', True),   # text as text
            ('1.0.6a', '1.0.6b', False),
            ('1.0.6', '1.0.6', True),     # the same again: a warning
            # Equal as numbers, written otherwise: a launcher offers either to
            # players on the other, so the text decides.
            ('1.01', '1.1', False),
            ('1.1', '1.01', True),
            ('1.0-1', '1.0.1', False),
        ]
        for new, previous, published in rows:
            with self.subTest(f'{new} after {previous}'):
                self.out = self.tmp / f'{new}-after-{previous}'
                self.assertEqual(self.publish(version=previous).returncode, 0)
                result = self.publish(version=new)
                if published:
                    self.assertEqual(result.returncode, 0, f'{new} after {previous}: {result.stderr}')
                else:
                    self.assertRefused(result, 2, f'{new} comes before {previous} '
                                       f'({self.out / "version.html"})', f'{new} after {previous}')
                    allowed = self.publish('--allow-older', version=new)
                    self.assertEqual(allowed.returncode, 0, allowed.stderr)
                    self.assertIn('publishing it as asked', allowed.stderr)

    def test_the_live_feed_is_the_one_it_replaces(self):
        live = self.tmp / 'live'
        self.out = live
        self.assertEqual(self.publish(version='1.0.6').returncode, 0)
        with LoopbackServer() as server:
            server.answers.update({f'/k2/{path.name}': Answer(path.read_bytes())
                                   for path in live.iterdir()})
            address = f'{server.base}/k2/version.html'
            rows = [
                # (what, options, version, exit code, message)
                ('an older version than the live one', ['--live', address], '1.0.5', 2,
                 f'1.0.5 comes before 1.0.6 ({address})'),
                ('a newer one', ['--live', address], '1.0.7', 0, ''),
                ('no feed live, no --first', ['--live', f'{server.base}/none/version.html'],
                 '1.0.7', 2, 'gives status 404: no feed there; give --first'),
                ('--first over a live feed', ['--live', address, '--first'], '1.0.7', 2,
                 '--live and --first do not go together'),
                ('a live feed that cannot be read', ['--live', 'http://127.0.0.1:9/version.html'],
                 '1.0.7', 2, 'no answer'),
            ]
            for what, options, version, code, message in rows:
                with self.subTest(what):
                    self.out = self.tmp / 'fresh' / what.replace(' ', '-')
                    result = self.publish(*options, version=version, first=False)
                    if code:
                        self.assertRefused(result, code, message, what)
                        self.assertFalse(self.out.exists(), what)
                    else:
                        self.assertEqual(result.returncode, 0, f'{what}: {result.stderr}')

    def test_a_signed_feed_stays_signed_with_its_key(self):
        other = keys() / 'other' / 'update-private.pem'
        rows = [
            # (what, options, key, exit code, message)
            ('another key', [], other, 2, 'does not verify the signature of the feed it replaces'),
            ('--unsigned', ['--unsigned'], None, 2, '--unsigned, but the feed it replaces is '
             'signed'),
            ('another key with --new-key', ['--new-key'], other, 0,
             'will see nothing of this version, ever'),
            ('--unsigned with --new-key', ['--unsigned', '--new-key'], None, 0,
             'will see nothing of this version, ever'),
            ('the same key', [], self.private, 0, ''),
        ]
        for what, options, key, code, message in rows:
            with self.subTest(what):
                self.out = self.tmp / what.replace(' ', '-')
                self.assertEqual(self.publish(version='1.0.6').returncode, 0)
                before = listing(self.out)
                result = self.publish(*options, version='1.0.7', key=key)
                if code:
                    self.assertRefused(result, code, message, what)
                    self.assertIn('give --new-key (see docs/modders.md, "Changing keys")',
                                  result.stderr, what)
                    self.assertEqual(listing(self.out), before, what)
                else:
                    self.assertEqual(result.returncode, 0, f'{what}: {result.stderr}')
                    self.assertIn(message, result.stderr, what)
                    if message:
                        self.assertIn('docs/modders.md, "Changing keys"', result.stderr, what)

    def test_a_64_bit_patch_is_published_with_a_warning(self):
        self.patch.write_bytes(windows_program(machine=0x8664))
        result = self.publish()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('warning: --patch', result.stderr)
        self.assertIn('is an x86-64 program: it cannot run on 32-bit Windows', result.stderr)

    def test_the_version_file_already_in_out_is_the_one_before(self):
        self.assertEqual(self.publish(version='1.0.6').returncode, 0)
        before = listing(self.out)
        result = self.publish(version='1.0.5')
        self.assertRefused(result, 2, f'1.0.5 comes before 1.0.6 ({self.out / "version.html"})',
                           '1.0.5 after 1.0.6')
        self.assertEqual(listing(self.out), before)
        self.assertEqual(self.publish(version='1.0.7').returncode, 0)

    def test_a_version_file_of_junk_in_out_is_refused_in_one_line(self):
        self.out.mkdir()
        # A superscript two (latin-1) passes for a digit in Python's isdigit().
        (self.out / 'version.html').write_bytes(b'1.\xb2\r\nYES\r\nhttp://k2.test/p.exe\r\n')
        before = listing(self.out)
        result = self.publish(version='1.2')
        self.assertRefused(result, 2, '1.2 comes before 1.\xb2', 'a superscript in the feed')
        self.assertEqual(listing(self.out), before)

    def test_a_failure_leaves_the_folder_as_it_was(self):
        openssl_fails = failing_openssl_env(self.tmp)
        rows = [
            # (what, how the run is spoiled, exit code, message)
            ('the public key as --key', {'key': self.public}, 2, 'is a public key'),
            ('openssl cannot sign', {'env': openssl_fails}, 1,
             'openssl could not sign with'),
            ('version.html cannot be replaced', {'block': True}, 1,
             'could not move version.html into'),
        ]
        for what, spoil, code, message in rows:
            with self.subTest(what):
                self.out = self.tmp / what.replace(' ', '-')
                self.patch.write_bytes(windows_program(b'the patch before'))
                first = self.publish(version='1.0.5')
                self.assertEqual(first.returncode, 0, first.stderr)
                if spoil.get('block'):
                    # A folder where version.html goes: the last move fails,
                    # after the patch and the signature were moved.
                    (self.out / 'version.html').unlink()
                    (self.out / 'version.html').mkdir()
                    (self.out / 'version.html' / 'index.html').write_text('in the way')
                before = listing(self.out)
                self.patch.write_bytes(windows_program(b'a newer patch'))
                result = self.publish(version='1.0.6', env=spoil.get('env'),
                                      key=spoil.get('key', self.private))
                self.assertRefused(result, code, message, what)
                self.assertEqual(listing(self.out), before, what)
                self.assertEqual([p.name for p in self.out.iterdir()
                                  if re.match(r'\.publish-update', p.name)], [], what)


if __name__ == '__main__':
    unittest.main(verbosity=2)
