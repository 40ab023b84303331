"""scripts/check-update against a loopback server: for each feed, what it
says a player would see and its exit code."""
import hashlib
import subprocess
import time
import unittest

from script_helpers import (Answer, LoopbackServer, ScriptTest, keys, release_zip, run,
                            windows_program, zip_archive)

PATCH = windows_program(b'the patch')
OFFERED = 'a player on another version: offered 1.0.6, signed, patch matches'
NO_INTERNET = 'then "Update could not be completed due to lack of Internet connection"'
UNREACHABLE = 'the launcher takes that as a server it cannot reach'
# The first commit: its launcher made one request for the patch.
FIRST_COMMIT = '6223e25ee55e8e1e2cd2dbe6a8faac534d036ae4'


class CheckUpdate(ScriptTest):

    def setUp(self):
        super().setUp()
        self.server = LoopbackServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.address = f'{self.server.base}/k2/version.html'
        self.public = keys() / 'mine' / 'update-public.pem'

    def publish(self, key='mine', patch=PATCH, mirrors=()):
        """A feed as scripts/publish-update writes it: the version file, its
        signature and the patch, by path."""
        out = self.tmp / f'published-{key}'
        source = self.tmp / 'patch.exe'
        source.write_bytes(patch)
        mirror_options = [word for mirror in mirrors for word in ('--mirror', mirror)]
        done = run('publish-update', '--version', '1.0.6', '--patch', source, '--url',
                   f'{self.server.base}/k2/patch.exe', *mirror_options,
                   '--key', keys() / key / 'update-private.pem', '--out', out,
                   *([] if (out / 'version.html').exists() else ['--first']))
        self.assertEqual(done.returncode, 0, done.stderr)
        return {f'/k2/{path.name}': path.read_bytes() for path in out.iterdir()}

    def sign(self, body):
        signature = subprocess.run(['openssl', 'dgst', '-sha256', '-sign',
                                    keys() / 'mine' / 'update-private.pem'], input=body,
                                   capture_output=True, check=True)
        return signature.stdout

    def serve(self, files):
        self.server.answers.clear()
        self.server.answers.update({path: body if isinstance(body, Answer) else Answer(body)
                                    for path, body in files.items() if body is not None})

    def check(self, *options, key=True):
        return run('check-update', self.address, *(['--key', self.public] if key else []),
                   *options)

    def test_what_a_player_would_see(self):
        good = self.publish()
        other = self.publish(key='other')
        mirrors = [f'{self.server.base}/m1/patch.exe', f'{self.server.base}/m2/patch.exe']
        mirrored = self.publish(mirrors=mirrors)
        unsigned = good['/k2/version.html']
        digest = hashlib.sha256(PATCH).hexdigest()
        patch_url = f'{self.server.base}/k2/patch.exe'

        def plain(*words):
            return {'/k2/version.html': '\r\n'.join(words).encode(), '/k2/patch.exe': PATCH}

        def signed(files):
            return {**files, '/k2/version.html.sig': self.sign(files['/k2/version.html'])}

        rows = [
            # (what, files served, checked with the key, exit code, the line to find)
            ('a good signed feed', good, True, 0, OFFERED),
            ('a signed feed checked without a key is not verified', good, False, 1,
             'every player: not verified: the feed is signed; give the release'),
            ('an unsigned feed, no key: as an unsigned launcher',
             {**good, '/k2/version.html.sig': None}, False, 0,
             'offered 1.0.6, unsigned, patch matches'),
            ('a byte-order mark before the words',
             {'/k2/version.html': b'\xef\xbb\xbf' + unsigned, '/k2/patch.exe': PATCH}, False, 0,
             'offered 1.0.6, unsigned, patch matches'),
            ('the body edited after signing',
             {**good, '/k2/version.html': unsigned.replace(b'1.0.6', b'1.0.7')}, True, 1,
             'version file was changed after signing'),
            ('no signature', {**good, '/k2/version.html.sig': None}, True, 1,
             'version.html.sig gives status 404'),
            ("another key's signature",
             {**good, '/k2/version.html.sig': other['/k2/version.html.sig']}, True, 1,
             'the signature does not verify with this key'),
            ('a signature cut short',
             {**good, '/k2/version.html.sig': good['/k2/version.html.sig'][:-1]}, True, 1,
             "the signature has 383 bytes; a 3072-bit key's has 384"),
            ('the version file answers 500', {**good, '/k2/version.html': Answer(b'', status=500)},
             True, 1, 'every player: nothing: the version file gives status 500'),
            ('the patch answers 404', {**good, '/k2/patch.exe': None}, True, 1,
             f'{NO_INTERNET} (patch: status 404, not a 2xx answer)'),
            ('the patch answers 404, a mirror has it', {**mirrored, '/k2/patch.exe': None,
                                                        '/m1/patch.exe': PATCH}, True, 0,
             'note: a launcher survives this: it takes the patch from mirror 1'),
            ('one drop: a launcher goes on with the rest',
             {**good, '/k2/patch.exe': Answer(PATCH, ranges=True, etag='"p1"', drop_after=50,
                                              drop_times=1)}, True, 0,
             f'patch {patch_url}: status 206, the rest from byte 50'),
            ('a mirror word that is no web address takes none of the four places',
             signed(plain('1.0.6', 'YES', patch_url, f'sha256={digest}',
                          'mirror=www.m0.test/patch.exe',
                          *[f'mirror={self.server.base}/m{n}/patch.exe' for n in (1, 2, 3, 4)])
                    | {'/k2/patch.exe': None, '/m4/patch.exe': PATCH}), True, 0,
             'it takes the patch from mirror 4'),
            ('a DLL as the patch', plain('1.0.6', 'YES', patch_url) |
             {'/k2/patch.exe': windows_program(characteristics=0x2102)}, False, 1,
             'the patch is a DLL, not a program'),
            ('a 64-bit program as the patch', plain('1.0.6', 'YES', patch_url) |
             {'/k2/patch.exe': windows_program(machine=0x8664)}, False, 0,
             'note: the patch is an x86-64 program: it cannot run on 32-bit Windows'),
            ('another patch than the checksum names',
             {**good, '/k2/patch.exe': windows_program(b'another patch')}, True, 1,
             "does not match the update server's checksum"),
            ('the patch has no Content-Length',
             {**good, '/k2/patch.exe': Answer(PATCH, mode='no_length')}, True, 1,
             'no Content-Length'),
            ('the patch ends short', {**good, '/k2/patch.exe': Answer(PATCH, mode='cut',
                                                                     length=len(PATCH) + 10)},
             True, 1, f'the answer broke off after {len(PATCH)} bytes of {len(PATCH) + 10} bytes'),
            ('a zip as the patch, its checksum right',
             {**plain('1.0.6', 'YES', patch_url,
                      f'sha256={hashlib.sha256(zip_archive()).hexdigest()}'),
              '/k2/patch.exe': zip_archive()}, False, 1,
             'nothing installs: the patch is not a Windows program: it does not begin with MZ '
             '(a zip archive)'),
            ('two mirrors that serve the patch',
             {**mirrored, '/m1/patch.exe': PATCH, '/m2/patch.exe': PATCH}, True, 0, OFFERED),
            ('a mirror that answers 404: a note', {**mirrored, '/m1/patch.exe': PATCH}, True, 0,
             'note: a launcher that turns to mirror 2 gets no patch'),
            ('a mirror with another patch: a note',
             {**mirrored, '/m1/patch.exe': windows_program(b'old'), '/m2/patch.exe': PATCH},
             True, 0, 'mirror 1 gets no patch: '),
            ('signed, but no checksum', signed(plain('1.0.6', 'YES', patch_url)), True, 1,
             "a signed version file must carry the patch's checksum"),
            ('no checksum, unsigned', plain('1.0.6', 'YES', patch_url), False, 0,
             'offered 1.0.6, unsigned, no checksum to compare'),
            ('a checksum in upper case', plain('1.0.6', 'YES', patch_url,
                                               f'sha256={digest.upper()}'), False, 0,
             'offered 1.0.6, unsigned, patch matches'),
            ('a checksum one digit short', plain('1.0.6', 'YES', patch_url, f'sha256={digest[1:]}'),
             False, 1, 'begins with sha256= but is not 64 hex digits'),
            ('yes in lower case', plain('1.0.6', 'yes', patch_url), False, 1,
             'the second word is "yes", not YES or NO'),
            ('a web page for a version file', {'/k2/version.html': b'<html><body>Welcome</body>'},
             False, 1, 'looks like a web page'),
            ('a version no file may be named after', plain('1.0&6', 'YES', patch_url), False, 1,
             'the version "1.0&6" may hold only letters'),
            ('a patch address without http://', plain('1.0.6', 'YES', 'updates.test/patch.exe'),
             False, 1, f'{NO_INTERNET} (patch: the address must begin with http://'),
            ('a download page', {**plain('1.0.6', 'NO', f'{self.server.base}/download'),
                                 '/download': b'<html>download here</html>'}, False, 0,
             f'offered 1.0.6: the browser opens {self.server.base}/download'),
            ('a download page that is a program', plain('1.0.6', 'NO', 'file:///C:/setup.exe'),
             False, 1, 'nothing: the download page "file:///C:/setup.exe" is not an http://'),
        ]
        for what, files, with_key, code, line in rows:
            with self.subTest(what):
                self.serve(files)
                result = self.check(key=with_key)
                self.assertEqual(result.returncode, code, f'{what}:\n{result.stdout}{result.stderr}')
                self.assertIn(line, result.stdout, what)
                self.assertEqual(result.stderr, '', what)

    def test_a_line_for_each_installed_version(self):
        self.serve(self.publish())
        result = self.check('--installed', '1.0.5', '--installed', '1.0.5-2')
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout.splitlines()[-2:], [
            'a player on 1.0.5: offered 1.0.6, signed, patch matches',
            'a player on 1.0.5-2: offered 1.0.6, signed, patch matches'])
        # A live feed that is not newer than a version players have is flagged.
        result = self.check('--installed', '1.0.5', '--installed', '1.0.6', '--installed', '1.0.10')
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertEqual(result.stdout.splitlines()[-3:], [
            'a player on 1.0.5: offered 1.0.6, signed, patch matches',
            'a player on 1.0.6: nothing: already on 1.0.6; the live feed offers nothing newer '
            'than 1.0.6',
            'a player on 1.0.10: offered 1.0.6, signed, patch matches (older than 1.0.10: a '
            'launcher offers any other version); the live feed offers nothing newer than 1.0.10'])
        # Versions of any length, and the same number written otherwise.
        huge = '1.0.' + '9' * 5000
        result = self.check('--installed', huge, '--installed', '1.0.06')
        self.assertEqual((result.returncode, result.stderr), (1, ''), result.stdout)
        self.assertIn(f'the live feed offers nothing newer than {huge}', result.stdout)
        self.assertEqual(result.stdout.splitlines()[-1],
                         'a player on 1.0.06: offered 1.0.6, signed, patch matches')

    def test_a_folder_before_it_is_uploaded(self):
        self.publish()
        folder = self.tmp / 'published-mine'
        self.serve({})  # nothing uploaded yet
        result = self.check('--folder', folder)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(f'(from {folder})', result.stdout)
        self.assertIn(OFFERED, result.stdout)
        (folder / 'patch.exe').unlink()
        result = self.check('--folder', folder)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(f'{folder} has no patch.exe', result.stdout)

    def test_a_silent_server_counts_as_unreachable_after_ten_seconds(self):
        self.serve({'/k2/version.html': Answer(mode='silent')})
        started = time.monotonic()
        result = self.check()
        waited = time.monotonic() - started
        self.assertGreater(waited, 9, 'as long as a launcher waits')
        self.assertLess(waited, 15)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(UNREACHABLE, result.stdout)

    def test_each_release_as_its_launchers_check(self):
        mine, other = keys() / 'mine' / 'update-public.pem', keys() / 'other' / 'update-public.pem'
        signed_release = release_zip(self.tmp / 'signed.zip', self.address, mine)
        old_release = release_zip(self.tmp / 'old.zip', self.address, mine, pem=False,
                                  downloads=False, commit=FIRST_COMMIT)
        mirrored = self.publish(mirrors=[f'{self.server.base}/m1/patch.exe'])
        main_missing = {**mirrored, '/k2/patch.exe': None, '/m1/patch.exe': PATCH}
        rows = [
            # (what, command line, files served, exit code, the lines to find)
            ('a release with the key of the feed', ['--release', signed_release], self.publish(),
             0, [OFFERED]),
            ("a release with another key than the feed's",
             ['--release', release_zip(self.tmp / 'other.zip', self.address, other)],
             self.publish(), 1, ['the signature does not verify with this key']),
            ('a release built without a key takes the signed feed unsigned',
             ['--release', release_zip(self.tmp / 'unsigned.zip', self.address)], self.publish(),
             0, ['offered 1.0.6, unsigned, patch matches']),
            ('a release from before mirrors and resume: the missing patch is the end',
             ['--release', old_release, '--key', mine], main_missing, 1,
             ['one request, no mirrors', NO_INTERNET]),
            ("the same feed for today's release: the mirror takes over",
             ['--release', signed_release], main_missing, 0,
             ['it takes the patch from mirror 1', OFFERED]),
            ('both releases at once: a line for each', ['--release', signed_release, '--release',
                                                       old_release, '--key', mine],
             main_missing, 1, [OFFERED, NO_INTERNET]),
        ]
        for what, words, files, code, lines in rows:
            with self.subTest(what):
                self.serve(files)
                result = run('check-update', *words)
                self.assertEqual(result.returncode, code, f'{what}:\n{result.stdout}{result.stderr}')
                for line in lines:
                    self.assertIn(line, result.stdout, what)

    def test_refuses_a_release_it_cannot_trust(self):
        mine, other = keys() / 'mine' / 'update-public.pem', keys() / 'other' / 'update-public.pem'
        good = release_zip(self.tmp / 'good.zip', self.address, mine)
        old = release_zip(self.tmp / 'old.zip', self.address, mine, pem=False)
        not_a_zip = self.tmp / 'notes.zip'
        not_a_zip.write_text('notes')
        rows = [
            # (what, command line, message)
            ('a key that is not its fingerprint',
             ['--release', release_zip(self.tmp / 'changed.zip', self.address, mine,
                                       fingerprint='ab' * 32)],
             'the zip was changed after packaging'),
            ("--key another than the release's", ['--release', good, '--key', other],
             'is not the key'),
            ('an old release without its key', ['--release', old],
             'give that public key as --key'),
            ('--key another than the old release names', ['--release', old, '--key', other],
             'is built with the key'),
            ('a release without an address', ['--release', release_zip(self.tmp / 'none.zip', '')],
             'built without an update address'),
            ("an address that is not the release's",
             ['--release', good, f'{self.server.base}/elsewhere/version.html'],
             'is not the address the release fetches'),
            ('no zip', ['--release', not_a_zip], 'File is not a zip file'),
        ]
        for what, words, message in rows:
            with self.subTest(what):
                result = run('check-update', *words)
                self.assertRefused(result, 2, message, what)
                self.assertEqual(self.server.requests, [], f'{what}: nothing fetched')

    def test_refuses_a_bad_command_line(self):
        private = keys() / 'mine' / 'update-private.pem'
        rows = [
            # (what, command line, message)
            ('no address', [], 'usage: scripts/check-update --release ZIP'),
            ('an ftp address', ['ftp://k2.test/version.html'],
             'the address must begin with http:// or https://'),
            ('an address with a space', ['http://k2.test/my version.html'], 'holds a blank'),
            ('the private key', [self.address, '--key', private], 'is a private key; give the public'),
            ('a missing key', [self.address, '--key', self.tmp / 'none.pem'], 'no such file'),
            ('--key without its value', [self.address, '--key'], '--key needs a value'),
            ('a folder that is none', [self.address, '--folder', self.tmp / 'none'],
             'is not a folder'),
            ('two addresses', [self.address, self.address], 'unexpected word'),
            ('an unknown option', [self.address, '--verbose'], 'unknown option --verbose'),
        ]
        for what, words, message in rows:
            with self.subTest(what):
                result = run('check-update', *words)
                self.assertRefused(result, 2, message, what)
                self.assertEqual(self.server.requests, [], f'{what}: nothing fetched')


if __name__ == '__main__':
    unittest.main(verbosity=2)
