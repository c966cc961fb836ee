#!/usr/bin/env python3
"""Checks recordings of OpenAL Soft's wave backend: which stretches of time
are loud and which are silent.

  check_recording.py soundcheck PROGRAM   runs the engine's sound check program
                                          on generated music and effect files
  check_recording.py game DOTVANE         runs the game headless twice, music on
                                          and off, with a touch script that taps
                                          Play and merges two dots of a saved round
  check_recording.py analyse FILE WINDOW...
                                          checks a recording against windows
                                          "loud:A-B" or "quiet:A-B" (seconds)
"""
import math
import os
import plistlib
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

LOUD_RMS = 300.0   # 16-bit samples: a tone at a tenth of full scale is ~2300
QUIET_RMS = 30.0   # dither and rounding stay well below this


def header_problem(path):
    """None when the RIFF size and the data chunk's size match the file, as
    they do once the device that wrote it was closed; else what is wrong."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        return 'not a RIFF/WAVE file'
    riff = struct.unpack('<I', data[4:8])[0]
    if riff != len(data) - 8:
        return f'RIFF size {riff}, but {len(data) - 8} bytes follow it'
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if cid == b'data':
            left = len(data) - pos - 8
            return None if size == left and size > 0 else f'data size {size}, but {left} bytes of data'
        pos += 8 + size + (size & 1)
    return 'no data chunk'


def read_recording(path):
    """Samples (first channel, 16-bit ints) and the rate. A file whose device
    was not closed keeps zero sizes in its header, so they are not trusted
    here (header_problem checks them)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(f'{path}: not a RIFF/WAVE file')
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = pos + 8
        if cid == b'fmt ':
            fmt = list(struct.unpack('<HHIIHH', data[body:body + 16]))
            if fmt[0] == 0xFFFE and size >= 40:  # extensible: the real tag opens the sub-format
                fmt[0] = struct.unpack('<H', data[body + 24:body + 26])[0]
        elif cid == b'data':
            end = len(data) if size == 0 or body + size > len(data) else body + size
            samples = data[body:end]
            break
        pos = body + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f'{path}: no format or data chunk')
    tag, channels, rate, _, align, bits = fmt
    if bits not in (16, 32) or tag not in (1, 3):
        raise ValueError(f'{path}: unexpected sample format {tag}/{bits}')
    frames = len(samples) // align
    out = []
    for i in range(frames):
        off = i * align
        if bits == 16:
            out.append(struct.unpack_from('<h', samples, off)[0])
        elif tag == 3:
            out.append(int(struct.unpack_from('<f', samples, off)[0] * 32767))
        else:
            out.append(struct.unpack_from('<i', samples, off)[0] >> 16)
    return out, rate


def rms(samples, rate, a, b):
    lo, hi = int(a * rate), min(int(b * rate), len(samples))
    if hi <= lo:
        raise ValueError(f'window {a}-{b} s lies beyond the recording ({len(samples) / rate:.2f} s)')
    return math.sqrt(sum(s * s for s in samples[lo:hi]) / (hi - lo))


def analyse(path, windows):
    samples, rate = read_recording(path)
    return analyse_samples(samples, rate, windows)


def analyse_samples(samples, rate, windows):
    failures = []
    for window in windows:
        kind, span = window.split(':')
        a, b = (float(x) for x in span.split('-'))
        level = rms(samples, rate, a, b)
        ok = level >= LOUD_RMS if kind == 'loud' else level <= QUIET_RMS
        print(f'{kind:5} {a:6.2f}-{b:6.2f} s  rms {level:8.1f}  {"ok" if ok else "WRONG"}')
        if not ok:
            failures.append(window)
    return failures


def write_tone(path, seconds, hz, rate=44100):
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        n = int(seconds * rate)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * hz * i / rate)))
                               for i in range(n)))


def wave_environment(folder, recording):
    conf = os.path.join(folder, 'alsoft.conf')
    with open(conf, 'w') as f:
        f.write(f'[general]\ndrivers = wave\n[wave]\nfile = {recording}\n')
    env = dict(os.environ)
    env.update(ALSOFT_DRIVERS='wave', ALSOFT_CONF=conf)
    return env


def soundcheck(program):
    with tempfile.TemporaryDirectory() as folder:
        music, effect = os.path.join(folder, 'music.wav'), os.path.join(folder, 'effect.wav')
        recording = os.path.join(folder, 'recording.wav')
        write_tone(music, 0.5, 300)
        write_tone(effect, 0.5, 1200)
        run = subprocess.run([program, music, effect], env=wave_environment(folder, recording), timeout=60)
        if run.returncode != 0:
            print(f'{program} failed with {run.returncode}')
            return 1
        # The program's timeline, counted from the music's first sound: the
        # recording starts when the device opens, some time before that.
        samples, rate = read_recording(recording)
        starts = onsets(samples, rate)
        if not starts:
            print('no sound at all')
            return 1
        t0 = starts[0]
        print(f'music starts {t0:.2f} s into the recording')
        windows = [
            ('loud', 0.1, 0.8),     # music, past the end of its 0.5 s file: looping
            ('loud', 1.1, 1.4),     # the effect alone (music at volume 0)
            ('quiet', 1.65, 1.9),   # effect over, music still at 0
            ('loud', 2.2, 2.6),     # music back up where its loop is
            ('quiet', 3.0, 3.25),   # after stop
        ]
        failures = analyse_samples(samples, rate, [f'{k}:{t0 + a:.2f}-{t0 + b:.2f}' for k, a, b in windows])
        return 1 if failures else 0


# The game run: window pixels of a 540x960 headless window, and frames.
PLAY_BUTTON = (200, 590)
LOW_DOT, HIGH_DOT = (99, 620), (184, 620)       # cells (0, 0) holding 1 and (1, 0) holding 2
TAP_PLAY, DOT_DOWN, DOT_MOVE, DOT_UP, LAST_FRAME = 480, 660, 666, 708, 780
FRAME = 1 / 60


def onsets(samples, rate, block=0.01):
    """Start times of sounds: blocks that turn loud after a quiet block."""
    found, quiet = [], True
    for i in range(int(len(samples) / rate / block)):
        level = rms(samples, rate, i * block, (i + 1) * block)
        if quiet and level >= LOUD_RMS:
            found.append(i * block)
        if level <= QUIET_RMS:
            quiet = True
        elif level >= LOUD_RMS:
            quiet = False
    return found


def run_game(program, folder, music_on, terminate=False):
    """The game's recording; with `terminate` the run has no frame limit and
    ends by SIGTERM once it has recorded some sound."""
    home = os.path.join(folder, ('music-on' if music_on else 'music-off') + ('-term' if terminate else ''))
    config = os.path.join(home, 'config', 'dotvane')
    os.makedirs(config)
    board = [0] * 25
    board[0 * 5 + 0], board[1 * 5 + 0] = 1, 2  # x-major: (0, 0) = 1, (1, 0) = 2
    with open(os.path.join(config, 'preferences.plist'), 'wb') as f:
        plistlib.dump({'music_on': music_on, 'effect_on': True, 'watch_guide': True,
                       'round_map_string': '-'.join(map(str, board)), 'round_score': 3,
                       'round_lucky_count': 3, 'round_undo_count': 10}, f)
    touches = os.path.join(home, 'touches.txt')
    with open(touches, 'w') as f:
        f.write(f'{TAP_PLAY} down 1 {PLAY_BUTTON[0]} {PLAY_BUTTON[1]}\n'
                f'{TAP_PLAY + 4} up 1 {PLAY_BUTTON[0]} {PLAY_BUTTON[1]}\n'
                f'{DOT_DOWN} down 2 {LOW_DOT[0]} {LOW_DOT[1]}\n'
                f'{DOT_MOVE} move 2 {HIGH_DOT[0]} {HIGH_DOT[1]}\n'
                f'{DOT_UP} up 2 {HIGH_DOT[0]} {HIGH_DOT[1]}\n')
    recording = os.path.join(home, 'recording.wav')
    env = wave_environment(home, recording)
    env.update(DOTVANE_VIDEO='headless', DOTVANE_FRAMES=str(LAST_FRAME), DOTVANE_TOUCH_SCRIPT=touches,
               XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_DATA_HOME=os.path.join(home, 'data'),
               XDG_CACHE_HOME=os.path.join(home, 'cache'), HOME=home)
    env.pop('DOTVANE_SCREEN', None)
    if terminate:
        env.pop('DOTVANE_FRAMES')
        game = subprocess.Popen([program], env=env)
        # A slow build takes a while to open the device: wait for the sound.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and game.poll() is None:
            if os.path.exists(recording) and os.path.getsize(recording) > 44100 * 4:
                break
            time.sleep(0.1)
        game.send_signal(signal.SIGTERM)
        code = game.wait(timeout=120)
    else:
        code = subprocess.run([program], env=env, timeout=300).returncode
    if code != 0:
        raise RuntimeError(f'{program} failed with {code}')
    # The run closed its device on the way out: the header is finished.
    problem = header_problem(recording)
    print(f'recording header: {problem or "sizes match the data"}')
    if problem:
        raise RuntimeError(f'{recording}: {problem}')
    return read_recording(recording)


def game(program):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # Music on: the track starts soon after the sound set-up opens the
        # device (a busy machine takes longer to load it, but nothing waits
        # for the Play tap) and never falls silent.
        samples, rate = run_game(program, folder, True)
        length = len(samples) / rate
        starts = onsets(samples, rate)
        print(f'music on: {length:.2f} s, first sound at {starts[0] if starts else None}')
        latest_start = TAP_PLAY * FRAME / 2
        if not starts or starts[0] > latest_start:
            print(f'the music did not start within {latest_start:.1f} s')
            failures.append('music start')
        else:
            first = starts[0] + 0.2
            for a in [first + 0.5 * i for i in range(int((length - first - 0.5) / 0.5))]:
                failures += analyse_samples(samples, rate, [f'loud:{a:.2f}-{a + 0.5:.2f}'])

        # Music off: silence until the Play click; then the dot's effect and,
        # the merge's frames later, the merge effect.
        samples, rate = run_game(program, folder, False)
        starts = onsets(samples, rate)
        print(f'music off: {len(samples) / rate:.2f} s, sounds start at {[round(t, 2) for t in starts]}')
        if len(starts) < 3:
            return 1
        click, down, merge = starts[0], starts[-2], starts[-1]
        if click < 2.0:
            print('the music part is too short to tell: the first sound came at once')
            failures.append('short')
        failures += analyse_samples(samples, rate, [f'quiet:0.10-{click - 0.05:.2f}',
                                                    f'loud:{merge:.2f}-{merge + 0.2:.2f}'])
        # Frames are paced in real time, but a slow machine (a sanitizer build on
        # two cores) draws fewer than 60 a second: the merge may come later than
        # its frame count says, never earlier. How much later follows the pace
        # this run kept from the Play tap to the dot's touch.
        expected = (DOT_UP - DOT_DOWN) * FRAME
        pace = max(1.0, (down - click) / ((DOT_DOWN - TAP_PLAY) * FRAME))
        ok = expected - 0.15 <= merge - down <= expected * pace * 1.5 + 0.5
        print(f'merge effect {merge - down:.2f} s after the dot was touched, '
              f'{expected:.2f} s expected  {"ok" if ok else "WRONG"}')
        if not ok:
            failures.append('merge timing')

        # Ended by a termination signal: the same way out, the same header.
        samples, rate = run_game(program, folder, True, terminate=True)
        print(f'terminated: {len(samples) / rate:.2f} s')
    return 1 if failures else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == 'game':
        return game(argv[2])
    if len(argv) >= 3 and argv[1] == 'soundcheck':
        return soundcheck(argv[2])
    if len(argv) >= 4 and argv[1] == 'analyse':
        return 1 if analyse(argv[2], argv[3:]) else 0
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
