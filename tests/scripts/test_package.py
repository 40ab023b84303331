"""scripts/package: what it refuses before it builds anything, and what its
last lines and BUILDINFO.txt say of a release without an update address.
(A release with an address and a key: test_readme_modder_steps.py.)"""
import os
import pathlib
import unittest
import zipfile

from script_helpers import ScriptTest, keys, run, script_env


class Package(ScriptTest):

    def test_refuses_before_building(self):
        private = keys() / 'mine' / 'update-private.pem'
        public = keys() / 'mine' / 'update-public.pem'
        rows = [
            # (what, command line, message)
            ('an address without http://', ['--url', '127.0.0.1:18431/k2/version.html'],
             '--url: the address must begin with http:// or https:// '
             '(given: "127.0.0.1:18431/k2/version.html")'),
            ('an ftp address', ['--url', 'ftp://k2.test/version.html'],
             'must begin with http:// or https://'),
            ('an empty address', ['--url', ''], 'must begin with http:// or https://'),
            ('a space', ['--url', 'http://k2.test/my version.html'], 'holds a blank at character 18'),
            ('a line end', ['--url', 'http://k2.test/version.html\n'],
             'holds a control character at character 28'),
            ('512 characters', ['--url', 'http://k2.test/' + 'v' * 492 + '.html'],
             'is 512 characters long; a launcher reads at most 511'),
            ('no host', ['--url', 'https:///version.html'], 'names no host'),
            ('a folder', ['--url', 'http://k2.test/karvend2/'],
             '--url: the address ends in /: it names a folder, not a file'),
            ('no file name', ['--url', 'http://k2.test'], 'the address names no file'),
            ('an address the shell split at a blank',
             ['--url', 'http://k2.test/karvend', '2/version.html'],
             'package: --url http://k2.test/karvend is followed by "2/version.html": the shell '
             'split an address at a blank. A launcher\'s address holds no blank, quoted or not: '
             'write the blank as %20, as in --url http://k2.test/karvend%202/version.html'),
            ('a name with a blank', ['--name', 'my release'], "--name my release: letters"),
            # The build takes the address into C and CMake: a backslash would
            # be read as an escape, a quote would end the string, a
            # semicolon would split it.
            ('a backslash', ['--url', 'http://k2.test/v\\x41.html'],
             "holds '\\\\' at character 17; write it as %5C"),
            ('a quote', ['--url', 'http://k2.test/v".html'], "holds '\"' at character 17"),
            ('a semicolon', ['--url', 'http://k2.test/a;b.html'], "holds ';' at character 17"),
            # A launcher with a key asks for the address with .sig appended:
            # after a query or a fragment a web server serves the version
            # file itself, and every signed version file is ignored.
            ('a query with a key', ['--url', 'http://k2.test/version.html?mod=k2', '--key',
                                    public], 'a launcher built with a key fetches the signature'),
            # The build would drop the address with a wall of compiler errors.
            ('a fragment', ['--url', 'http://k2.test/version.html#k2'],
             "holds '#' at character 28"),
            ('the private key', ['--key', private], 'is a private key; give the public key'),
            ('a missing key', ['--key', self.tmp / 'none.pem'], 'no such file'),
            ('a text file as the key', ['--key', __file__], 'is not a public key in PEM form'),
            ('an unknown arch', ['--arch', 'win16'], '--arch win16: win32 (the release) or win64'),
            ('an unknown picture', ['--splash', '16bit'], '--splash 16bit: 8bit (the default) or 24bit'),
        ]
        rows += [(f'{option} without its value', [option], f'{option} needs a value')
                 for option in ('--url', '--key', '--sign', '--timestamp', '--arch', '--dist',
                                '--name', '--splash')]
        rows += [('a value that is an option', ['--url', '--key', 'k.pem'], '--url needs a value'),
                 ('an unknown option', ['--version-url', 'http://k2.test/v'],
                  'unknown option --version-url')]
        for what, words, message in rows:
            with self.subTest(what):
                result = run('package', '--dist', self.tmp / 'dist', *words)
                self.assertRefused(result, 2, message, what)
                self.assertFalse((self.tmp / 'dist').exists(), what)

    def test_jobs_sets_the_builds_parallelism(self):
        # A stand-in for cmake that notes each call and fails the build.
        stand_in = self.tmp / 'bin' / 'cmake'
        stand_in.parent.mkdir()
        stand_in.write_text('#!/bin/sh\necho "$*" >> "$CMAKE_LOG"\n'
                            'case "$1" in --build) exit 1;; esac\n')
        stand_in.chmod(0o755)
        log = self.tmp / 'cmake.log'
        env = script_env(PATH=f'{stand_in.parent}{os.pathsep}{os.environ["PATH"]}',
                         CMAKE_LOG=str(log), JOBS='1')
        run('package', '--dist', self.tmp / 'dist', env=env)
        builds = [line for line in log.read_text().splitlines() if line.startswith('--build')]
        self.assertEqual(len(builds), 1, builds)
        self.assertIn(' -j 1 ', f'{builds[0]} ', builds[0])

    def test_a_release_without_an_address_says_it_never_updates(self):
        result = run('package', '--dist', self.tmp / 'dist')
        self.assertEqual(result.returncode, 0, result.stderr)
        zip_line, key_line, address_line = result.stdout.splitlines()[-3:]
        self.assertTrue(zip_line.endswith('.zip'), zip_line)
        self.assertEqual(key_line, 'update key:     none; version files are taken unsigned')
        self.assertIn('update address: none', address_line)
        self.assertIn('can never receive an update', address_line)
        with zipfile.ZipFile(zip_line) as release:
            [info] = [name for name in release.namelist() if name.endswith('BUILDINFO.txt')]
            text = release.read(info).decode()
        self.assertIn('Update address: none: this release makes no update request and can never '
                      'receive an update', text)
        self.assertIn('Splash picture: 256 colours, RLE8', text)
        self.assertNotIn('PUBLIC KEY', text)
        # Another release of the same name never replaces it; a name of its own does.
        before = pathlib.Path(zip_line).read_bytes()
        other = run('package', '--dist', self.tmp / 'dist', '--url', 'http://k2.test/v.html')
        # Refused once it is built: the build's own notes may come first.
        self.assertEqual(other.returncode, 2, other.stderr)
        self.assertEqual(other.stderr.splitlines()[-1],
                         f'package: {zip_line} holds another release (its BUILDINFO.txt '
                         'differs); move it away, or give this one a name of its own with --name')
        self.assertEqual(pathlib.Path(zip_line).read_bytes(), before)
        named = run('package', '--dist', self.tmp / 'dist', '--url', 'http://k2.test/v.html',
                    '--name', 'test-feed')
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertEqual(named.stdout.splitlines()[-3], zip_line[:-len('.zip')] + '-test-feed.zip')
        # Its rebuild gives the same name, which is the folder inside the zip too.
        with zipfile.ZipFile(named.stdout.splitlines()[-3]) as release:
            [info] = [name for name in release.namelist() if name.endswith('BUILDINFO.txt')]
            self.assertIn('scripts/package --url http://k2.test/v.html --name test-feed --dist',
                          release.read(info).decode())
        self.assertEqual(sorted(p.name for p in (self.tmp / 'dist').iterdir()),
                         sorted([pathlib.Path(zip_line).name,
                                 pathlib.Path(zip_line).stem + '-test-feed.zip']))


if __name__ == '__main__':
    unittest.main(verbosity=2)
