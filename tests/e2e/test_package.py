"""The release zip: its files and checksums, its game launcher run once under
Wine from an unpacked copy, and a release signed with a throw-away
code-signing certificate."""
import hashlib
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from harness import STATE, WORK, LauncherTest
from project_version import project_version

ROOT = pathlib.Path(__file__).resolve().parents[2]
FILES = ['BUILDINFO.txt', 'PLAYERS-GUIDE.txt', 'SHA256SUMS', 'editorlauncher.exe',
         'gamelauncher.exe', 'launcher.ini.sample']
VERSION = '.'.join(str(part) for part in project_version())


class Package(LauncherTest):

    def package(self, *options, password=None):
        """Runs scripts/package into a fresh folder; the unpacked release and
        the script's output."""
        dist = pathlib.Path(tempfile.mkdtemp(prefix='dist-', dir=WORK))
        self.addCleanup(shutil.rmtree, dist, True)
        env = {'SKIP_INSTALL_DEPS': '1', 'PATH': os.environ['PATH']}
        if password is not None:
            env['LAUNCHER_SIGN_PASSWORD'] = password
        # Where Wine runs only 64-bit programs, the same script packages the
        # x86-64 build, so that what is unpacked can run here.
        built = subprocess.run([str(ROOT / 'scripts' / 'package'), '--arch', STATE['arch'],
                                '--dist', str(dist), *options], env=env,
                               capture_output=True, text=True, cwd=ROOT)
        self.assertEqual(built.returncode, 0, built.stderr)
        [archive] = [pathlib.Path(line) for line in built.stdout.splitlines()
                     if line.endswith('.zip')]
        suffix = '' if STATE['arch'] == 'win32' else '-win64'
        self.assertEqual(archive.name, f'karvend2-launcher-{VERSION}{suffix}.zip')
        with zipfile.ZipFile(archive) as z:
            z.extractall(dist)
        return dist / archive.stem, built.stdout

    def run_unpacked(self, unpacked):
        for program in ('gamelauncher.exe', 'editorlauncher.exe'):
            shutil.copy(unpacked / program, self.folder.path / program)
        before = self.folder.listing()
        run = self.folder.run(['-quickstart'])
        self.assertEqual(run.code, 0)
        self.assertEqual(run.target_runs[0]['command_line'], '-showTeamDot -noshellmap')
        self.assertUnchanged(before, self.folder.listing())

    def test_zip_unpacks_and_runs(self):
        unpacked, output = self.package()
        self.assertEqual(sorted(p.name for p in unpacked.iterdir()), FILES)
        for line in (unpacked / 'SHA256SUMS').read_text().splitlines():
            digest, name = line.split()
            self.assertEqual(hashlib.sha256((unpacked / name).read_bytes()).hexdigest(), digest, name)
        sample = (unpacked / 'launcher.ini.sample').read_text()
        for key in ('Version=', 'DisableInetUpdate=No', 'Swastika=No', 'HouseColors=Yes'):
            self.assertIn(key, sample)
        guide = (unpacked / 'PLAYERS-GUIDE.txt').read_text()
        self.assertTrue(guide.startswith(f'Karvend 2 Launcher {VERSION} - '), guide[:60])
        info = (unpacked / 'BUILDINFO.txt').read_text()
        commit = subprocess.run(['git', 'rev-parse', 'HEAD'], cwd=ROOT, capture_output=True,
                                text=True).stdout.strip()
        self.assertIn(commit, info)
        self.assertIn('can never receive an update', info)
        self.assertIn('can never receive an update', output.splitlines()[-1])
        self.run_unpacked(unpacked)

    def test_a_signed_release(self):
        certs = pathlib.Path(tempfile.mkdtemp(prefix='cert-', dir=WORK))
        self.addCleanup(shutil.rmtree, certs, True)
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                        '-keyout', certs / 'key.pem', '-out', certs / 'cert.pem',
                        '-subj', '/CN=Throw-away test signer',
                        '-addext', 'extendedKeyUsage=codeSigning'], check=True,
                       capture_output=True)
        subprocess.run(['openssl', 'pkcs12', '-export', '-inkey', certs / 'key.pem', '-in',
                        certs / 'cert.pem', '-out', certs / 'cert.p12', '-passout',
                        'pass:throw away'], check=True, capture_output=True)
        unsigned, _ = self.package('--url', 'http://updates.example.test/version.html')
        signed, output = self.package('--url', 'http://updates.example.test/version.html',
                                      '--sign', str(certs / 'cert.p12'), password='throw away')
        self.assertNotIn('throw away', output)
        self.assertIn('Signed:         yes', (signed / 'BUILDINFO.txt').read_text())
        for line in (signed / 'SHA256SUMS').read_text().splitlines():
            digest, name = line.split()
            self.assertEqual(hashlib.sha256((signed / name).read_bytes()).hexdigest(), digest, name)
        for program in ('gamelauncher.exe', 'editorlauncher.exe'):
            with self.subTest(program):
                verified = subprocess.run(['osslsigncode', 'verify', '-CAfile', certs / 'cert.pem',
                                           '-in', signed / program], capture_output=True, text=True)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn('Succeeded', verified.stdout)
                removed = certs / f'removed-{program}'
                subprocess.run(['osslsigncode', 'remove-signature', '-in', signed / program,
                                '-out', removed], check=True, capture_output=True)
                self.assertEqual(removed.read_bytes(), (unsigned / program).read_bytes(),
                                 'without its signature, the very bytes of the unsigned build')
        self.run_unpacked(signed)


if __name__ == '__main__':
    unittest.main(verbosity=2)
