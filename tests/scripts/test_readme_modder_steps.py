"""The steps of docs/modders.md, run as written between its modder-steps
marks: the example server becomes a loopback server that serves a folder,
the home folder a fresh one (so ~/karvend2-keys, the release and the others
land there), and the web server's folder that served folder. The last check
must end with the two lines the document shows."""
import re
import subprocess
import unittest
import zipfile

from script_helpers import ROOT, ScriptTest, folder_server, script_env, windows_program

EXAMPLE_FOLDER = 'http://updates.example.org/karvend2/'
EXAMPLE_WEB_ROOT = '/var/www/karvend2/'


def modder_steps():
    """The commands between the modder-steps marks of docs/modders.md, continuation
    lines joined, comments left out."""
    readme = (ROOT / 'docs' / 'modders.md').read_text()
    found = re.search(r'<!-- modder-steps\b.*?-->(.*?)<!-- /modder-steps -->', readme, re.S)
    if not found:
        raise AssertionError('docs/modders.md has no <!-- modder-steps --> block')
    commands, pending = [], ''
    for line in found[1].splitlines():
        if not line.startswith('    ') or line.strip().startswith('#'):
            continue  # prose (a list item's lines are indented three) or a comment
        pending += line.strip()
        if pending.endswith('\\'):
            pending = pending[:-1] + ' '
        else:
            commands.append(pending)
            pending = ''
    return commands


class ReadmeModderSteps(ScriptTest):

    def test_the_steps_end_with_players_getting_the_update(self):
        home = self.tmp / 'home'
        web = self.tmp / 'web'
        (web / 'karvend2').mkdir(parents=True)
        patches = home / 'karvend2-patches'
        patches.mkdir(parents=True)
        (patches / 'patch-1.0.6.exe').write_bytes(windows_program(b'the modder patch'))
        game = home / 'karvend2-game'
        (game / 'Art' / 'Textures').mkdir(parents=True)
        for name in ('QueltArt.Quelt', 'QueltEnglish.quelt', 'Art/Textures/AHOUSE',
                     'Window.big', 'generals.exe'):
            (game / name).write_bytes(f'the bytes of {name}'.encode())
        commands = modder_steps()
        self.assertEqual([c.split()[0] for c in commands],
                         ['scripts/make-update-key', 'scripts/package', 'scripts/publish-files',
                          'scripts/publish-update', 'scripts/check-update', 'cp',
                          'scripts/check-update'], commands)
        with folder_server(web) as server:
            folder = f'{server.base}/karvend2/'
            outputs = []
            for command in commands:
                ran = command.replace(EXAMPLE_FOLDER, folder) \
                             .replace(EXAMPLE_WEB_ROOT, f'{web}/karvend2/')
                done = subprocess.run(['bash', '-euo', 'pipefail', '-c', ran], cwd=ROOT,
                                      env=script_env(HOME=str(home)), capture_output=True,
                                      text=True, timeout=600)
                self.assertEqual(done.returncode, 0,
                                 f'{ran}\n{done.stdout}{done.stderr}')
                outputs.append(done.stdout)
        shown = re.search(r'exit code 0:\n\n((?:    .*\n)+)',
                          (ROOT / 'docs' / 'modders.md').read_text())[1]
        self.assertEqual(outputs[-1].splitlines()[-2:],
                         [line.strip() for line in shown.splitlines()])
        self.assertIn('release karvend2-launcher-', outputs[-1], 'checked as the release')
        self.assertIn(f'(from {home}/karvend2-upload)', outputs[4], 'checked before the upload')
        for output in outputs[4], outputs[6]:
            self.assertIn('files list: all 3 files there, sizes as listed', output)
        package_lines = outputs[1].splitlines()
        self.assertEqual(package_lines[-1], f'update address: {folder}version.html')
        self.assertRegex(package_lines[-2], r'^update key: +version files must be signed; '
                                            r'public key SHA-256 [0-9a-f]{64}$')
        fingerprint = package_lines[-2].split()[-1]
        self.assertTrue(package_lines[-3].endswith(f'-{fingerprint[:8]}.zip'), package_lines[-3])
        with zipfile.ZipFile(package_lines[-3]) as release:
            [info] = [name for name in release.namelist() if name.endswith('BUILDINFO.txt')]
            buildinfo = release.read(info).decode()
        self.assertIn(f'Update address: {folder}version.html', buildinfo)
        self.assertIn((home / 'karvend2-keys' / 'update-public.pem').read_text().replace('\n', '\r\n'),
                      buildinfo)


if __name__ == '__main__':
    unittest.main(verbosity=2)
