#!/usr/bin/env python3
"""Measures what the launcher adds, under Wine, against baselines run side by
side in the same session, and prints a table (also written to
docs/performance.md).

    bench.py [--runs N] [--out FILE] [--memory-only]

--memory-only measures and prints only the memory rows of a run without
update, writing nothing.
"""
import argparse
import datetime
import os
import pathlib
import platform
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / 'tests' / 'e2e'))
from harness import (BUILD, HTTP_PORT, INACTIVE_FILES, STATE, InstallFolder,  # noqa: E402
                     parse_records, set_language)
from http_server import Answer, TestServer  # noqa: E402
from published_files import OBJECTS, QUESTION_CAPTION, answers, downloads, publish  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
FULL = {'DisableInetUpdate': 'Yes', 'Swastika': 'Yes', 'HouseColors': 'No'}
SIGNED_BUILD = pathlib.Path(os.environ['BENCH_SIGNED_BUILD'])  # built with an update key
KEY = os.environ['BENCH_PRIVATE_KEY']  # its private half
# The same programs with the 24-bit splash picture; BUILD carries the 8-bit one.
SPLASH24_BUILD = pathlib.Path(os.environ['BENCH_SPLASH24_BUILD'])
ARGS = ['-ExPack01', '-ExPack02']
# Language archives of other languages: listed, never counted by an English run.
OTHER_LANGUAGES = ['German', 'French', 'Spanish', 'Italian', 'Polish', 'Korean']
# The 1 GiB folder: the five archives every run counts, in MiB.
GIB_FOLDER = {'QueltArt.Quelt': 64, 'QueltAudio.Quelt': 400, 'QueltMaps.Quelt': 300,
              'QueltINI.Quelt': 160, 'QueltWindow.Quelt': 100}
DAMAGED = 'QueltArt.Quelt'  # the archive of 64 MiB a repair downloads again


def record_times(folder):
    runs = parse_records(folder.record.read_text()) if folder.record.exists() else []
    return runs[0] if runs else {}


class RestoreWatch(threading.Thread):
    """Notes when the folder is wholly inactive again after the target ended."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder, self.stop, self.restored = folder, threading.Event(), None

    def run(self):
        names = [self.folder.path / n for n in INACTIVE_FILES]
        while not self.stop.is_set() and 'end_ms' not in record_times(self.folder):
            time.sleep(0.002)
        while not self.stop.is_set():
            if all(p.exists() for p in names):
                self.restored = time.time()
                return
            time.sleep(0.0005)


class PeakMemory(threading.Thread):
    """The peak resident memory (VmHWM) of the process that runs `program`
    from `folder`, while it lives."""

    def __init__(self, program, folder):
        super().__init__(daemon=True)
        self.program, self.folder = program.encode(), folder
        self.stop, self.peak_kib = threading.Event(), 0

    def pid(self):
        # Wine shows a process's command line as the program's name alone;
        # its working folder tells which run it belongs to.
        for entry in pathlib.Path('/proc').iterdir():
            try:
                line = (entry / 'cmdline').read_bytes()
                if self.program in line and os.readlink(entry / 'cwd') == str(self.folder):
                    return entry.name
            except (OSError, ValueError):
                continue
        return None

    def run(self):
        pid = None
        while not self.stop.is_set():
            pid = pid or self.pid()
            if pid:
                try:
                    status = pathlib.Path(f'/proc/{pid}/status').read_text()
                    hwm = int(re.search(r'VmHWM:\s+(\d+)', status).group(1))
                    self.peak_kib = max(self.peak_kib, hwm)
                except (OSError, AttributeError):
                    pass
            time.sleep(0.005)


class FileWatch(threading.Thread):
    """Notes when a file reaches its full size."""

    def __init__(self, path, size):
        super().__init__(daemon=True)
        self.path, self.size = path, size
        self.stop, self.complete = threading.Event(), None

    def run(self):
        while not self.stop.is_set() and self.complete is None:
            if self.path.exists() and self.path.stat().st_size >= self.size:
                self.complete = time.time()
            time.sleep(0.01)


def startup_and_restore(runs):
    launcher, baseline, restore = [], [], []
    for _ in range(runs):
        folder = InstallFolder(settings=FULL)
        shutil.copy(BUILD / 'stubs' / 'baseline_launcher.exe', folder.path)
        watch = RestoreWatch(folder)
        started = time.time()
        run = folder.run(ARGS, watchers=[watch], trace=False)
        target = run.target_runs[0]
        launcher.append(target['start_ms'] / 1000 - started - 5.0)
        restore.append(watch.restored - target['end_ms'] / 1000 - 1.0)
        started = time.time()
        base = folder.run(program='baseline_launcher.exe', trace=False)
        baseline.append(base.target_runs[0]['start_ms'] / 1000 - started)
        folder.remove()
    return launcher, baseline, restore


def splash_closed_at(run):
    """When (Wine's clock) the splash was destroyed: the window its dialog
    call returned, not one of Wine's own."""
    [window] = re.findall(r'Ret  user32\.CreateDialogParamA\(.*\) retval=([0-9a-f]+)', run.trace)
    return [float(line.split(':', 1)[0]) for line in run.calls('user32.DestroyWindow')
            if f'DestroyWindow({window})' in line][0]


def check_ended_at(run):
    """When (Wine's clock) the update check's worker told the splash it had
    ended (its private message, WM_APP + 2)."""
    return [float(line.split(':', 1)[0]) for line in run.calls('user32.PostMessageA')
            if ',00008002,' in line][0]


def traced_phases(runs):
    """From relay traces: Wine's GUI start-up before the splash, and the
    launcher's own work from the splash's end to the target's start."""
    gui, own = [], []
    for _ in range(runs):
        folder = InstallFolder(settings=FULL)
        run = folder.run(ARGS, env={'WINEDEBUG': 'err-all,fixme-all,+timestamp,+loaddll,+relay'})
        first = float(re.search(r'^(\d+\.\d+):', run.trace, re.M).group(1))
        gui.append(run.call_times('user32.CreateDialogParamA')[0] - first)
        own.append(run.call_times('kernel32.CreateProcessA')[0] - splash_closed_at(run))
        folder.remove()
    return gui, own


def start_to_game(runs):
    """The time from the start to the game's first line with an update
    server that answers (no update) after 3 s, and with one that never
    answers, in the launcher's order (the check behind the splash), beside
    the order before it (the check, then the five-second splash). That order
    is computed from the same build: a run without a check (start-up, the
    splash's five seconds, the activation) plus the check's own duration in
    a traced run (its first WinINet call to its end), since it ran the two
    one after the other."""
    rows = {}
    for kind, answer in (('3 s', Answer('1.0.5\r\nYES\r\nhttp://x/patch.exe\r\n', delay=3.0)),
                         ('silent', Answer(mode='silent'))):
        now, before = [], []
        for _ in range(runs):
            folder = InstallFolder(settings={'Version': '1.0.5'})
            with TestServer(HTTP_PORT) as server:
                server.answers['/launcher/version.html'] = answer
                run = folder.run(trace=False)
                now.append(run.target_runs[0]['start_ms'] / 1000 - (run.finished_at - run.seconds))
            with TestServer(HTTP_PORT) as server:
                server.answers['/launcher/version.html'] = answer
                traced = folder.run()
            check = check_ended_at(traced) - traced.call_times('wininet.InternetOpenA')[0]
            folder.write_settings({'Version': '1.0.5', 'DisableInetUpdate': 'Yes'})
            plain = folder.run(trace=False)
            before.append(plain.target_runs[0]['start_ms'] / 1000 -
                          (plain.finished_at - plain.seconds) + check)
            folder.remove()
        rows[kind] = (now, before)
    return [
        f'| Start to the game, update server answering after 3 s (no update) | '
        f'{fmt(rows["3 s"][0], 1, "s", 2)} | {fmt(rows["3 s"][1], 1, "s", 2)} (the check, then '
        f'the splash; computed) | |',
        f'| Start to the game, update server that never answers | '
        f'{fmt(rows["silent"][0], 1, "s", 2)} | {fmt(rows["silent"][1], 1, "s", 2)} (the check, '
        f'then the splash; computed) | at most the check\'s 10 s bound and the start-up |',
    ]


def curl_seconds(url, output='/dev/null'):
    started = time.time()
    subprocess.run(['curl', '-s', '-o', output, url], check=True)
    return time.time() - started


def update_check(runs):
    """The check's time without a key, with one (the version file and its
    signature fetched, the signature verified), and curl's."""
    check, signed, curl = [], [], []
    url = f'http://127.0.0.1:{HTTP_PORT}/launcher/version.html'
    body = b'1.0.5\r\nYES\r\nhttp://x/patch.exe\r\nsha256=' + b'ab' * 32 + b'\r\n'
    signature = subprocess.run(['openssl', 'dgst', '-sha256', '-sign', KEY], input=body,
                               capture_output=True, check=True).stdout
    with TestServer(HTTP_PORT) as server:
        server.answers['/launcher/version.html'] = Answer(body)
        server.answers['/launcher/version.html.sig'] = Answer(signature)
        for _ in range(runs):
            for build, times in ((None, check), (SIGNED_BUILD, signed)):
                folder = InstallFolder(settings={'Version': '1.0.5'}, build=build)
                run = folder.run()
                times.append(check_ended_at(run) - run.call_times('wininet.InternetOpenA')[0])
                folder.remove()
            curl.append(curl_seconds(url))
    return check, signed, curl


def download(runs, mib):
    patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
    body = patch + os.urandom(mib * 1024 * 1024 - len(patch))  # a program with data after it
    url = f'http://127.0.0.1:{HTTP_PORT}/patch.exe'
    launcher, curl, peak = [], [], []
    with TestServer(HTTP_PORT) as server:
        server.answers['/launcher/version.html'] = Answer(f'1.0.6\nYES\n{url}\n')
        server.answers['/patch.exe'] = Answer(body, chunk=1 << 20)
        for _ in range(runs):
            folder = InstallFolder(settings={'Version': '1.0.5'})
            watch = FileWatch(folder.path / 'patch_1.0.6.exe', len(body))
            memory = PeakMemory('gamelauncher.exe', folder.path)
            folder.run(watchers=[watch, memory], trace=False, timeout=600)
            asked = [t for path, t in server.arrivals if path == '/patch.exe'][-1]
            launcher.append(len(body) / (watch.complete - asked) / 2 ** 20)
            peak.append(memory.peak_kib / 1024)
            target = folder.root / 'curl.bin'
            curl.append(len(body) / curl_seconds(url, str(target)) / 2 ** 20)
            folder.remove()
    return launcher, curl, peak


def memory(runs, checked=True):
    """Peak resident memory of a run without update, with each kind of
    splash picture, next to a bare windowed program (the splash's popup for
    five seconds, then the target), and of a run whose check finds nothing
    next to the same program with WinINet loaded: what the launcher itself
    adds."""
    rows = {'plain': [], 'plain24': [], 'bare': [], 'checked': [], 'bare_wininet': []}
    cases = [('plain', 'gamelauncher.exe', FULL, {}, BUILD),
             ('plain24', 'gamelauncher.exe', FULL, {}, SPLASH24_BUILD),
             ('bare', 'bare_window.exe', FULL, {}, BUILD)]
    if checked:
        cases += [('checked', 'gamelauncher.exe', {'Version': '1.0.5'}, {}, BUILD),
                  ('bare_wininet', 'bare_window.exe', FULL, {'BARE_LOAD_WININET': '1'}, BUILD)]
    with TestServer(HTTP_PORT) as server:
        server.answers['/launcher/version.html'] = Answer('1.0.5\r\nYES\r\nhttp://x/patch.exe\r\n')
        for _ in range(runs):
            for key, program, settings, env, build in cases:
                folder = InstallFolder(settings=settings, build=build)
                shutil.copy(BUILD / 'stubs' / 'bare_window.exe', folder.path)
                watch = PeakMemory(program, folder.path)
                args = ARGS if program == 'gamelauncher.exe' else []
                run = folder.run(args, program=program, watchers=[watch], trace=False, env=env)
                assert run.code == 0 and run.target_runs, f'{program} ran its target'
                rows[key].append(watch.peak_kib / 1024)
                folder.remove()
    return rows


def broken_download_rows(runs, mib=64, drops=3):
    """A patch whose connection drops `drops` times, each time after a
    quarter of what is left, beside the same patch unbroken: the time from
    the first request to the last byte on disk, and the bytes the server
    sent. The table's rows."""
    patch = (BUILD / 'stubs' / 'stub_patch.exe').read_bytes()
    body = patch + os.urandom(mib * 1024 * 1024 - len(patch))
    url = f'http://127.0.0.1:{HTTP_PORT}/patch.exe'
    cut = len(body) // (drops + 1)
    unbroken, broken, sent = [], [], []
    with TestServer(HTTP_PORT) as server:
        server.answers['/launcher/version.html'] = Answer(f'1.0.6\nYES\n{url}\n')
        for _ in range(runs):
            for drop, times in ((False, unbroken), (True, broken)):
                server.answers['/patch.exe'] = Answer(
                    body, chunk=1 << 20, etag='"bench"', ranges=True,
                    drop_after=cut if drop else None, drop_times=drops)
                folder = InstallFolder(settings={'Version': '1.0.5'})
                watch = FileWatch(folder.path / 'patch_1.0.6.exe', len(body))
                first = len(server.log)
                folder.run(watchers=[watch], trace=False, timeout=600)
                asked = [t for path, t in server.arrivals[first:] if path == '/patch.exe'][0]
                times.append(watch.complete - asked)
                if drop:
                    requests = [r for r in server.log[first:] if r.path == '/patch.exe']
                    sent.append(sum(r.sent for r in requests) / len(body))
                folder.remove()
    # Each drop brings new bytes, so each wait before the next try is 1 s.
    bound = [1.2 * u + drops for u in unbroken]
    return [
        f'| Download {mib} MiB, connection dropped {drops} times (the request to the last byte '
        f'on disk, {drops} s of waits included) | {fmt(broken, 1, "s", 2)} | '
        f'{fmt(unbroken, 1, "s", 2)} (unbroken) | at most {fmt(bound, 1, "s", 2)} '
        f'(1.2 × unbroken + {drops} s) |',
        f'| Bytes the server sent for it, share of the patch | {fmt(sent, 1, "", 3)} | 1 | '
        f'at most 1.05 |',
    ]


def jobs_ended_at(run):
    """When (Wine's clock) the last job behind the splash reported its end
    (WM_APP + 2), measured from the trace's first line."""
    first = float(re.search(r'^(\d+\.\d+):', run.trace, re.M).group(1))
    return [float(line.split(':', 1)[0]) for line in run.calls('user32.PostMessageA')
            if ',00008002,' in line][-1] - first


def list_of_twenty(runs):
    """A start whose version file names a list of 20 files (14 of them
    counted: the archives, both packs', the language's, the textures) with
    nothing changed since the last start, beside the same start whose
    version file names no list: start to the game, and in traced runs the
    time to the end of the work behind the splash."""
    settings = {'Version': '1.0.5', 'Swastika': 'Yes', 'HouseColors': 'Yes'}
    extra = {f'Quelt{language}.quelt': f'{language} of the install folder\n'.encode()
             for language in OTHER_LANGUAGES}
    cases = {}
    for key, files in (('list', True), ('none', False)):
        folder = InstallFolder(settings=settings, build=SIGNED_BUILD, extra_files=extra)
        served = publish(folder.path, folder.root / 'published', '1.0.5', KEY, files=files)
        if files:
            assert sum(path.startswith(OBJECTS) for path in served) == 20
        cases[key] = (folder, served)
    start, behind = {'list': [], 'none': []}, {'list': [], 'none': []}
    with TestServer(HTTP_PORT) as server:
        for key, (folder, served) in cases.items():
            server.answers.update(answers(served, copies=False))
            folder.run(ARGS, trace=False)  # the first start hashes and records them
        for _ in range(runs):
            for key, (folder, served) in cases.items():
                server.answers.update(answers(served, copies=False))
                started = time.time()
                run = folder.run(ARGS, trace=False)
                assert run.code == 0 and run.boxes == [], (key, run.boxes)
                start[key].append(run.target_runs[0]['start_ms'] / 1000 - started - 5.0)
                traced = folder.run(ARGS)
                behind[key].append(jobs_ended_at(traced))
    for folder, _ in cases.values():
        folder.remove()
    added = [a - b for a, b in zip(start['list'], start['none'])]
    added_behind = [a - b for a, b in zip(behind['list'], behind['none'])]
    return [
        f'| Start to target\'s first line, minus the 5000 ms splash, update check on, the '
        f'version file naming a list of 20 files (14 counted), nothing changed | '
        f'{fmt(start["list"])} | {fmt(start["none"])} (the same, no list) | |',
        f'| Start-up cost the list adds | {fmt(added)} | | at most 5 ms |',
        f'| of which: behind the splash, start to the end of its last job (the list and its '
        f'signature fetched and verified, the folder checked; traced run) | '
        f'{fmt(behind["list"])} | {fmt(behind["none"])} (no list) | |',
        f'| the same, what the list adds behind the splash | {fmt(added_behind)} | | |',
    ]


def gib_folder():
    """A game folder whose counted archives hold 1 GiB, and what its server
    serves: the list, the version file and the copy of the archive a repair
    downloads."""
    folder = InstallFolder(settings={'Version': '1.0.5'}, build=SIGNED_BUILD)
    for name, mib in GIB_FOLDER.items():
        with open(folder.path / name, 'wb') as out:
            for _ in range(mib):
                out.write(os.urandom(1 << 20))
    served = publish(folder.path, folder.root / 'published', '1.0.5', KEY)
    return folder, served


def repair_rows(runs, download_runs):
    """Checking 1 GiB that must all be hashed (-repair) beside sha256sum on
    the same files, and repairing one damaged 64 MiB archive of them."""
    folder, served = gib_folder()
    names = [folder.path / name for name in GIB_FOLDER]
    total = sum(GIB_FOLDER.values()) * (1 << 20)
    hashing, sums = [], []
    try:
        with TestServer(HTTP_PORT) as server:
            server.answers.update(answers(served, copies=False))
            folder.run(trace=False, timeout=600)  # hashes and records them
            for _ in range(runs):
                full = folder.run(['-repair'], timeout=600)
                assert full.code == 0 and full.boxes == [], full.boxes
                nothing = folder.run(timeout=600)
                # The two starts differ only in the hashing.
                hashing.append(jobs_ended_at(full) - jobs_ended_at(nothing))
                started = time.time()
                subprocess.run(['sha256sum', *map(str, names)], check=True,
                               stdout=subprocess.DEVNULL)
                sums.append(time.time() - started)
        damaged = folder.path / DAMAGED
        good = damaged.read_bytes()
        [copy] = [path for path, file in served.items()
                  if path.startswith(OBJECTS) and file.stat().st_size == len(good)]
        sent, repair = [], []
        for _ in range(download_runs):
            with open(damaged, 'r+b') as out:  # damaged in place: another last-write time
                out.seek(len(good) // 2)
                out.write(os.urandom(4096))
            with TestServer(HTTP_PORT) as server:
                server.answers.update(answers(served, copies=False))
                server.answers[copy] = Answer(good, chunk=1 << 20)
                started = time.time()
                run = folder.run(keys={QUESTION_CAPTION: 'Return'}, trace=False, timeout=600)
                assert run.code == 0 and damaged.read_bytes() == good, 'repaired'
                repair.append(run.target_runs[0]['start_ms'] / 1000 - started)
                sent.append(sum(sent for _, sent in downloads(server)) / len(good))
            (folder.path / f'{DAMAGED}.damaged').unlink()
    finally:
        folder.remove()
    ratio = [h / s for h, s in zip(hashing, sums)]
    rate = [total / h / 2 ** 20 for h in hashing]
    return [
        f'| Checking 1 GiB of the modification\'s files, every one hashed (`-repair`, nothing '
        f'damaged; the traced start minus the same start that hashes nothing) | '
        f'{fmt(hashing, 1, "s", 2)} ({fmt(rate, 1, "MiB/s")}) | {fmt(sums, 1, "s", 2)} '
        f'(`sha256sum` on the same files, cached) | |',
        f'| The same, times `sha256sum` | {fmt(ratio, 1, "", 2)} | | at most 2 (else explained) |',
        f'| Repairing one damaged 64 MiB archive of the 1 GiB (start to the game, the question '
        f'answered at once) | {fmt(repair, 1, "s", 2)} | | |',
        f'| Bytes the server sent for it, share of the archive | {fmt(sent, 1, "", 3)} | 1 | '
        f'at most 1.05 |',
    ]


def sizes():
    import pefile
    rows = []
    for name in ('gamelauncher', 'editorlauncher'):
        path = ROOT / 'build' / 'release-win32' / f'{name}.exe'
        pe = pefile.PE(str(path))
        art = sum(s.SizeOfRawData for s in pe.sections if s.Name.rstrip(b'\0') == b'.rsrc')
        rows.append((name, path.stat().st_size, path.stat().st_size - art))
    return rows


def fmt(values, scale=1000, unit='ms', digits=0):
    values = [v * scale for v in values]
    return (f'{statistics.median(values):.{digits}f} {unit} '
            f'({min(values):.{digits}f} to {max(values):.{digits}f})')


def memory_rows(peaks):
    """The rows of a run without update, one for each kind of picture."""
    arch_note = ('' if STATE['arch'] == 'win32' else
                 '; the 64-bit build: Wine on this machine runs no 32-bit programs')
    over_bare = [a - b for a, b in zip(peaks['plain'], peaks['bare'])]
    over_bare24 = [a - b for a, b in zip(peaks['plain24'], peaks['bare'])]
    return [
        f'| Peak memory (VmHWM) of a run without update (`-ExPack01 -ExPack02`, textures on), '
        f'8-bit RLE8 splash picture (the release\'s){arch_note} '
        f'| {fmt(peaks["plain"], 1, "MiB", 1)} | {fmt(peaks["bare"], 1, "MiB", 1)} (bare windowed '
        f'program: a 420 x 300 popup for 5 s, then the target) | |',
        f'| of which over the bare program | {fmt(over_bare, 1, "MiB", 2)} | | at most 1 MiB |',
        f'| The same with the 24-bit splash picture (`--splash 24bit`){arch_note} '
        f'| {fmt(peaks["plain24"], 1, "MiB", 1)} | {fmt(peaks["bare"], 1, "MiB", 1)} (the same bare '
        f'program) | |',
        f'| of which over the bare program | {fmt(over_bare24, 1, "MiB", 2)} | | |',
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--download-runs', type=int, default=3)
    parser.add_argument('--out', default=str(ROOT / 'docs' / 'performance.md'))
    parser.add_argument('--memory-only', action='store_true')
    parser.add_argument('--start-to-game', action='store_true',
                        help='measure and print only the start-to-game rows; write nothing')
    parser.add_argument('--repair-only', action='store_true',
                        help='measure and print only the rows of the list and the repair; '
                             'write nothing')
    args = parser.parse_args()
    set_language('English')
    if args.memory_only:
        print('\n'.join(memory_rows(memory(args.runs, checked=False))))
        return
    if args.start_to_game:
        print('\n'.join(start_to_game(args.runs)))
        return
    if args.repair_only:
        print('\n'.join(list_of_twenty(args.runs) + repair_rows(args.runs, args.download_runs)))
        return

    launcher, baseline, restore = startup_and_restore(args.runs)
    added = [a - b for a, b in zip(launcher, baseline)]
    gui, own = traced_phases(args.runs)
    check, signed, curl = update_check(args.runs)
    small, small_curl, small_peak = download(args.download_runs, 16)
    big, big_curl, big_peak = download(args.download_runs, 256)
    ratio = [a / b for a, b in zip(big, big_curl)]
    peaks = memory(args.runs)
    over_wininet = [a - b for a, b in zip(peaks['checked'], peaks['bare_wininet'])]
    broken_rows = broken_download_rows(args.download_runs)
    start_rows = start_to_game(args.runs)
    list_rows = list_of_twenty(args.runs)
    repair = repair_rows(args.runs, args.download_runs)
    size_rows = sizes()

    lines = [
        f'Measured {datetime.date.today()} on a `cpp` machine (2 cores, {platform.machine()}), '
        f'Wine {subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()}, '
        f'{STATE["arch"]} build, Xvfb with the openbox window manager. '
        f'Median of {args.runs} runs (downloads: {args.download_runs}), min to max in brackets.',
        '',
        '| Figure | Launcher | Baseline | Goal |',
        '|---|---|---|---|',
        f'| Start to target\'s first line, minus the 5000 ms splash (`-ExPack01 -ExPack02`, '
        f'textures on, no update check) | {fmt(launcher)} | {fmt(baseline)} (start-and-wait '
        f'program) | |',
        f'| Start-up cost the launcher adds over the baseline | {fmt(added)} | | at most 50 ms |',
        f'| of which: first trace line to the splash dialog call (DLLs, display driver; traced run) '
        f'| {fmt(gui)} | | |',
        f'| of which: splash ended to target started (command line, repair, activation; traced '
        f'run) | {fmt(own)} | | |',
        *start_rows,
        f'| Restore: target end to folder inactive, minus the 1000 ms wait | {fmt(restore)} | | at most 50 ms |',
        f'| Update check, server up, no update | {fmt(check)} | {fmt(curl)} (curl, whole process) | |',
        f'| Update check with an update key (version file and signature fetched, signature '
        f'verified), no update | {fmt(signed)} | {fmt(check)} (the same check without a key) | |',
        f'| Download 16 MiB (from the request to the last byte on disk) | {fmt(small, 1, "MiB/s")} | {fmt(small_curl, 1, "MiB/s")} (curl -o) | |',
        f'| Download 256 MiB | {fmt(big, 1, "MiB/s")} | {fmt(big_curl, 1, "MiB/s")} (curl -o) | |',
        f'| Download 256 MiB, share of curl\'s throughput | {fmt(ratio, 1, "", 2)} | | at least 0.8 |',
        f'| Launcher peak memory (VmHWM) during a 16 MiB download | {fmt(small_peak, 1, "MiB", 1)} | | |',
        f'| Launcher peak memory (VmHWM) during a 256 MiB download | {fmt(big_peak, 1, "MiB", 1)} | | no growth with the patch |',
        *memory_rows(peaks),
        f'| Peak memory (VmHWM) of a run whose update check finds nothing | '
        f'{fmt(peaks["checked"], 1, "MiB", 1)} | {fmt(peaks["bare_wininet"], 1, "MiB", 1)} (the '
        f'same bare program with WinINet loaded) | |',
        f'| of which over the bare program with WinINet | {fmt(over_wininet, 1, "MiB", 2)} | | |',
    ]
    lines += broken_rows
    lines += list_rows + repair
    for name, total, code in size_rows:
        lines.append(f'| Size of {name}.exe (32-bit release), without the art | {total:,} bytes, '
                     f'{code:,} bytes | | |')
    table = '\n'.join(lines)
    print(table)
    # The notes under the table are kept; only the table is written anew.
    out = pathlib.Path(args.out)
    marker = '<!-- end of the table that bench/run writes -->'
    notes = out.read_text().split(marker, 1)[1] if out.exists() and marker in out.read_text() else '\n'
    out.write_text('# Performance\n\n' + table + '\n' + marker + notes)


if __name__ == '__main__':
    main()
