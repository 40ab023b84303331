#!/usr/bin/env python3
"""Two clean clones of the last commit, in folders whose paths differ in
length, packaged one after the other: the release zips and the programs in
them must be the same bytes.

    check_reproducible.py WORK_DIR

Prints, for a file that differs, its name and the first differing offset.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]


def package(clone):
    env = dict(os.environ, SKIP_INSTALL_DEPS='1')
    env.pop('SOURCE_DATE_EPOCH', None)  # from the commit, as a modder's build takes it
    done = subprocess.run(['scripts/package', '--dist', str(clone / 'dist')], cwd=clone, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f'scripts/package failed in {clone}:\n{done.stderr}')
    return next(pathlib.Path(line) for line in done.stdout.splitlines() if line.endswith('.zip'))


def first_difference(a, b):
    for offset, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return offset
    return min(len(a), len(b))


def main():
    work = pathlib.Path(sys.argv[1])
    shutil.rmtree(work, ignore_errors=True)
    clones = [work / 'a' / 'src', work / 'a-much-longer-folder-name' / 'nested' / 'src']
    zips = []
    for clone in clones:
        clone.parent.mkdir(parents=True)
        subprocess.run(['git', 'clone', '--quiet', '--no-hardlinks', str(ROOT), str(clone)],
                       check=True)
        zips.append(package(clone))
    differences = []
    contents = [zipfile.ZipFile(z) for z in zips]
    names = sorted(set(contents[0].namelist()) | set(contents[1].namelist()))
    for name in names:
        a = contents[0].read(name) if name in contents[0].namelist() else None
        b = contents[1].read(name) if name in contents[1].namelist() else None
        if a is None or b is None:
            differences.append(f'{name}: only in one zip')
        elif a != b:
            differences.append(f'{name}: differs from byte {first_difference(a, b)} '
                               f'({len(a)} and {len(b)} bytes)')
    whole = [z.read_bytes() for z in zips]
    if whole[0] != whole[1]:
        differences.append(f'{zips[0].name}: differs from byte {first_difference(*whole)}')
    if differences:
        print('The two builds differ:')
        for line in differences:
            print('  ' + line)
        print(f'Look closer with: diffoscope {zips[0]} {zips[1]}\n'
              'or, for a program, compare the headers: python3 -m pefile FILE')
        return 1
    print(f'{zips[0].name}: the same {len(whole[0])} bytes from both clones '
          f'({", ".join(names)})')
    return 0


if __name__ == '__main__':
    sys.exit(main())
