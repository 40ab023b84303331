"""scripts/check-update against a loopback server: for each feed, what it
says a player would see and its exit code."""
import hashlib
import subprocess
import time
import unittest

from script_helpers import (Answer, LoopbackServer, ScriptTest, keys, run, windows_program,
                            zip_archive)

PATCH = windows_program(b'the patch')
OFFERED = 'a player on another version: offered 1.0.6, signed, patch matches'
NO_INTERNET = 'then "Update could not be completed due to lack of Internet connection"'
UNREACHABLE = 'the launcher takes that as a server it cannot reach'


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
                   '--key', keys() / key / 'update-private.pem', '--out', out)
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
            ('the same, no key: as an unsigned launcher', good, False, 0,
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
            ('the patch answers 404', {**good, '/k2/patch.exe': None}, True, 1, NO_INTERNET),
            ('another patch than the checksum names',
             {**good, '/k2/patch.exe': windows_program(b'another patch')}, True, 1,
             "does not match the update server's checksum"),
            ('the patch has no Content-Length',
             {**good, '/k2/patch.exe': Answer(PATCH, mode='no_length')}, True, 1,
             'no Content-Length'),
            ('the patch ends short', {**good, '/k2/patch.exe': Answer(PATCH, mode='cut',
                                                                     length=len(PATCH) + 10)},
             True, 1, f'the answer ended after {len(PATCH)} of {len(PATCH) + 10} bytes'),
            ('a zip as the patch, its checksum right',
             {**plain('1.0.6', 'YES', patch_url,
                      f'sha256={hashlib.sha256(zip_archive()).hexdigest()}'),
              '/k2/patch.exe': zip_archive()}, False, 1,
             'nothing installs: the patch is not a Windows program: it does not begin with MZ '
             '(a zip archive)'),
            ('two mirrors that serve the patch',
             {**mirrored, '/m1/patch.exe': PATCH, '/m2/patch.exe': PATCH}, True, 0, OFFERED),
            ('a mirror that answers 404', {**mirrored, '/m1/patch.exe': PATCH}, True, 1,
             'mirrors: a launcher that turns to mirror 2 gets no patch'),
            ('a mirror with another patch',
             {**mirrored, '/m1/patch.exe': windows_program(b'old'), '/m2/patch.exe': PATCH},
             True, 1, 'mirror 1 '),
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
             False, 1, f'{NO_INTERNET}: the address must begin with http://'),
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
        result = self.check('--installed', '1.0.5', '--installed', '1.0.6', '--installed', '1.0.10')
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout.splitlines()[-3:], [
            'a player on 1.0.5: offered 1.0.6, signed, patch matches',
            'a player on 1.0.6: nothing: already on 1.0.6',
            'a player on 1.0.10: offered 1.0.6, signed, patch matches (older than 1.0.10: a '
            'launcher offers any other version)'])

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

    def test_refuses_a_bad_command_line(self):
        private = keys() / 'mine' / 'update-private.pem'
        rows = [
            # (what, command line, message)
            ('no address', [], 'usage: scripts/check-update ADDRESS'),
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
