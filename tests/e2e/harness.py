"""Runs the real launchers under Wine in a throw-away install folder.

Shared by every end-to-end test: the install folder with every inactive
name, listings with content hashes, the registry value, message boxes found
by caption and answered, and the relay trace of the launcher's own calls.
"""
import hashlib
import json
import os
import pathlib
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WORK = pathlib.Path(os.environ['E2E_WORK'])
BUILD = pathlib.Path(os.environ['E2E_BUILD'])
STATE = json.loads((WORK / 'state.json').read_text())
WINE = STATE['wine']
# The launcher reads the 32-bit view, where the host's 32-bit installer writes,
# whichever build runs.
REG_VIEW = '/reg:32'
LANGUAGE_KEY = r'HKLM\SOFTWARE\Electronic Arts\EA Games\Generals'
HTTP_PORT = int(os.environ.get('E2E_HTTP_PORT', '47811'))

# Every name the modification and the host keep while the modification is
# inactive; each file gets contents of its own.
INACTIVE_FILES = [
    'Window.big', 'Maps.big', 'INI.big', 'English.big',
    'QueltArt.Quelt', 'QueltAudio.Quelt', 'QueltINI.Quelt', 'QueltMaps.Quelt',
    'QueltWindow.Quelt', 'QueltExpack01.quelt', 'QueltExpack01_Art.Quelt',
    'QueltExpack02.quelt', 'QueltExpack02_Art.Quelt', 'QueltEnglish.quelt',
    'Data/scripts/SkirmishScripts.scb', 'Art/Textures/SMGERMANFLAG',
    'Art/Textures/AHOUSE', 'Art/Textures/GHOUSE', 'Art/Textures/RHOUSE',
]

# Captions of every message box the launcher can show.
DIAGNOSE_CAPTION = 'Karvend 2 Launcher check'
CAPTIONS = ['Error', 'Expack0X', 'LanguageError', 'New Update Available',
            'Authomatic Update', 'Launcher', DIAGNOSE_CAPTION, 'Karvend 2 Launcher']

EXIT_LANGUAGE = (-666) & 0xFF  # Wine reports the low 8 bits: 102

# A game folder as players have one: spaces, brackets and a letter outside
# ASCII, under the 32-bit programs' folder.
PLAYERS_FOLDER = 'Program Files (x86)/Jeux de stratégie'


def _player_texts():
    """The launcher's texts as src/request/player_texts.cpp writes them, by
    name: the tests take every text from there, as the launcher does."""
    source = (pathlib.Path(__file__).resolve().parents[2] / 'src' / 'request' /
              'player_texts.cpp').read_text()
    texts = {}
    for match in re.finditer(r'const char (k\w+)\[\] =((?:\s*"(?:[^"\\]|\\.)*")+);', source):
        literal = ''.join(re.findall(r'"((?:[^"\\]|\\.)*)"', match[2]))
        texts[match[1]] = literal.encode('latin-1').decode('unicode_escape')
    return texts


PLAYER_TEXTS = _player_texts()

# The launcher's own texts the tests look for.
REINSTALL = PLAYER_TEXTS['kReinstallText']
NO_PACK = PLAYER_TEXTS['kNoPackText']
R1 = PLAYER_TEXTS['kNoInternetText']
VERSION_PATH = '/launcher/version.html'  # where the test build looks for the version file
ALREADY_RUNNING = PLAYER_TEXTS['kAlreadyRunningText']
GAME_RUNS = PLAYER_TEXTS['kGameStillRunningText']
OTHER_HOLDS = PLAYER_TEXTS['kLockHeldByOtherText']
NO_JOURNAL = PLAYER_TEXTS['kNoJournalText']
EXIT_ALREADY_RUNNING = 4
EXIT_RESTORE_INCOMPLETE = 5
NO_LOCK = ("The launcher can't update: the game folder's lock file could not be made "
           "(launcher.lck).\n\nGive your account write access to the game folder and remove "
           "anything named launcher.lck that is not a file (such as a folder), then start the "
           "launcher again. The game starts now without the update.")
NO_COMMON_CONTROLS = (
    "The launcher can't show the download: the system's common controls (comctl32.dll) could "
    "not be loaded.\n\nUnder Wine, remove any override of comctl32 in winecfg (Libraries); on "
    "Windows, repair the system files (sfc /scannow). The game starts now without the update.")
RESTORE_INCOMPLETE = (
    'The game has ended, but these files could not be put back within ten seconds (another '
    'program, such as a virus scanner, may still hold them open). They stay active for '
    'now:\n\n{names}\nThe next start of the launcher puts them back. Until then the plain '
    'game may not work as it should.')
USAGE_CAPTION = 'Karvend 2 Launcher'
# The splash: a 420 x 300 window without a caption.
SPLASH_SIZE = ('420', '300')


def wine_env():
    env = dict(os.environ)
    env.update(WINEPREFIX=STATE['prefix'], DISPLAY=STATE['display'], WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=')
    return env


def wine_quiet(*args, timeout=60):
    subprocess.run([WINE, *args], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=False)


def use_browser(folder, body):
    """Makes a shell script of `body` the browser Wine opens pages with,
    in the session's registry; the page's address is "$@"."""
    script = folder / 'browser.sh'
    script.write_text(f'#!/bin/sh\n{body}\n')
    script.chmod(script.stat().st_mode | stat.S_IEXEC)
    wine_quiet('reg', 'add', r'HKCU\Software\Wine\WineBrowser', '/v', 'Browsers', '/d',
               str(script), '/f')


def wait_for(condition, timeout=30.0, step=0.001):
    """Polls `condition` until it holds or `timeout` seconds have passed."""
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(step)
    return False


def set_language(value='English', kind='REG_SZ', view=REG_VIEW):
    wine_quiet('reg', 'add', LANGUAGE_KEY, '/v', 'Language', '/t', kind, '/d', value,
               view, '/f')


def delete_language_key(view=REG_VIEW):
    wine_quiet('reg', 'delete', LANGUAGE_KEY, view, '/f')


class RestoreWatch(threading.Thread):
    """Notes when (time.time()) the first of `paths` comes back after the
    activation renamed it away: the first rename back of a restore, whatever
    order the restore takes."""

    def __init__(self, paths):
        super().__init__(daemon=True)
        self.paths = list(paths)
        self.seen_at = None
        self.stop = threading.Event()

    def run(self):
        gone = set()  # those the activation has renamed away
        while not self.stop.is_set() and self.seen_at is None:
            for path in self.paths:
                there = path.exists()
                if there and path in gone:
                    self.seen_at = time.time()
                if not there:
                    gone.add(path)
            time.sleep(0.001)


class SeenWatch(threading.Thread):
    """Notes whether `path` exists at any moment while it runs."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.seen = False
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set() and not self.seen:
            self.seen = self.path.exists()
            time.sleep(0.001)


def listing(folder):
    """Every name under `folder` with a hash of its content ('dir' for folders)."""
    result = {}
    for path in sorted(pathlib.Path(folder).rglob('*')):
        name = str(path.relative_to(folder))
        result[name] = 'dir' if path.is_dir() else hashlib.sha256(path.read_bytes()).hexdigest()
    return result


def listing_diff(before, after):
    lost = sorted(set(before) - set(after))
    new = sorted(set(after) - set(before))
    changed = sorted(n for n in set(before) & set(after) if before[n] != after[n])
    return {'lost': lost, 'new': new, 'changed': changed}


class MessageBox:
    def __init__(self, owner, text, caption, kind):
        self.owner, self.text, self.caption, self.type = owner, text, caption, kind

    def __repr__(self):
        return f'MessageBox({self.text!r}, {self.caption!r}, 0x{self.type:x})'


# A long text is cut in the trace, where '...' follows its closing quote.
_BOX = re.compile(r'Call (?i:user32)\.MessageBox[AW]\(([0-9a-f]+),[0-9a-f]+ L?"(.*)"(?:\.\.\.)?,'
                  r'[0-9a-f]+ L?"(.*)",([0-9a-f]+)\)')


def _unescape(text):
    # One pass, so an escaped backslash before a quote or an n stays itself.
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r', 't': '\t'}.get(m[1], m[1]), text)


class Run:
    """What one run of a launcher did."""

    def __init__(self, code, seconds, trace, answered, record, finished_at=0.0, texts=None):
        self.code = code
        self.texts = texts or {}  # caption -> the box's whole text, for the captions read
        self.finished_at = finished_at  # time.time() when the launcher had ended
        self.seconds = seconds
        self.trace = trace
        self.answered = answered
        self.record = record
        self.boxes = [MessageBox(int(m[1], 16), _unescape(m[2]), _unescape(m[3]), int(m[4], 16))
                      for m in _BOX.finditer(trace)]

    def call_times(self, name):
        """Seconds (Wine's clock) at which `name` was called."""
        return [float(line.split(':', 1)[0]) for line in self.calls(name)]

    def calls(self, name):
        """Relay lines of calls to `name` ("kernel32.CreateProcessA"); Wine
        prints the DLL name in either case."""
        needle = f'call {name}('.lower()
        return [line for line in self.trace.splitlines() if needle in line.lower()]

    @property
    def target_runs(self):
        return parse_records(self.record)


def parse_records(text):
    """The stub target's record: one dict per start."""
    runs = []
    for line in text.splitlines():
        key, _, value = line.partition('=')
        if key == 'start_ms':
            runs.append({'start_ms': int(value), 'names': []})
        elif not runs:
            continue
        elif key == 'name':
            runs[-1]['names'].append(value.replace('\\', '/'))
        elif key == 'end_ms':
            runs[-1]['end_ms'] = int(value)
        else:
            runs[-1][key] = value
    return runs


class Answerer(threading.Thread):
    """Finds message boxes by caption and answers them with a key. The whole
    text of a box whose caption is in `read` is read first, as the player
    sees it, into `texts`: the relay trace cuts long texts."""

    def __init__(self, keys, read=(), scratch=None, again_after=None, inspect=None):
        super().__init__(daemon=True)
        self.keys = keys
        self.read = set(read)
        # caption -> a function called with the window's id before its key
        self.inspect = inspect or {}
        self.scratch = scratch  # a folder for the texts read
        self.texts = {}
        self.answered = []
        self.stop = threading.Event()
        self.seen = {}  # window: when its key was sent
        # Under load a key can reach a box before it takes keys; with
        # again_after, a box still shown that many seconds after its key gets
        # it once more (not counted in `answered` again).
        self.again_after = again_after

    def answer_again(self, window, caption, env):
        if self.again_after is None or time.time() - self.seen[window] < self.again_after:
            return
        visible = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '.'], env=env,
                                 capture_output=True, text=True).stdout.split()
        if window in visible:
            self.seen[window] = time.time()
            key = self.keys.get(caption, 'Return')
            subprocess.run(['xdotool', 'key', '--window', window, key], env=env,
                           capture_output=True)

    def read_text(self, caption):
        out = pathlib.Path(self.scratch) / f'box-{len(self.texts)}.txt'
        out.unlink(missing_ok=True)
        # Wine's helpers keep an inherited pipe open: no pipe, a file.
        subprocess.run([WINE, str(BUILD / 'stubs' / 'read_box.exe'), caption,
                        'Z:' + str(out).replace('/', '\\')], env=wine_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.texts[caption] = out.read_text(encoding='utf-8') if out.exists() else None

    def run(self):
        env = wine_env()
        captions = CAPTIONS + [c for c in self.keys if c not in CAPTIONS]
        while not self.stop.is_set():
            for caption in captions:
                found = subprocess.run(['xdotool', 'search', '--name', f'^{re.escape(caption)}$'],
                                       env=env, capture_output=True, text=True).stdout.split()
                for window in found:
                    if window in self.seen:
                        self.answer_again(window, caption, env)
                        continue
                    self.seen[window] = time.time()
                    key = self.keys.get(caption, 'Return')
                    time.sleep(0.3)  # let the box finish drawing before the key arrives
                    if caption in self.read:
                        self.read_text(caption)
                    if caption in self.inspect:
                        self.inspect[caption](window)
                    subprocess.run(['xdotool', 'key', '--window', window, key], env=env,
                                   capture_output=True)
                    self.answered.append((caption, key, time.time()))
            self.stop.wait(0.2)


class InstallFolder:
    """A fresh host-game folder with the launchers and a stub host program."""

    def __init__(self, settings=None, missing=(), target='generals.exe', extra_files=None,
                 game='game', build=None):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix='launcher-e2e-', dir=WORK))
        self.path = self.root / game
        self.path.mkdir(parents=True)
        self.record = self.root / 'target-record.txt'
        for name in INACTIVE_FILES:
            if name in missing:
                continue
            path = self.path / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(f'{name} of the install folder\n'.encode())
        for name, content in (extra_files or {}).items():
            path = self.path / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
        for program in ('gamelauncher.exe', 'editorlauncher.exe'):
            shutil.copy((build or BUILD) / program, self.path / program)
        if target:
            shutil.copy(BUILD / 'stubs' / 'stub_target.exe', self.path / target)
        self.write_settings(settings if settings is not None else {'DisableInetUpdate': 'Yes'})

    def write_settings(self, settings):
        lines = ['[settings]'] + [f'{k}={v}' for k, v in settings.items()]
        (self.path / 'launcher.ini').write_text('\r\n'.join(lines) + '\r\n')

    def exists(self, name):
        return (self.path / name).exists()

    def listing(self):
        return listing(self.path)

    def windows_path(self, path):
        return 'Z:' + str(path).replace('/', '\\')

    def run(self, args=(), program='gamelauncher.exe', keys=None, timeout=90, target_exit=0,
            target_delay_ms=0, trace=True, env=None, watchers=(), read=(), cwd=None,
            stdout=None, inspect=None, again_after=None):
        """Runs a launcher to its end, answering every message box. Each of
        `watchers` (threads with a `stop` event) runs alongside. The whole
        text of each box captioned as in `read` lands in the run's `texts`;
        `inspect` maps captions to functions called with the window's id
        while it is open. `stdout`: a file for the launcher's standard output
        alone (else it goes into the log with the trace).
        `cwd`: the working folder the launcher is started in (`program` then
        names it by a path), as a shortcut or a front-end may give one.
        `again_after`: see Answerer; a key lost under load is sent again."""
        log = self.root / 'wine-trace.log'
        self.record.unlink(missing_ok=True)  # each run's record is its own
        run_env = wine_env()
        run_env.update(STUB_RECORD=self.windows_path(self.record), STUB_EXIT=str(target_exit),
                       STUB_DELAY_MS=str(target_delay_ms))
        if trace:
            run_env['WINEDEBUG'] = 'err-all,fixme-all,+timestamp,+relay'
        run_env.update(env or {})
        answerer = Answerer(keys or {}, read, self.root, inspect=inspect, again_after=again_after)
        threads = [answerer, *watchers]
        for thread in threads:
            thread.start()
        started = time.time()
        with open(log, 'wb') as out, open(stdout or os.devnull, 'wb') as own_out:
            process = subprocess.Popen([WINE, program, *args], cwd=cwd or self.path, env=run_env,
                                       stdout=own_out if stdout else out, stderr=out,
                                       stdin=subprocess.DEVNULL)
            try:
                code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                for thread in threads:
                    thread.stop.set()
                shown = [m[0] for m in _BOX.finditer(log.read_text(errors='replace'))]
                raise AssertionError(f'{program} {" ".join(args)} did not end in {timeout} s; '
                                     f'message boxes {shown}, answered {answerer.answered}')
        finished_at = time.time()
        seconds = finished_at - started
        for thread in threads:
            thread.stop.set()
            thread.join()
        record = self.record.read_text(errors='replace') if self.record.exists() else ''
        trace = log.read_text(errors='replace')
        if code not in (0, 1, 2, 3, 4, 5, EXIT_LANGUAGE):
            # Not a code the launcher ends with: show what Wine said.
            tail = '\n'.join(trace.splitlines()[-40:])
            print(f'\n{program} {" ".join(args)[:200]} ended with {code} after {seconds:.1f} s; '
                  f'the end of its log:\n{tail}', file=sys.stderr)
        return Run(code, seconds, trace, answerer.answered, record, finished_at, answerer.texts)

    def start_until_target(self, args, program='gamelauncher.exe', target_delay_ms=60000,
                           log_name='background-run.log'):
        """Starts a launcher in the background whose target runs
        `target_delay_ms`, and returns its process once the target runs.
        Nothing answers its message boxes."""
        env = wine_env()
        env.update(STUB_RECORD=self.windows_path(self.record), STUB_DELAY_MS=str(target_delay_ms))
        self.record.unlink(missing_ok=True)
        with open(self.root / log_name, 'wb') as log:
            process = subprocess.Popen([WINE, program, *args], cwd=self.path, env=env,
                                       stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        started = wait_for(lambda: self.record.exists() and
                           'start_ms' in self.record.read_text(errors='replace'), timeout=60)
        if not started:
            process.kill()
            process.wait()
            raise AssertionError(f'{program} never started its target')
        return process

    def kill_during_target(self, args, program='gamelauncher.exe'):
        """Starts a launcher whose target runs long, and kills both while
        the target runs, as a crash or Task Manager would."""
        process = self.start_until_target(args, program, log_name='killed-run.log')
        process.send_signal(signal.SIGKILL)
        process.wait()
        self.kill_processes()
        time.sleep(0.5)

    def kill_when(self, condition, keys=None, env=None, timeout=60, program='gamelauncher.exe'):
        """Starts a launcher, answering its message boxes, and kills it as
        Task Manager would once `condition` holds; True when it did."""
        run_env = wine_env()
        run_env.update(env or {})
        answerer = Answerer(keys or {})
        answerer.start()
        with open(self.root / 'killed-run.log', 'wb') as log:
            process = subprocess.Popen([WINE, program], cwd=self.path, env=run_env,
                                       stdout=log, stderr=log, stdin=subprocess.DEVNULL)
            met = wait_for(condition, timeout=timeout, step=0.01)
            process.send_signal(signal.SIGKILL)
            process.wait()
        self.kill_processes()
        answerer.stop.set()
        answerer.join()
        time.sleep(0.5)
        return met

    def kill_processes(self, marker='', spare=()):
        """SIGKILLs every process running in this folder (its current folder
        under it) whose command line holds `marker`, but those in `spare`:
        only this test's own. A started game's command line holds only its
        options, not its path, so the folder tells them apart."""
        for entry in pathlib.Path('/proc').iterdir():
            try:
                if not entry.name.isdigit() or int(entry.name) in spare or \
                        not os.readlink(entry / 'cwd').startswith(str(self.root)):
                    continue
                command_line = (entry / 'cmdline').read_bytes().replace(b'\0', b' ').decode(
                    errors='replace')
                if marker in command_line:
                    os.kill(int(entry.name), signal.SIGKILL)
            except (OSError, ValueError):
                continue

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class LauncherTest(unittest.TestCase):
    """Base for end-to-end tests: a fresh folder each test, language English."""

    settings = None
    target = 'generals.exe'
    game = 'game'  # the game folder's path below the test's own folder
    build = None   # the Windows build whose programs run; None: E2E_BUILD

    def setUp(self):
        set_language('English')
        self.folder = InstallFolder(settings=self.settings, target=self.target, game=self.game,
                                    build=self.build)
        self.addCleanup(self.folder.remove)

    def assertUnchanged(self, before, after):
        self.assertEqual(listing_diff(before, after), {'lost': [], 'new': [], 'changed': []})

    def assertRefused(self, run, before, code, text, caption):
        """A run that ended with `code` after one message, never started the
        target, and left the folder as `before`."""
        self.assertEqual(run.code, code)
        self.assertOneBox(run, text, caption)
        self.assertEqual(run.target_runs, [])
        self.assertUnchanged(before, self.folder.listing())

    def assertOneBox(self, run, text, caption, kind=0x30):
        self.assertEqual([(b.text, b.caption, b.type, b.owner) for b in run.boxes],
                         [(text, caption, kind, 0)])
