#!/usr/bin/env python3
"""Sets up and tears down what every end-to-end test shares: one Wine prefix,
one Xvfb display and a persistent wineserver, described in state.json.

    wine_session.py setup WORK_DIR ARCH [BUILD_DIR]    (ARCH: win32 or win64)
    wine_session.py teardown WORK_DIR
"""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

# Relay traces of these calls are how the tests see the launcher's arguments.
RELAY_INCLUDE = ';'.join([
    'user32.MessageBoxA', 'user32.MessageBoxW', 'kernel32.CreateProcessA',
    'kernel32.ExitProcess', 'user32.SetWindowPos', 'shell32.ShellExecuteA', 'wininet.InternetOpenUrlA',
    'wininet.InternetOpenA', 'user32.SetTimer', 'user32.EndDialog', 'user32.DialogBoxParamA',
    'user32.CreateDialogParamA', 'user32.DestroyWindow', 'user32.PostMessageA',
])


def wine_binary(arch):
    """Wine from PATH; Debian keeps its 64-bit loader off PATH, so that one
    is looked for where the package puts it too."""
    if arch == 'win32':
        return shutil.which('wine') or 'wine'
    return shutil.which('wine64') or '/usr/lib/wine/wine64'


def wine_env(state):
    env = dict(os.environ)
    env.update(WINEPREFIX=state['prefix'], DISPLAY=state['display'], WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=')
    return env


def free_display():
    for number in range(90, 140):
        if not os.path.exists(f'/tmp/.X{number}-lock') and \
                not os.path.exists(f'/tmp/.X11-unix/X{number}'):
            return number
    raise SystemExit('no free X display number')


def run_quiet(args, env, timeout=120):
    # Wine's helpers keep inherited pipes open: never let them hold a pipe.
    subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=timeout, check=False)


def start_xvfb():
    number = free_display()
    xvfb = subprocess.Popen(['Xvfb', f':{number}', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    for _ in range(100):
        if os.path.exists(f'/tmp/.X11-unix/X{number}'):
            break
        time.sleep(0.05)
    return f':{number}', xvfb.pid


def setup(work, arch, build=None):
    work.mkdir(parents=True, exist_ok=True)
    if os.environ.get('E2E_USE_DISPLAY') and os.environ.get('DISPLAY'):
        display, xvfb_pid = os.environ['DISPLAY'], None  # the user's own screen
    else:
        display, xvfb_pid = start_xvfb()
    state = {'prefix': str(work / f'prefix-{arch}'), 'display': display,
             'xvfb_pid': xvfb_pid, 'arch': arch, 'wine': wine_binary(arch), 'wm_pid': None}
    manager = os.environ.get('E2E_WINDOW_MANAGER')
    if manager and xvfb_pid:
        # Timings need one: without a window manager Wine waits up to two
        # seconds for every closing window.
        state['wm_pid'] = subprocess.Popen([manager], env=dict(os.environ, DISPLAY=display),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           start_new_session=True).pid
    env = wine_env(state)
    fresh = not os.path.isdir(state['prefix'])
    started = time.time()
    run_quiet([state['wine'], 'wineboot', '-i'], env, timeout=300)
    run_quiet(['wineserver', '-p'], env)
    run_quiet([state['wine'], 'reg', 'add', r'HKCU\Software\Wine\Debug', '/v', 'RelayInclude',
               '/d', RELAY_INCLUDE, '/f'], env)
    if build:
        # Wine closes a desktop a moment after the last program on it ends,
        # and a program started just then can open no window: one program
        # stays on it for the whole session.
        subprocess.Popen([state['wine'], str(pathlib.Path(build) / 'stubs' / 'keep_desktop.exe')],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL, start_new_session=True)
    (work / 'state.json').write_text(json.dumps(state, indent=2))
    print(f'wine session: {arch} prefix {"created" if fresh else "reused"} in '
          f'{time.time() - started:.1f} s, display {state["display"]}')


def teardown(work):
    path = work / 'state.json'
    if not path.exists():
        return
    state = json.loads(path.read_text())
    run_quiet(['wineserver', '-k'], wine_env(state), timeout=30)
    for pid in (state.get('wm_pid'), state['xvfb_pid']):
        if pid:
            try:
                os.killpg(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    path.unlink()
    print('wine session: stopped')


if __name__ == '__main__':
    if sys.argv[1] == 'setup':
        setup(pathlib.Path(sys.argv[2]), sys.argv[3],
              sys.argv[4] if len(sys.argv) > 4 else os.environ.get('E2E_BUILD'))
    else:
        teardown(pathlib.Path(sys.argv[2]))
