"""Authentic updates against a real HTTP server on loopback: a launcher built
with the modder's public key takes only a version file signed with it; every
launcher checks the patch's checksum, opens only web pages in the browser, and
gives a silent server ten seconds."""
import hashlib
import os
import pathlib
import subprocess
import time
import unittest

from harness import BUILD, HTTP_PORT, VERSION_PATH, LauncherTest, wait_for
from http_server import Answer, TestServer

SIGNED_BUILD = pathlib.Path(os.environ['E2E_SIGNED_BUILD'])
KEYS = pathlib.Path(os.environ['E2E_KEYS'])  # update-private.pem, other/update-private.pem
ROOT = pathlib.Path(__file__).resolve().parents[2]
PATCH_PATH = '/patch.exe'
PATCH_URL = f'http://127.0.0.1:{HTTP_PORT}{PATCH_PATH}'
OFFER = 'There is a new update available (1.0.6), the launcher will now download it.'
TAMPERED = ("The downloaded patch does not match the update server's checksum and was not "
            "installed.")


def publish(out, patch_bytes, key=KEYS / 'update-private.pem'):
    """version.html and its signature, as scripts/publish-update writes them."""
    out.mkdir(parents=True, exist_ok=True)
    patch = out / 'patch-published.exe'
    patch.write_bytes(patch_bytes)
    subprocess.run([str(ROOT / 'scripts' / 'publish-update'), '--version', '1.0.6', '--patch',
                    str(patch), '--url', PATCH_URL, '--key', str(key), '--out', str(out),
                    '--first'],
                   check=True, capture_output=True)
    return (out / 'version.html').read_bytes(), (out / 'version.html.sig').read_bytes()


class UpdateServer(LauncherTest):
    settings = {'Version': '1.0.5'}

    def setUp(self):
        super().setUp()
        self.patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
        self.patch_record = self.folder.root / 'patch-record.txt'

    def run_with(self, answers):
        with TestServer(HTTP_PORT) as server:
            server.answers.update(answers)
            run = self.folder.run(env={'STUB_PATCH_RECORD':
                                       self.folder.windows_path(self.patch_record)})
        return run, server

    def assertInstalled(self, run, server):
        self.assertEqual([b.text for b in run.boxes], [OFFER])
        self.assertEqual(run.code, 0)
        self.assertIn(PATCH_PATH, server.paths())
        self.assertEqual((self.folder.path / 'patch_1.0.6.exe').read_bytes(), self.patch)
        self.assertTrue(wait_for(self.patch_record.exists, timeout=40), 'the patch ran')

    def assertRefusedPatch(self, run):
        self.assertEqual([(b.text, b.caption, b.type) for b in run.boxes],
                         [(OFFER, 'New Update Available', 0x41),
                          (TAMPERED, 'Authomatic Update', 0x30)])
        self.assertNotEqual(run.boxes[1].owner, 0, 'owned by the dialog')
        self.assertEqual(len(run.target_runs), 1, 'the run goes on')
        for name in ('update.tmp', 'patch_1.0.6.exe', 'launcher.bat'):
            self.assertFalse(self.folder.exists(name), name)


class SignedBuild(UpdateServer):
    build = SIGNED_BUILD

    def test_a_good_signature_installs_and_runs_the_patch(self):
        body, signature = publish(self.folder.root / 'published', self.patch)
        run, server = self.run_with({VERSION_PATH: Answer(body),
                                     VERSION_PATH + '.sig': Answer(signature),
                                     PATCH_PATH: Answer(self.patch)})
        self.assertEqual(server.paths()[:2], [VERSION_PATH, VERSION_PATH + '.sig'])
        self.assertInstalled(run, server)

    def test_a_version_file_it_cannot_trust_makes_no_offer(self):
        body, signature = publish(self.folder.root / 'published', self.patch)
        _, other = publish(self.folder.root / 'other', self.patch,
                           key=KEYS / 'other' / 'update-private.pem')
        rows = {
            'body changed after signing': (body.replace(b'1.0.6', b'1.0.7'), signature),
            'no signature': (body, None),
            "another key's signature": (body, other),
            'truncated signature': (body, signature[:-1]),
        }
        for note, (served_body, served_signature) in rows.items():
            with self.subTest(note):
                before = self.folder.listing()
                answers = {VERSION_PATH: Answer(served_body), PATCH_PATH: Answer(self.patch)}
                if served_signature is not None:
                    answers[VERSION_PATH + '.sig'] = Answer(served_signature)
                run, server = self.run_with(answers)
                self.assertEqual(run.boxes, [])
                self.assertNotIn(PATCH_PATH, server.paths())
                self.assertEqual(len(run.target_runs), 1)
                self.assertEqual(self.folder.listing(), before)

    def test_a_wrong_checksum_installs_nothing(self):
        body, signature = publish(self.folder.root / 'published', self.patch + b'changed')
        run, _server = self.run_with({VERSION_PATH: Answer(body),
                                      VERSION_PATH + '.sig': Answer(signature),
                                      PATCH_PATH: Answer(self.patch)})
        self.assertRefusedPatch(run)


class UnsignedBuild(UpdateServer):

    def version_file(self, checksum):
        return f'1.0.6\r\nYES\r\n{PATCH_URL}\r\nsha256={checksum}\r\n'

    def test_a_wrong_checksum_installs_nothing(self):
        wrong = hashlib.sha256(self.patch + b'changed').hexdigest()
        run, _server = self.run_with({VERSION_PATH: Answer(self.version_file(wrong)),
                                      PATCH_PATH: Answer(self.patch)})
        self.assertRefusedPatch(run)

    def test_a_right_checksum_in_upper_case_installs(self):
        right = hashlib.sha256(self.patch).hexdigest().upper()
        run, server = self.run_with({VERSION_PATH: Answer(self.version_file(right)),
                                     PATCH_PATH: Answer(self.patch)})
        self.assertInstalled(run, server)

    def test_the_browser_opens_only_web_pages(self):
        for address in ('file:///C:/windows/system32/notepad.exe',
                        'C:\\windows\\system32\\notepad.exe', '\\\\host\\share\\setup.exe'):
            with self.subTest(address):
                run, _server = self.run_with({VERSION_PATH: Answer(f'1.0.6\nNO\n{address}\n')})
                self.assertEqual(run.boxes, [])
                self.assertEqual(run.calls('shell32.ShellExecuteA'), [])
                self.assertEqual(len(run.target_runs), 1)

    def test_a_server_that_never_answers_holds_the_start_ten_seconds(self):
        started = time.time()
        run, server = self.run_with({VERSION_PATH: Answer(mode='silent')})
        self.assertEqual(run.code, 0)
        [target] = run.target_runs
        self.assertLess(target['start_ms'] / 1000 - started, 20)
        # The launcher waited for the server, not gave up at once.
        [(path, asked)] = server.arrivals
        self.assertEqual(path, VERSION_PATH)
        self.assertGreater(target['start_ms'] / 1000 - asked, 9)


if __name__ == '__main__':
    unittest.main(verbosity=2)
