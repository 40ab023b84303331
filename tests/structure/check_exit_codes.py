#!/usr/bin/env python3
"""Every exit code the launcher can end with is explained where front-ends
look for it: the player's guide lists each one at the start of a line of its
"Exit codes" section, and the behaviour notes' entry on exit codes names each.

    check_exit_codes.py

Fails with the codes missing, and where.
"""
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def defined_codes():
    """The values of every kExit... constant of the run and the self-check."""
    codes = set()
    for header in sorted((ROOT / 'src' / 'launch').glob('*.h')):
        for value in re.findall(r'const int kExit\w+ = (-?\d+);', header.read_text()):
            codes.add(int(value))
    return codes


def section(text, title):
    """The lines of the guide's section `title`, up to the next underlined title."""
    lines = text.splitlines()
    start = lines.index(title) + 2
    end = next((i - 1 for i in range(start + 1, len(lines))
                if re.fullmatch(r'-{3,}', lines[i])), len(lines))
    return lines[start:end]


class ExitCodes(unittest.TestCase):

    def test_the_codes_are_found(self):
        self.assertLessEqual({0, 1, 2, 3, 4, 5, -666}, defined_codes())

    def test_the_guide_lists_each(self):
        guide = (ROOT / 'package' / 'PLAYERS-GUIDE.txt').read_text()
        listed = {int(m.group(1)) for line in section(guide, 'Exit codes')
                  if (m := re.match(r'\s+(-?\d+)\s{2,}\S', line))}
        self.assertEqual(defined_codes() - listed, set(), 'missing in the guide')

    def test_the_behaviour_notes_name_each(self):
        notes = (ROOT / 'docs' / 'behaviour.md').read_text()
        note = notes[notes.index('- **Exit codes.**'):]
        note = note[:note.index('\n\n')].replace('\u2212', '-')
        named = {int(n) for n in re.findall(r'(?<![\w.])(-?\d+)(?![\w.])', note)}
        self.assertEqual(defined_codes() - named, set(), 'missing in docs/behaviour.md')


if __name__ == '__main__':
    unittest.main(verbosity=2, argv=sys.argv[:1])
