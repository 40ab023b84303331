"""scripts/make-update-key: where it writes a key, and what it says."""
import shutil
import stat
import subprocess
import unittest

from script_helpers import ROOT, ScriptTest, run


class MakeUpdateKey(ScriptTest):

    def test_refuses_a_folder_in_a_git_work_tree(self):
        repository = self.tmp / 'my-mod'
        subprocess.run(['git', 'init', '-q', repository], check=True)
        rows = [
            # (what, the folder asked for)
            ('this checkout', ROOT / 'keys-made-by-a-test'),
            ('its ignored build folder', ROOT / 'build' / 'keys-made-by-a-test'),
            ("a modder's own repository", repository / 'keys'),
            ('a folder deep inside one', repository / 'a' / 'b'),
        ]
        for what, folder in rows:
            with self.subTest(what):
                self.assertFalse(folder.exists(), f'{folder} is there before the test')
                # Should the script make it after all, the next run starts clean.
                self.addCleanup(shutil.rmtree, folder, True)
                result = run('make-update-key', folder)
                self.assertRefused(result, 2, 'lies in the git work tree', what)
                self.assertIn('--here', result.stderr, what)
                self.assertFalse(folder.exists(), f'{what}: {folder} made')

    def test_writes_the_pair_and_names_the_package_command(self):
        rows = [
            # (what, options, made in a git work tree)
            ('outside any work tree', [], False),
            ('in one with --here', ['--here'], True),
        ]
        for what, options, in_repository in rows:
            with self.subTest(what):
                folder = self.tmp / what.replace(' ', '-') / 'keys'
                if in_repository:
                    subprocess.run(['git', 'init', '-q', folder.parent], check=True)
                result = run('make-update-key', *options, folder)
                self.assertEqual(result.returncode, 0, f'{what}: {result.stderr}')
                private = folder / 'update-private.pem'
                self.assertEqual(stat.S_IMODE(private.stat().st_mode), 0o600, what)
                self.assertIn('-----BEGIN PUBLIC KEY-----', (folder / 'update-public.pem').read_text())
                self.assertEqual(result.stdout.splitlines()[-1],
                                 "build your release with it: scripts/package --url <your version "
                                 f"file's address> --key {folder}/update-public.pem", what)

    def test_refuses_a_bad_command_line_and_an_existing_key(self):
        self.assertEqual(run('make-update-key', self.tmp / 'keys').returncode, 0)
        before = (self.tmp / 'keys' / 'update-private.pem').read_bytes()
        rows = [
            # (what, command line, exit code, message)
            ('a key already there', [self.tmp / 'keys'], 1, 'exists; not replacing a key'),
            ('no folder', [], 2, 'usage: scripts/make-update-key [--here] DIR'),
            ('two folders', [self.tmp / 'a', self.tmp / 'b'], 2, 'usage:'),
            ('an unknown option', ['--force', self.tmp / 'keys'], 2, 'unknown option --force'),
        ]
        for what, words, code, message in rows:
            with self.subTest(what):
                self.assertRefused(run('make-update-key', *words), code, message, what)
        self.assertEqual((self.tmp / 'keys' / 'update-private.pem').read_bytes(), before)


if __name__ == '__main__':
    unittest.main(verbosity=2)
