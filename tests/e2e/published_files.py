"""A modification published as the modder's scripts publish it, for the
repair tests, the kill trials and the benchmark: the signed list of a game
folder's files with a copy of each, and the version file naming the list,
served by the test server from the folder of the version file."""
import pathlib
import random
import subprocess

from harness import BUILD, HTTP_PORT, PLAYER_TEXTS, VERSION_PATH
from http_server import Answer

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVED = VERSION_PATH.rsplit('/', 1)[0] + '/'  # the server's folder of the version file
LIST_PATH = SERVED + 'files.txt'
LIST_URL = f'http://127.0.0.1:{HTTP_PORT}{LIST_PATH}'
OBJECTS = SERVED + 'files/'  # each file's copy, by its SHA-256

QUESTION = PLAYER_TEXTS['kRepairQuestionText']
QUESTION_CAPTION = PLAYER_TEXTS['kLauncherCaption']


def content(name, size, salt=''):
    """Bytes of their own for each name and salt, the same in every run: no
    two files, nor a file and its damaged copy, alike."""
    return random.Random(name + salt).randbytes(size)


def publish(game, out, version, key, files=True):
    """What the server serves for the game folder `game` installed at
    `version`, by path: the list of its files and their copies, and the
    version file naming it (with `files`), or the version file alone. Made
    by scripts/publish-files and scripts/publish-update with `key`."""
    patch = out.parent / f'{out.name}-patch.exe'
    patch.write_bytes((BUILD / 'stubs' / 'stub_patch.exe').read_bytes())
    commands = [['publish-update', '--version', version, '--patch', str(patch), '--url',
                 f'http://127.0.0.1:{HTTP_PORT}{SERVED}patch-{version}.exe', '--key', str(key),
                 '--out', str(out), '--first'] + (['--files', LIST_URL] if files else [])]
    if files:
        commands.insert(0, ['publish-files', '--dir', str(game), '--version', version, '--key',
                            str(key), '--out', str(out)])
    for command in commands:
        done = subprocess.run([str(ROOT / 'scripts' / command[0]), *command[1:]],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f'{command[0]} failed:\n{done.stdout}{done.stderr}')
    return {SERVED + str(path.relative_to(out)): path
            for path in sorted(out.rglob('*')) if path.is_file()}


def answers(published, copies=True):
    """The server's answers for what `published` holds; without `copies`,
    none for the files' copies (a start with nothing to repair never asks
    for them)."""
    return {path: Answer(file.read_bytes()) for path, file in published.items()
            if copies or not path.startswith(OBJECTS)}


def downloads(server):
    """The copies the server was asked for, with the bytes it sent."""
    return [(r.path, r.sent) for r in server.log if r.path.startswith(OBJECTS)]
