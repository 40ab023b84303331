"""scripts/install-deps against stand-ins for dpkg-query, dpkg, apt-get and
sudo: a machine that has everything installs nothing and asks for no root,
a second run after the first installs nothing, and a library installed in
its 32- and 64-bit copies counts as installed."""
import os
import pathlib
import unittest

from script_helpers import ScriptTest, run

STUBS = {
    # One "installed" line per copy listed in the state file, as dpkg-query
    # gives one per installed architecture.
    'dpkg-query': '''#!/bin/sh
eval name=\\${$#}
n=$(grep -c -x -- "$name" "$STUB_STATE")
[ "$n" -gt 0 ] || { echo "dpkg-query: no packages found matching $name" >&2; exit 1; }
i=0; while [ "$i" -lt "$n" ]; do echo installed; i=$((i+1)); done
''',
    'dpkg': '''#!/bin/sh
echo "dpkg $*" >> "$STUB_LOG"
[ "$1" = --print-foreign-architectures ] && echo i386
exit 0
''',
    'apt-get': '''#!/bin/sh
echo "apt-get $*" >> "$STUB_LOG"
for word in "$@"; do
  case "$word" in -*|install|update) ;; *) echo "$word" >> "$STUB_STATE" ;; esac
done
''',
    'sudo': '''#!/bin/sh
echo "sudo $*" >> "$STUB_LOG"
exec "$@"
''',
}


class InstallDeps(ScriptTest):

    def setUp(self):
        super().setUp()
        stubs = self.tmp / 'bin'
        stubs.mkdir()
        for name, text in STUBS.items():
            (stubs / name).write_text(text)
            (stubs / name).chmod(0o755)
        self.state = self.tmp / 'installed'
        self.log = self.tmp / 'log'
        self.state.write_text('')
        self.env = {name: value for name, value in os.environ.items()
                    if name != 'SKIP_INSTALL_DEPS'}
        self.env.update(PATH=f'{stubs}{os.pathsep}{os.environ["PATH"]}',
                        STUB_STATE=str(self.state), STUB_LOG=str(self.log))

    def calls(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_a_second_run_installs_nothing(self):
        first = run('install-deps', env=self.env)
        self.assertEqual(first.returncode, 0, first.stderr)
        installs = [c for c in self.calls() if 'apt-get install' in c]
        self.assertEqual(len(installs), 1, self.calls())
        self.assertIn('wine32:i386', installs[0])
        self.log.unlink()
        second = run('install-deps', env=self.env)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual((second.stdout, self.calls()), ('', []), 'nothing to do, no root asked')

    def test_a_library_in_two_copies_is_installed(self):
        run('install-deps', env=self.env)
        names = self.state.read_text().splitlines()
        # libxext6 in its 32- and 64-bit copies.
        self.state.write_text('\n'.join(names + ['libxext6']) + '\n')
        self.log.unlink()
        again = run('install-deps', env=self.env)
        self.assertEqual((again.returncode, self.calls()), (0, []), again.stdout)

    def test_skip_install_deps_does_nothing(self):
        skipped = run('install-deps', env={**self.env, 'SKIP_INSTALL_DEPS': '1'})
        self.assertEqual((skipped.returncode, self.calls()), (0, []))


if __name__ == '__main__':
    unittest.main(verbosity=2)
