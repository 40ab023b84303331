"""scripts/install-deps against stand-ins for dpkg-query, dpkg, apt-get and
sudo: a machine that has everything installs nothing and asks for no root,
a second run after the first installs nothing, and a library installed in
its 32- and 64-bit copies counts as installed, and a copy cut off while it
was set up is installed again even beside a whole copy of the other kind."""
import os
import pathlib
import unittest

from script_helpers import ScriptTest, run

STUBS = {
    # One line per copy listed in the state file ("NAME[:ARCH] [STATUS]", an
    # architecture of amd64 and a status of installed unless given), its
    # status and, when the format asks for it, its architecture, as
    # dpkg-query gives one per architecture; a name with an architecture
    # asks for that copy only.
    'dpkg-query': '''#!/bin/sh
eval name=\\${$#}
case "$*" in *Architecture*) arch=1 ;; *) arch= ;; esac
awk -v want="$name" -v arch="$arch" '{
  n = $1; a = "amd64"; s = ($2 == "") ? "installed" : $2
  if (index(n, ":")) { a = substr(n, index(n, ":") + 1); n = substr(n, 1, index(n, ":") - 1) }
  if (want == n || want == n ":" a) { print arch ? s " " a : s; found = 1 }
} END { exit !found }' "$STUB_STATE" && exit 0
echo "dpkg-query: no packages found matching $name" >&2; exit 1
''',
    'dpkg': '''#!/bin/sh
[ "$1" = --print-architecture ] && { echo amd64; exit 0; }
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
        self.state.write_text('\n'.join(names + ['libxext6:i386']) + '\n')
        self.log.unlink()
        again = run('install-deps', env=self.env)
        self.assertEqual((again.returncode, self.calls()), (0, []), again.stdout)

    def test_a_half_installed_copy_beside_a_whole_one_is_installed_again(self):
        run('install-deps', env=self.env)
        names = [name for name in self.state.read_text().splitlines() if name != 'libxext6']
        # The machine's own copy cut off while it was set up, the 32-bit one whole.
        self.state.write_text('\n'.join(names + ['libxext6 half-configured', 'libxext6:i386']) +
                              '\n')
        self.log.unlink()
        again = run('install-deps', env=self.env)
        self.assertEqual(again.returncode, 0, again.stderr)
        installs = [c for c in self.calls() if 'apt-get install' in c]
        self.assertEqual(len(installs), 1, self.calls())
        self.assertEqual(installs[0].split()[-1], 'libxext6', installs[0])

    def test_skip_install_deps_does_nothing(self):
        skipped = run('install-deps', env={**self.env, 'SKIP_INSTALL_DEPS': '1'})
        self.assertEqual((skipped.returncode, self.calls()), (0, []))


if __name__ == '__main__':
    unittest.main(verbosity=2)
