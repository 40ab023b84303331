#!/usr/bin/env python3
"""The folders under src/ are layers, and data flows down them. A file
includes headers of its own folder or of folders below it: never of a folder
above it, and never of the folder beside it on the same layer (swap/ and
update/ know nothing of each other).

    check_layers.py [SRC_DIR]

Fails with every offending include line, as FILE:LINE: the line, and why.
"""
import pathlib
import re
import shutil
import sys
import tempfile
import unittest

# Bottom to top. Folders on one layer may not include each other.
LAYERS = [
    ['platform'],         # the launcher's view of the system
    ['request'],          # what the player asked for: command line, launcher.ini, text helpers
    ['swap', 'update'],   # renaming the modification's files; the update's network and files
    ['ui'],               # the splash and the download dialog
    ['launch'],           # the run's stages and what the player sees next
]
TOP = '(src)'  # main.cpp, the program entry, stands above every folder
SRC = pathlib.Path(__file__).resolve().parents[2] / 'src'
# Both forms: a project header named with angle brackets is still one.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def project_path(relative, included):
    """`included` as a path under src/ ("swap/journal.h"): a name relative to
    the including file's own folder ("../swap/journal.h") is resolved first.
    None for a name that leaves src/."""
    if not included.startswith('.'):
        return included
    parts = list(relative.parent.parts)
    for part in included.split('/'):
        if part == '..':
            if not parts:
                return None
            parts.pop()
        elif part != '.':
            parts.append(part)
    return '/'.join(parts)


def layer_of(folder):
    if folder == TOP:
        return len(LAYERS)
    for level, folders in enumerate(LAYERS):
        if folder in folders:
            return level
    return None


def offence(source_folder, included):
    """Why `source_folder` may not include the header `included` (a path as
    written in the include), or None when it may. Headers outside the layered
    folders (generated ones, resource scripts' own) are not judged."""
    target = included.split('/', 1)[0]
    target_level = layer_of(target)
    if target_level is None or '/' not in included:
        return None
    if target == source_folder:
        return None
    source_level = layer_of(source_folder)
    below = [f + '/' for level in LAYERS[:source_level] for f in level]
    allowed = f'{source_folder}/ may include only its own headers' + \
        (f' and those of {", ".join(below)}' if below else '')
    if target_level > source_level:
        return f'points up to {target}/: {allowed}'
    if target_level == source_level:
        return f'points sideways to {target}/: {allowed}'
    return None


def offences(src):
    found = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp', '.c') or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else TOP
        if layer_of(folder) is None:
            found.append(f'src/{relative}: src/{folder}/ is on no layer; give it one in {__file__}')
            continue
        for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            included = match and project_path(relative, match.group(1) or match.group(2))
            why = included and offence(folder, included)
            if why:
                found.append(f'src/{relative}:{number}: {line.strip()}  <- {why}')
    return found


class Layers(unittest.TestCase):

    def test_the_rule(self):
        rows = [
            # source folder, included header, allowed
            ('update', 'platform/platform.h', True),
            ('update', 'request/text.h', True),
            ('update', 'update/version_file.h', True),
            ('update', 'swap/journal.h', False),       # sideways
            ('swap', 'update/version_check.h', False),  # sideways
            ('update', 'ui/download_dialog.h', False),  # up
            ('request', 'launch/deliverable.h', False),  # up
            ('platform', 'request/text.h', False),      # up
            ('launch', 'ui/splash.h', True),
            ('ui', 'update/patch_download.h', True),
            (TOP, 'launch/run_sequence.h', True),
            ('swap', 'update_key.h', True),             # generated, outside the layers
        ]
        for folder, header, allowed in rows:
            with self.subTest(f'{folder} includes {header}'):
                self.assertEqual(offence(folder, header) is None, allowed, offence(folder, header))

    def test_every_spelling_of_an_include_is_seen(self):
        rows = [
            # file under src/, include line, offending
            ('update/patch_download.cpp', '#include "../swap/journal.h"', True),
            ('update/patch_download.cpp', '#include <swap/journal.h>', True),
            ('update/patch_download.cpp', '#  include <ui/splash.h>', True),
            ('update/patch_download.cpp', '#include "./version_file.h"', False),
            ('update/patch_download.cpp', '#include "../platform/platform.h"', False),
            ('update/patch_download.cpp', '#include <stdio.h>', False),
            ('platform/win32/files.cpp', '#include "../../request/text.h"', True),
            ('platform/win32/files.cpp', '#include "../platform.h"', False),
        ]
        for relative, line, offending in rows:
            with self.subTest(f'{relative}: {line}'):
                source = pathlib.Path(self.scratch) / relative
                source.parent.mkdir(parents=True, exist_ok=True)
                source.write_text(line + '\n')
                found = offences(pathlib.Path(self.scratch))
                source.unlink()
                self.assertEqual(bool(found), offending, found)

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_the_sources(self):
        found = offences(SRC)
        self.assertEqual(found, [], 'includes that break the layers:\n' + '\n'.join(found))


if __name__ == '__main__':
    if len(sys.argv) > 1 and not sys.argv[1].startswith('-'):
        SRC = pathlib.Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
