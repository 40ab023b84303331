#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on the files it holds:

    reproducible_zip.py ZIP FOLDER EPOCH

every file under FOLDER, entries sorted by name, each dated EPOCH (UTC;
the last commit's time), with the same permissions (0644) and compression."""
import os
import pathlib
import sys
import time
import zipfile


def main():
    target, folder, epoch = sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3])
    # A zip cannot hold a date before 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    names = sorted(str(p.relative_to(folder.parent)) for p in folder.rglob('*') if p.is_file())
    with zipfile.ZipFile(target, 'w') as archive:
        for name in names:
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so the permissions below are read
            entry.external_attr = 0o100644 << 16
            archive.writestr(entry, (folder.parent / name).read_bytes(), compresslevel=9)
    os.utime(target, (epoch, epoch))


if __name__ == '__main__':
    main()
