"""The splash picture: centred, its own art, five seconds, before the target
starts; at once, with the update check behind it."""
import os
import pathlib
import re
import shutil
import subprocess
import threading
import time
import unittest

from harness import BUILD, HTTP_PORT, SPLASH_SIZE, VERSION_PATH, WORK, LauncherTest, wine_env
from http_server import Answer, TestServer

RESOURCES = pathlib.Path(__file__).resolve().parents[2] / 'src' / 'ui' / 'resources'
SHOTS = pathlib.Path(os.environ.get('E2E_SHOTS', WORK / 'screenshots'))


def picture(program):
    """The splash picture the build under test carries: the 8-bit RLE8 one
    unless it was built with LAUNCHER_SPLASH=24bit. The screenshot must match
    it pixel for pixel, which shows that GDI draws an RLE8 picture right."""
    kind = '8bit'
    for line in (BUILD / 'CMakeCache.txt').read_text().splitlines():
        if line.startswith('LAUNCHER_SPLASH:'):
            kind = line.split('=', 1)[1]
    return f'{program}_splash8.bmp' if kind == '8bit' else f'{program}_splash.bmp'


class SplashWatcher(threading.Thread):
    """Notes when a visible 420 x 300 window appears and goes, where it is,
    and takes a screenshot of it."""

    def __init__(self, shot):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.shot = shot
        self.appeared = self.vanished = None
        self.position = None

    def visible(self, env):
        # The splash has no caption; so few windows have none that this is quick.
        return subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^$'], env=env,
                              capture_output=True, text=True).stdout.split()

    def find(self, env):
        for window in self.visible(env):
            shape = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], env=env,
                                   capture_output=True, text=True).stdout
            values = dict(line.split('=', 1) for line in shape.split())
            if values.get('WIDTH') == '420' and values.get('HEIGHT') == '300':
                return window, (int(values['X']), int(values['Y']))
        return None, None

    def screenshot(self, env):
        time.sleep(1)  # painted by now
        x, y = self.position
        subprocess.run(['import', '-window', 'root', '-crop', f'420x300+{x}+{y}', '+repage',
                        str(self.shot)], env=env, capture_output=True)

    def run(self):
        env = wine_env()
        window = None
        shooter = None
        while not self.stop.is_set():
            if window is None:
                window, self.position = self.find(env)
                if window is not None:
                    self.appeared = time.time()
                    shooter = threading.Thread(target=self.screenshot, args=(env,))
                    shooter.start()
            elif window not in self.visible(env):
                self.vanished = time.time()
                break
            # Looked for closely until it comes, so its coming is timed well.
            self.stop.wait(0.05 if window else 0.002)
        if shooter:
            shooter.join()


def differing_pixels(shot, bitmap):
    result = subprocess.run(['compare', '-metric', 'AE', str(shot), str(bitmap), 'null:'],
                            capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


class Splash(LauncherTest):

    def check_splash(self, program):
        SHOTS.mkdir(parents=True, exist_ok=True)
        watcher = SplashWatcher(SHOTS / f'{program}-splash.png')
        run = self.folder.run(program=f'{program}.exe', watchers=[watcher])
        self.assertEqual(run.code, 0)
        self.assertIsNotNone(watcher.appeared, 'no splash window')
        self.assertEqual(watcher.position, (302, 234))
        self.assertEqual(differing_pixels(watcher.shot, RESOURCES / picture(program)), 0)
        # Its seconds count from its showing, right after the dialog call
        # returned it. Wine destroys windows of its own too: the splash is
        # the one that call returned.
        [(opened, window)] = re.findall(
            r'^(\d+\.\d+):.*Ret  user32\.CreateDialogParamA\(.*\) retval=([0-9a-f]+)', run.trace,
            re.M)
        opened = float(opened)
        [closed] = [float(line.split(':', 1)[0]) for line in run.calls('user32.DestroyWindow')
                    if f'DestroyWindow({window})' in line]
        self.assertAlmostEqual(closed - opened, 5.0, delta=0.3)
        # Without a window manager (Xvfb here) Wine waits up to two seconds
        # for a closed window to be withdrawn.
        shown = watcher.vanished - watcher.appeared
        self.assertGreater(shown, 4.5)
        self.assertLess(shown, 7.5)
        [target] = run.target_runs
        started = target['start_ms'] / 1000
        self.assertGreaterEqual(started, watcher.vanished - 0.3, 'the target starts after the splash')

    def test_game_splash(self):
        self.check_splash('gamelauncher')


class Timeline(threading.Thread):
    """Samples, about every 50 ms, whether the splash and a box captioned
    `caption` are on screen, and whether the box lies in front of the
    splash where they overlap."""

    def __init__(self, caption):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.caption = caption
        self.samples = []  # (time, splash visible, box visible)

    def run(self):
        env = wine_env()
        while not self.stop.is_set():
            visible = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '.*'],
                                     env=env, capture_output=True, text=True).stdout.split()
            splash = box = False
            for window in visible:
                shape = subprocess.run(['xdotool', 'getwindowname', window], env=env,
                                       capture_output=True, text=True).stdout.strip()
                if shape == self.caption:
                    box = True
                elif shape == '':
                    size = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window],
                                          env=env, capture_output=True, text=True).stdout
                    values = dict(line.split('=', 1) for line in size.split())
                    splash = splash or (values.get('WIDTH'), values.get('HEIGHT')) == SPLASH_SIZE
            self.samples.append((time.time(), splash, box))
            self.stop.wait(0.02)

    def splash_seconds(self):
        """How long the splash was on screen, summed over its showings."""
        total = 0.0
        for (t0, splash, _), (t1, _, _) in zip(self.samples, self.samples[1:]):
            if splash:
                total += t1 - t0
        return total


class SplashWithTheCheckBehindIt(LauncherTest):
    """The splash comes at once, whatever the update server does, and an
    offer is never hidden behind it."""
    settings = {'Version': '1.0.5'}

    def bare_window_comes_after(self):
        """Seconds from the start of a bare windowed program (a 420 x 300
        popup, as the splash) until its window is on screen."""
        shutil.copy(BUILD / 'stubs' / 'bare_window.exe', self.folder.path)
        watcher = SplashWatcher(SHOTS / 'bare-window.png')
        run = self.folder.run(program='bare_window.exe', watchers=[watcher], trace=False)
        self.assertIsNotNone(watcher.appeared, 'no bare window')
        return watcher.appeared - (run.finished_at - run.seconds)

    def test_the_splash_is_up_at_once_while_the_server_is_silent(self):
        watcher = SplashWatcher(SHOTS / 'silent-server-splash.png')
        SHOTS.mkdir(parents=True, exist_ok=True)
        with TestServer(HTTP_PORT) as server:
            server.answers[VERSION_PATH] = Answer(mode='silent')
            run = self.folder.run(watchers=[watcher], trace=False)
        started = run.finished_at - run.seconds
        self.assertEqual(run.code, 0)
        self.assertEqual(run.boxes, [])
        self.assertEqual(server.paths(), [VERSION_PATH])
        self.assertIsNotNone(watcher.appeared, 'no splash window')
        # On a machine busy with other work even a bare window takes longer
        # than half a second to come: then the splash may take as long as
        # one does, and a little more.
        bare = self.bare_window_comes_after()
        coming = watcher.appeared - started
        self.assertLess(coming, max(0.5, bare + 0.25),
                        f'the splash came {coming:.2f} s after the start, a bare window '
                        f'{bare:.2f} s')
        # The run waits for the check's ten seconds, not for ten seconds and
        # then the splash's five (15.5 s). Without a window manager Wine
        # holds the closing splash up to two seconds more.
        [target] = run.target_runs
        to_game = target['start_ms'] / 1000 - started
        self.assertGreater(to_game, 9.5)
        self.assertLess(to_game, 13.5)
        self.assertGreaterEqual(target['start_ms'] / 1000, watcher.vanished - 0.3)

    def test_an_offer_is_shown_in_front_of_the_splash_and_a_decline_brings_it_back(self):
        timeline = Timeline('New Update Available')
        with TestServer(HTTP_PORT) as server:
            server.answers[VERSION_PATH] = Answer('1.0.6\nYES\nhttp://127.0.0.1:1/patch.exe\n',
                                                  delay=2.0)
            run = self.folder.run(keys={'New Update Available': 'Escape'}, watchers=[timeline],
                                  trace=False)
        self.assertEqual(run.code, 0)
        self.assertEqual([caption for caption, _key, _at in run.answered],
                         ['New Update Available'])
        samples = timeline.samples
        with_box = [s for s in samples if s[2]]
        self.assertTrue(with_box, 'the offer was seen')
        self.assertFalse([s for s in with_box if s[1]], 'the splash was on screen with the offer')
        first_box = with_box[0][0]
        self.assertTrue([s for s in samples if s[1] and s[0] < first_box], 'the splash came first')
        self.assertTrue([s for s in samples if s[1] and s[0] > with_box[-1][0]],
                        'the splash came back after the offer was declined')
        # Its five seconds count only while it is on screen.
        self.assertGreater(timeline.splash_seconds(), 4.3)
        self.assertLess(timeline.splash_seconds(), 7.5)
        [target] = run.target_runs
        last_splash = max(s[0] for s in samples if s[1])
        self.assertGreaterEqual(target['start_ms'] / 1000, last_splash - 0.3)


class EditorSplash(Splash):
    target = 'worldbuilder.exe'

    def test_game_splash(self):
        self.check_splash('editorlauncher')


if __name__ == '__main__':
    unittest.main(verbosity=2)
