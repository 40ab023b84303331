"""scripts/check-update against the released launcher: the same feeds, served
the same way, to check-update on the host and to the launcher built with the
test key under Wine; what check-update says a player on 1.0.5 gets
(installed, no offer, or which message) is what the launcher does."""
import hashlib
import os
import pathlib
import subprocess
import unittest

from harness import HTTP_PORT, R1, VERSION_PATH, InstallFolder, LauncherTest, wait_for
from http_server import Answer, TestServer

SIGNED_BUILD = pathlib.Path(os.environ['E2E_SIGNED_BUILD'])
KEYS = pathlib.Path(os.environ['E2E_KEYS'])
ROOT = pathlib.Path(__file__).resolve().parents[2]
BASE = f'http://127.0.0.1:{HTTP_PORT}'
VERSION_URL = BASE + VERSION_PATH
TAMPERED = ("The downloaded patch does not match the update server's checksum and was not "
            "installed.")


def sign(body, key=KEYS / 'update-private.pem'):
    return subprocess.run(['openssl', 'dgst', '-sha256', '-sign', str(key)], input=body,
                          capture_output=True, check=True).stdout


def version_file(version, patch, *mirrors, checksum=None):
    digest = checksum or hashlib.sha256(patch).hexdigest()
    words = [version, 'YES', f'{BASE}/patch.exe', f'sha256={digest}',
             *[f'mirror={mirror}' for mirror in mirrors]]
    return ''.join(word + '\r\n' for word in words).encode()


def outcome_of_line(line):
    """What check-update's line for a player says happens."""
    seen = line.split(': ', 1)[1]
    if seen.startswith('nothing'):
        return 'no offer'
    if R1.split('\n')[0] in seen:
        return R1.split('\n')[0]
    if TAMPERED in seen:
        return TAMPERED
    if seen.startswith('offered') and ('patch matches' in seen or 'no checksum' in seen):
        return 'installed'
    return f'unknown: {seen}'


class CheckUpdateAgrees(LauncherTest):
    build = SIGNED_BUILD
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        self.patch = (SIGNED_BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        self.patch_record = self.folder.root / 'patch-record.txt'

    def feeds(self):
        """Each case: a function giving fresh answers (a drop happens once
        per server), and the key that signs the version file."""
        patch = self.patch
        older = version_file('1.0.4', patch)
        mirrored = version_file('1.0.6', patch, f'{BASE}/m1/patch.exe')
        skipped = version_file('1.0.6', patch, 'www.m0.test/patch.exe',
                               *[f'{BASE}/m{n}/patch.exe' for n in (1, 2, 3, 4)])
        plain = version_file('1.0.6', patch)
        wrong_sum = version_file('1.0.6', patch, checksum=hashlib.sha256(b'other').hexdigest())
        other_key = KEYS / 'other' / 'update-private.pem'
        return {
            'a missing main patch with a live mirror':
                lambda: {VERSION_PATH: Answer(mirrored), VERSION_PATH + '.sig': Answer(sign(mirrored)),
                         '/m1/patch.exe': Answer(patch)},
            'one drop':
                lambda: {VERSION_PATH: Answer(plain), VERSION_PATH + '.sig': Answer(sign(plain)),
                         '/patch.exe': Answer(patch, ranges=True, etag='"p1"',
                                              drop_after=len(patch) // 2, drop_times=1)},
            'a mirror that is no web address':
                lambda: {VERSION_PATH: Answer(skipped), VERSION_PATH + '.sig': Answer(sign(skipped)),
                         '/m4/patch.exe': Answer(patch)},
            'a wrong signature':
                lambda: {VERSION_PATH: Answer(plain),
                         VERSION_PATH + '.sig': Answer(sign(plain, other_key)),
                         '/patch.exe': Answer(patch)},
            'an older live version':
                lambda: {VERSION_PATH: Answer(older), VERSION_PATH + '.sig': Answer(sign(older)),
                         '/patch.exe': Answer(patch)},
            'a patch the checksum does not name':
                lambda: {VERSION_PATH: Answer(wrong_sum),
                         VERSION_PATH + '.sig': Answer(sign(wrong_sum)),
                         '/patch.exe': Answer(patch)},
            'every address down':
                lambda: {VERSION_PATH: Answer(mirrored), VERSION_PATH + '.sig': Answer(sign(mirrored))},
        }

    def predicted(self, answers):
        with TestServer(HTTP_PORT) as server:
            server.answers.update(answers)
            checked = subprocess.run(
                [str(ROOT / 'scripts' / 'check-update'), VERSION_URL, '--key',
                 str(KEYS / 'update-public.pem'), '--installed', '1.0.5'],
                capture_output=True, text=True, timeout=300,
                env={k: v for k, v in os.environ.items() if 'proxy' not in k.lower()})
        [line] = [line for line in checked.stdout.splitlines()
                  if line.startswith('a player on 1.0.5: ')]
        return outcome_of_line(line), checked

    def launched(self, answers):
        self.patch_record.unlink(missing_ok=True)
        with TestServer(HTTP_PORT) as server:
            server.answers.update(answers)
            run = self.folder.run(env={'STUB_PATCH_RECORD':
                                       self.folder.windows_path(self.patch_record)})
        texts = [box.text for box in run.boxes]
        if not texts:
            return 'no offer'
        if len(texts) > 1:
            return texts[1].split('\n')[0]
        # The patch runs from launcher.bat once the launcher has ended.
        if wait_for(self.patch_record.exists, timeout=40):
            return 'installed'
        return f'offered, then nothing: {texts}'

    def test_check_update_says_what_the_launcher_does(self):
        for what, answers in self.feeds().items():
            with self.subTest(what):
                self.folder = InstallFolder(settings=self.settings, build=self.build)
                self.addCleanup(self.folder.remove)
                predicted, checked = self.predicted(answers())
                done = self.launched(answers())
                self.assertEqual(predicted, done, f'{what}:\n{checked.stdout}')
                if what == 'an older live version':
                    self.assertEqual(checked.returncode, 1, checked.stdout)
                    self.assertIn('the live feed offers nothing newer than 1.0.5', checked.stdout)
                elif predicted == 'installed':
                    self.assertEqual(checked.returncode, 0, checked.stdout)


if __name__ == '__main__':
    unittest.main(verbosity=2)
