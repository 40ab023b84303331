"""The version files of tests/data/version_files.tsv, read by the modder
scripts' reader as the launcher's unit tests read them with the launcher's:
the words, the checksum, the mirrors, the list and the offer to a player."""
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'scripts' / 'lib'))
from update_feed import choose_offer, read_version_file  # noqa: E402

TABLE = ROOT / 'tests' / 'data' / 'version_files.tsv'
COLUMNS = ['note', 'bytes', 'installed', 'signed', 'version', 'mode', 'address', 'checksum',
           'mirrors', 'files', 'offer']


def text(field):
    """A text of the table: \\xNN is the byte NN."""
    return re.sub(r'\\x([0-9a-f]{2})', lambda m: chr(int(m[1], 16)), field)


def cases():
    rows = []
    for number, line in enumerate(TABLE.read_text().splitlines(), 1):
        if not line or line.startswith('#'):
            continue
        fields = line.split('\t')
        if fields[0] == 'note':
            if fields != COLUMNS:
                raise AssertionError(f'{TABLE}:{number}: the columns are {COLUMNS}')
            continue
        if len(fields) != len(COLUMNS):
            raise AssertionError(f'{TABLE}:{number}: {len(fields)} fields, not {len(COLUMNS)}')
        rows.append((number, dict(zip(COLUMNS, fields))))
    return rows


class VersionFiles(unittest.TestCase):

    def test_the_table_reads_as_the_launcher_reads_it(self):
        rows = cases()
        self.assertGreater(len(rows), 40, 'the table is read whole')
        for number, case in rows:
            with self.subTest(f'{TABLE.name}:{number} {case["note"]}'):
                found = read_version_file(bytes.fromhex(case['bytes']))
                mirrors = [text(m) for m in case['mirrors'].split(' ')] if case['mirrors'] else []
                self.assertEqual(
                    (found.version, found.mode, found.address, found.checksum, found.mirrors,
                     found.files),
                    (text(case['version']), text(case['mode']), text(case['address']),
                     case['checksum'], mirrors, text(case['files'])))
                self.assertEqual(choose_offer(text(case['installed']), found,
                                              case['signed'] == 'yes'), case['offer'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
