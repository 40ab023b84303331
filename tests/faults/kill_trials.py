#!/usr/bin/env python3
"""Kill-at-any-moment trials: the launcher, run with both packs, an extra pair
and non-default textures, is killed anywhere in its life, then run once more:
in half the trials the same way, in the other half as a plain start (no
options, launcher.ini with defaults only). In a third of the trials a second
launcher (the map editor's) starts in the same folder while the first runs,
before the kill. In a quarter of the trials the extra pairs are drawn from
the folder's own names, the host's among them, and from names it lacks; a
run of those that ends by itself before its phase (an activation that fails
on a missing file) still counts, and may end with 2 (or 3, when a pair moved
the game's program away). The next start comes once a game that outlived
its launcher has ended; when it does not end (a game the launcher had
made but not yet let run), the next start must end with 4 and say the game
of a launcher still runs, with the game's id in launcher.lck: the trial then
does what a player does, ends that game (wine taskkill /f /pid) and starts
again, and counts it. A process of the folder still there after the next
start (a game made but never let run, holding nothing) is ended and counted.
The install folder must end exactly as it began. A trial whose kill never
reached its phase is reported as missed and does not count as passed; more
than a tenth missed fails the run.

A quarter of the trials kill a repair instead (with the launcher built with
an update key; skipped without one): the folder has one archive damaged and
one missing, the server the modder's signed list, the repair is accepted,
and the kill comes while the damaged archive is downloaded, or once the
last file is downloaded and checked, as the repair puts them in place. Right
after the kill each listed file is whole, byte for byte its old content or
its new one (the missing one missing or new), and a later plain start,
whose repair is accepted too, leaves every file as listed and the damaged
archive's old bytes in <name>.damaged.

    kill_trials.py [--trials N] [--parallel P] [--seed S]

Needs the end-to-end environment (E2E_WORK, E2E_BUILD, a Wine session).
Prints `trials`, `failures`, the seed, how the kills were spread, and for a
failure the moment of the kill and the differing names.
"""
import argparse
import concurrent.futures
import contextlib
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import threading
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'e2e'))
from harness import (GAME_RUNS, HTTP_PORT, Answerer, InstallFolder, WINE,  # noqa: E402
                     listing_diff, parse_records, set_language, wait_for, wine_env, wine_quiet)
from http_server import Answer, TestServer  # noqa: E402
from published_files import OBJECTS, QUESTION_CAPTION, content, publish  # noqa: E402

ARGS = ['-ExPack01', '-ExPack02', '-extrarename', 'mine.off', 'mine.on']
SETTINGS = {'DisableInetUpdate': 'Yes', 'Swastika': 'Yes', 'HouseColors': 'No'}
PLAIN_INI = '[settings]\r\nVersion=1.0.5\r\n'  # defaults only
PHASES = ['splash', 'activation', 'target', 'wait', 'restore']
REPAIR_PHASES = ['download', 'moves']
HELD_IN_RESTORE = 'QueltArt.big'  # an active name, held open past the game's end

# What drawn extra pairs are made of: the host's archives and program, the
# modification's, a modder's present and missing, names nobody has.
POOL = ['Window.big', 'Window.big.generals', 'Terrain.big', 'MyTerrain.big', 'mine.off',
        'mine.on', 'generals.exe', 'mygame.exe', 'QueltArt.Quelt', 'QueltArt.big', 'X.big',
        'Y.big']


def drawn_args(rng):
    args = ['-ExPack01'] if rng.random() < 0.5 else []
    for _ in range(rng.randint(1, 3)):
        args += ['-extrarename', rng.choice(POOL), rng.choice(POOL)]
    return args
ACTIVE_NAMES = ['Window.big.generals', 'Maps.big.generals', 'INI.big.generals',
                'English.big.generals', 'QueltArt.big', 'QueltAudio.big', 'QueltINI.Big',
                'QueltMaps.Big', 'QueltWindow.big', 'QueltExpack01.big', 'QueltExpack01_Art.big',
                'QueltExpack02.big', 'QueltExpack02_Art.big', 'mine.on', 'Data/genscripts',
                'QueltEnglish.big', 'Art/Textures/SMGERMANFLAG.dds', 'Art/Textures/AHOUSE.dds',
                'Art/Textures/GHOUSE.dds', 'Art/Textures/RHOUSE.dds']


# The repair trials: the signed build and its key, the modification's files
# as published (the same bytes in every trial, so one server serves all).
SIGNED_BUILD = os.environ.get('E2E_SIGNED_BUILD')
KEYS = os.environ.get('E2E_KEYS')
REPAIR_VERSION = '1.0.5'
REPAIR_SIZES = {'QueltArt.Quelt': 2_000_000, 'QueltAudio.Quelt': 300_000,
                'QueltMaps.Quelt': 400_000, 'QueltEnglish.quelt': 100_000}
REPAIR_DAMAGED, REPAIR_MISSING = 'QueltArt.Quelt', 'QueltMaps.Quelt'
REPAIR_FILES = {name: content(name, size) for name, size in REPAIR_SIZES.items()}
REPAIR_OLD = content(REPAIR_DAMAGED, REPAIR_SIZES[REPAIR_DAMAGED], salt='damaged')


def repair_folder():
    folder = InstallFolder(settings={'Version': REPAIR_VERSION}, build=pathlib.Path(SIGNED_BUILD))
    for name, bytes_ in REPAIR_FILES.items():
        (folder.path / name).write_bytes(bytes_)
    return folder


def repair_server():
    """The server of every repair trial: the version file, the list and the
    files' copies; the damaged archive's copy trickles, so a kill finds its
    download under way."""
    folder = repair_folder()
    try:
        published = publish(folder.path, folder.root / 'published', REPAIR_VERSION,
                            pathlib.Path(KEYS) / 'update-private.pem')
        server = TestServer(HTTP_PORT)
        for path, file in published.items():
            body = file.read_bytes()
            slow = path.startswith(OBJECTS) and body == REPAIR_FILES[REPAIR_DAMAGED]
            server.answers[path] = Answer(body, chunk=32768, pause=0.02) if slow else Answer(body)
        return server
    finally:
        folder.remove()


def whole(folder):
    """The listed files that are not whole: a name holding neither its old
    bytes nor its new ones (the missing one: missing or new)."""
    broken = []
    for name, new in REPAIR_FILES.items():
        path = folder.path / name
        part = folder.path / f'{name}.part'
        allowed = [new, REPAIR_OLD if name == REPAIR_DAMAGED else None]
        if name == REPAIR_DAMAGED and part.exists() and part.read_bytes() == new:
            # Between the two renames: the old file in .damaged, the new one
            # whole in .part, and the journal line that finishes it.
            allowed.append(None)
        held = path.read_bytes() if path.exists() else None
        if held not in allowed:
            broken.append(f'{name}: {"missing" if held is None else f"{len(held)} other bytes"}')
    return broken


def repair_trial(number, rng):
    phase = REPAIR_PHASES[(number // 4) % len(REPAIR_PHASES)]
    jitter = rng.random()
    folder = repair_folder()
    try:
        original = folder.listing()
        (folder.path / REPAIR_MISSING).unlink()
        (folder.path / REPAIR_DAMAGED).write_bytes(REPAIR_OLD)
        game = folder.path
        part = game / f'{REPAIR_DAMAGED}.part'
        env = wine_env()
        env.update(STUB_RECORD=folder.windows_path(folder.record), STUB_DELAY_MS='0')
        answerer = Answerer({QUESTION_CAPTION: 'Return'}, again_after=5)
        answerer.start()
        with open(folder.root / 'wine.log', 'wb') as log:
            process = subprocess.Popen([WINE, 'gamelauncher.exe'], cwd=game, env=env,
                                       stdout=log, stderr=log, stdin=subprocess.DEVNULL)
            started = time.time()
            if phase == 'download':
                reached = wait_for(lambda: part.exists() and part.stat().st_size > 0, timeout=60)
                time.sleep(jitter * 0.8)
                reached = reached and part.exists() and \
                    part.stat().st_size < REPAIR_SIZES[REPAIR_DAMAGED]
            else:
                # The last byte written; the check of the part and the moves
                # follow within milliseconds.
                reached = wait_for(lambda: part.exists() and
                                   part.stat().st_size == REPAIR_SIZES[REPAIR_DAMAGED], timeout=60)
                time.sleep(jitter * 0.02)
            moment = time.time() - started
            process.send_signal(signal.SIGKILL)
            process.wait()
        answerer.stop.set()
        answerer.join()
        folder.kill_processes()
        broken = whole(folder)
        between = not (game / REPAIR_DAMAGED).exists() and part.exists()
        lock = game / 'launcher.lck'
        wait_for(lambda: not lock.exists(), timeout=30)
        time.sleep(0.2)
        try:
            run = folder.run([], keys={QUESTION_CAPTION: 'Return'}, trace=False, timeout=120,
                             again_after=5)
            code = run.code
        except AssertionError as error:
            code, broken = None, broken + [f'{error}; {stuck(folder)}']
        folder.kill_processes()
        wait_for(lambda: not lock.exists(), timeout=10)
        after = {name: digest for name, digest in folder.listing().items()
                 if name != 'launcher.verified'}
        diff = listing_diff(original, after)
        # The damaged archive's old bytes are kept beside it, nothing else new.
        kept = game / f'{REPAIR_DAMAGED}.damaged'
        repaired = diff == {'lost': [], 'new': [kept.name], 'changed': []} and \
            kept.read_bytes() == REPAIR_OLD
        ok = reached and not broken and code == 0 and repaired
        return dict(number=number, phase=f'repair {phase}', moment=moment, kill_target=False,
                    active_after_kill=0, ok=ok, diff=diff, code=code, reached=reached,
                    plain=True, second=None, args='', ended_by_hand=None, left=0,
                    holder='', broken='; '.join(broken), between=between)
    finally:
        folder.remove()


def lock_ids(text):
    """The ids a launcher wrote into launcher.lck, by name."""
    return {key.decode(): int(value)
            for key, value in re.findall(rb'^(launcher|game)=(\d+)\r?$', text, re.M)}


def folder_processes(folder):
    """Processes whose current folder is under `folder` (zombies aside)."""
    found = []
    for entry in pathlib.Path('/proc').iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / 'cwd').startswith(str(folder.root)) \
                    and 'State:\tZ' not in (entry / 'status').read_text():
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def stuck(folder):
    """What runs in the folder and what launcher.lck says, for a report."""
    lock = folder.path / 'launcher.lck'
    states = []
    for pid in folder_processes(folder):
        try:
            entry = pathlib.Path('/proc') / str(pid)
            command = (entry / 'cmdline').read_bytes().replace(b'\0', b' ')
            tasks = list((entry / 'task').iterdir())
            waits = {(task / 'wchan').read_text() for task in tasks}
            states.append(f'{pid} {command.decode(errors="replace")[:80]!r} '
                          f'{len(tasks)} thread(s) waiting in {sorted(waits)}')
        except OSError:
            continue
    text = lock.read_bytes() if lock.exists() else None
    return f'launcher.lck {text!r}, processes in the folder: {states}'


def is_repair_trial(number):
    return SIGNED_BUILD is not None and number % 4 == 3


def trial(number, rng):
    if is_repair_trial(number):
        return repair_trial(number, rng)
    phase = PHASES[number % len(PHASES)]  # every phase in every fifth trial
    delay_ms = rng.randint(0, 1500)
    kill_target = rng.random() < 0.3
    jitter = rng.random()
    plain_repair = number % 10 >= 5  # half the trials of every phase
    second_launcher = number % 3 == 0  # a third, spread over phases and repairs
    drawn = number % 4 == 1  # a quarter, spread over the others
    args = drawn_args(rng) if drawn else ARGS
    folder = InstallFolder(settings=SETTINGS,
                           extra_files={'mine.off': b'an extra file of the player\n',
                                        'Terrain.big': b'the host\'s terrain\n',
                                        'X.big': b'a modder\'s archive\n'})
    try:
        original = folder.listing()
        env = wine_env()
        env.update(STUB_RECORD=folder.windows_path(folder.record), STUB_DELAY_MS=str(delay_ms))
        if phase == 'restore':
            # The game's helper holds one archive a while after the game has
            # ended, so the restore waits on it with the others already back:
            # the kill lands inside the restore, not after it.
            env.update(STUB_HOLD=HELD_IN_RESTORE, STUB_HOLD_MS='3000')
        game = folder.path
        record = lambda: parse_records(folder.record.read_text()) if folder.record.exists() else []
        second = answerer = None
        with open(folder.root / 'wine.log', 'wb') as log:
            process = subprocess.Popen([WINE, 'gamelauncher.exe', *args], cwd=game, env=env,
                                       stdout=log, stderr=log, stdin=subprocess.DEVNULL)
            started = time.time()
            if second_launcher:
                # Once the first has had time to take the folder's lock, as a
                # player who double-clicks again; its message is answered.
                time.sleep(0.3 + jitter * 0.5)
                answerer = Answerer({}, again_after=5)
                answerer.start()
                with open(folder.root / 'second.log', 'wb') as second_log:
                    second = subprocess.Popen([WINE, 'editorlauncher.exe'], cwd=game, env=env,
                                              stdout=second_log, stderr=second_log,
                                              stdin=subprocess.DEVNULL)
            reached = True
            # A drawn run may end by itself first (its activation failed).
            ended = (lambda: process.poll() is not None) if drawn else (lambda: False)
            if phase == 'splash':
                time.sleep(0.3 + jitter * 6.0)
            elif phase == 'activation':
                reached = wait_for(lambda: ((game / 'Window.big.generals').exists()) or ended())
                time.sleep(jitter * 0.01)
            elif phase == 'target':
                reached = wait_for(lambda: (record() != []) or ended())
                time.sleep(jitter * delay_ms / 1000)
            elif phase == 'wait':
                reached = wait_for(lambda: (any('end_ms' in r for r in record())) or ended())
                time.sleep(jitter * 1.0)
            else:  # restore
                active = lambda: sum((game / name).exists() for name in ACTIVE_NAMES)
                reached = wait_for(lambda: any('end_ms' in r for r in record()) or ended()) and \
                    (ended() or wait_for(lambda: active() < len(ACTIVE_NAMES), timeout=5))
                time.sleep(jitter * 1.0)
                # Part of the folder back, part still active: inside the restore.
                reached = reached and (ended() or 0 < active() < len(ACTIVE_NAMES))
            moment = time.time() - started
            process.send_signal(signal.SIGKILL)
            process.wait()
        if kill_target:
            # The game, not the second launcher, whose end is counted.
            folder.kill_processes(spare={second.pid} if second else ())
        second_code = None
        if second:
            # The next start must not meet it still running.
            try:
                second_code = second.wait(timeout=90)
            except subprocess.TimeoutExpired:
                second.kill()
                second_code = second.wait()
            answerer.stop.set()
            answerer.join()
        active_after_kill = sum((game / name).exists() for name in ACTIVE_NAMES)
        # A game that outlives its launcher keeps the folder's lock (a start
        # meanwhile would say to close it first): the next start comes once
        # it, and any helper it handed the lock to, has ended.
        lock = game / 'launcher.lck'
        wait_for(lambda: not lock.exists(), timeout=30)
        time.sleep(0.2)

        # Under load a key can reach a box before it takes keys: a box still
        # shown five seconds after its key gets it again.
        def next_start(trace=False):
            try:
                if not plain_repair:
                    return folder.run(args, trace=trace, target_delay_ms=0, timeout=90,
                                      again_after=5)
                (game / 'launcher.ini').write_text(PLAIN_INI)
                try:
                    return folder.run([], trace=trace, target_delay_ms=0, timeout=90,
                                      again_after=5)
                finally:
                    (game / 'launcher.ini').unlink()
                    folder.write_settings(SETTINGS)  # the listing compares the player's own file
            except AssertionError as error:
                # A start that never ends is this trial's failure, with what
                # was left running in the folder, not the end of all trials.
                return types.SimpleNamespace(code=None, boxes=[], note=f'{error}; {stuck(folder)}')

        # Still held: the next start's message is read from its trace.
        held = lock.exists()
        run = next_start(trace=held)
        ended_by_hand = None
        holder = ''
        if run.code == 4 and lock.exists():
            holder = lock.read_bytes()
            game_id = lock_ids(holder).get('game')
            said = [box.text for box in run.boxes]
            # The trace cuts a long text: its start must be the game's message.
            if game_id and len(said) == 1 and len(said[0]) > 40 and GAME_RUNS.startswith(said[0]):
                # What the player does: end the game the message speaks of,
                # found by the id the lock gives, then start again.
                wine_quiet('taskkill', '/f', '/pid', str(game_id))
                wait_for(lambda: not lock.exists(), timeout=30)
                time.sleep(0.2)
                ended_by_hand = game_id
                run = next_start()
            else:
                holder = f'{holder!r}, said {said}'
        if run.code is None:
            holder = f'{run.note}; the lock was {"still" if held else "no longer"} held 30 s ' \
                     f'after the kill'

        # A game made but never let run holds nothing; it goes with the trial.
        # Anything still holding the lock is ended too before the listing.
        left = folder_processes(folder)
        folder.kill_processes()
        wait_for(lambda: not lock.exists(), timeout=10)
        diff = listing_diff(original, folder.listing())
        # Drawn pairs may name a file the folder lacks (the activation fails)
        # or move the game's program away (it cannot be started).
        codes = (0, 2, 3) if drawn and not plain_repair else (0,)
        ok = reached and run.code in codes and diff == {'lost': [], 'new': [], 'changed': []}
        return dict(number=number, phase=phase, moment=moment, kill_target=kill_target,
                    active_after_kill=active_after_kill, ok=ok, diff=diff, code=run.code,
                    reached=reached, plain=plain_repair, second=second_code,
                    args=' '.join(args) if drawn else '', ended_by_hand=ended_by_hand,
                    left=len(left), holder=holder)
    finally:
        folder.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--trials', type=int, default=30)
    parser.add_argument('--parallel', type=int, default=2)
    parser.add_argument('--seed', type=int, default=int(time.time()))
    args = parser.parse_args()
    set_language('English')
    master = random.Random(args.seed)
    seeds = [master.randrange(2 ** 32) for _ in range(args.trials)]
    results = []
    lock = threading.Lock()
    # Wall-clock timing decides the moment of each kill: never more trials
    # at once than there are cores.
    parallel = max(1, min(args.parallel, os.cpu_count() or 1))
    print(f'{args.trials} trials, {parallel} at a time')
    if SIGNED_BUILD is None:
        print('no build with an update key (E2E_SIGNED_BUILD): no repair is killed')
    server = repair_server() if any(map(is_repair_trial, range(args.trials))) else None
    with contextlib.ExitStack() as stack, concurrent.futures.ThreadPoolExecutor(parallel) as pool:
        if server:
            stack.enter_context(server)
        futures = [pool.submit(trial, n, random.Random(seeds[n])) for n in range(args.trials)]
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            with lock:
                results.append(result)
                mark = 'ok' if result['ok'] else 'MISSED ITS PHASE' if not result['reached'] \
                    else 'FAILED'
                target = ' (target killed too)' if result['kill_target'] else ''
                second = '' if result['second'] is None else \
                    f' a second launcher ended with {result["second"]},'
                print(f'trial {result["number"]:4d} {result["phase"]:16s} killed at '
                      f'{result["moment"]:6.3f} s, {result["active_after_kill"]:2d} of '
                      f'{len(ACTIVE_NAMES)} names active{target},{second} '
                      f'{"plain" if result["plain"] else "same"} start: {mark}', flush=True)
                if result['ended_by_hand']:
                    print(f'    the game of the killed launcher still held the folder: ended it '
                          f'(id {result["ended_by_hand"]}) and started again')
                if result['left']:
                    print(f'    {result["left"]} process(es) left in the folder, ended')
                if result['reached'] and not result['ok']:
                    print(f'    exit code {result["code"]}, differences {result["diff"]}'
                          f'{", drawn pairs " + result["args"] if result["args"] else ""}'
                          f'{", lock held: " + str(result["holder"]) if result["holder"] else ""}'
                          f'{", not whole: " + result["broken"] if result.get("broken") else ""}')
    missed = [r for r in results if not r['reached']]
    failures = [r for r in results if r['reached'] and not r['ok']]
    partial = sum(0 < r['active_after_kill'] < len(ACTIVE_NAMES) for r in results)
    print(f'\nseed {args.seed}')
    for phase in PHASES + [f'repair {p}' for p in REPAIR_PHASES]:
        print(f'  {phase:16s} {sum(r["phase"] == phase for r in results)} kills')
    print(f'  repairs killed between the old file\'s move and the new one\'s: '
          f'{sum(r.get("between", False) for r in results)}')
    print(f'  kills that left the folder part-active: {partial}')
    print(f'  repaired by a plain start: {sum(r["plain"] for r in results)}')
    print(f'  with drawn extra pairs: {sum(bool(r["args"]) for r in results)}')
    seconds = [r['second'] for r in results if r['second'] is not None]
    print(f'  with a second launcher: {len(seconds)} (ended with 4, already running: '
          f'{seconds.count(4)})')
    print(f'  processes left in the folder after the next start (a game made but never let '
          f'run), ended: {sum(r["left"] > 0 for r in results)}')
    by_hand = sum(bool(r['ended_by_hand']) for r in results)
    print(f'trials {len(results)}, failures {len(failures)}, missed their phase {len(missed)}, '
          f'a game of the killed launcher ended by hand {by_hand}')
    return 1 if failures or len(missed) * 10 > len(results) else 0


if __name__ == '__main__':
    sys.exit(main())
