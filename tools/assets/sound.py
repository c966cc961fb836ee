"""Synthesises the game's effects and its looping music; writes WAV and MP3."""
import array
import ctypes
import math
import random
import wave

RATE = 44100
TAU = 2 * math.pi


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


def tone(freq, dur, partials=((1, 1.0),), attack=0.005, decay=None, release=0.05, amp=1.0):
    """A sum of sine partials under an attack / exponential decay / release envelope."""
    n = int(dur * RATE)
    a_n = max(1, int(attack * RATE))
    r_n = max(1, int(release * RATE))
    out = [0.0] * n
    for mult, gain in partials:
        w = TAU * freq * mult / RATE
        k = (-1.0 / (decay * RATE * (1 + 0.6 * (mult - 1)))) if decay else 0.0
        for i in range(n):
            out[i] += gain * math.sin(w * i) * math.exp(k * i)
    for i in range(n):
        env = amp
        if i < a_n:
            env *= i / a_n
        if i > n - r_n:
            env *= (n - i) / r_n
        out[i] *= env
    return out


def mix(buf, note, start, wrap=False):
    n = len(buf)
    for i, v in enumerate(note):
        j = start + i
        if j >= n:
            if not wrap:
                break
            j %= n
        buf[j] += v


def to_pcm(buf, peak=0.85):
    top = max(1e-9, max(abs(v) for v in buf))
    g = peak * 32767 / top
    return array.array("h", [int(round(v * g)) for v in buf])


def write_wav(path, pcm):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


class _Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


_SF_WRITE = 0x20
_SF_FORMAT_MP3 = 0x230000 | 0x0082       # MPEG container, layer III
_SFC_SET_COMPRESSION_LEVEL = 0x1301


def write_mp3(path, pcm, quality=0.35):
    """Encodes through libsndfile's MP3 writer (Debian's libsndfile1 with LAME)."""
    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_Info)]
    lib.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    lib.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_write_short.restype = ctypes.c_int64
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.restype = ctypes.c_char_p
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    info = _Info(0, RATE, 1, _SF_FORMAT_MP3, 0, 0)
    h = lib.sf_open(path.encode(), _SF_WRITE, ctypes.byref(info))
    if not h:
        raise RuntimeError("cannot write %s: %s" % (path, lib.sf_strerror(None).decode()))
    level = ctypes.c_double(quality)
    lib.sf_command(h, _SFC_SET_COMPRESSION_LEVEL, ctypes.byref(level), ctypes.sizeof(level))
    written = lib.sf_write_short(h, pcm.buffer_info()[0], len(pcm))
    lib.sf_close(h)
    if written != len(pcm):
        raise RuntimeError("short write to %s" % path)


# ---- effects ----

def click():
    out = tone(1400, 0.05, ((1, 1.0), (2.1, 0.3)), attack=0.001, decay=0.008, release=0.005)
    rnd = random.Random(1)
    for i in range(int(0.004 * RATE)):
        out[i] += 0.4 * (rnd.random() * 2 - 1) * (1 - i / (0.004 * RATE))
    return out


def activate():
    return tone(midi_hz(84), 0.16, ((1, 1.0), (2, 0.25), (3.01, 0.1)), attack=0.003, decay=0.05)


def apply_steps():
    out = [0.0] * int(0.42 * RATE)
    for k, m in enumerate((72, 76, 79, 84)):
        mix(out, tone(midi_hz(m), 0.2, ((1, 1.0), (2, 0.2)), attack=0.003, decay=0.06), int(k * 0.07 * RATE))
    return out


def game_over():
    out = [0.0] * int(1.9 * RATE)
    for k, m in enumerate((79, 76, 72, 67)):
        mix(out, tone(midi_hz(m), 0.9, ((1, 1.0), (2, 0.3), (2.76, 0.12)), attack=0.004, decay=0.3),
            int(k * 0.28 * RATE))
    return out


# ---- music ----

BPM = 90
BEAT = 60 * RATE // BPM          # 29400 samples: the loop length is a whole number of beats
BARS = 16
CHORDS = [  # (bass root, chord tones) as MIDI numbers: Cmaj7, Am7, Fmaj7, G6
    (36, (60, 64, 67, 71)), (33, (57, 60, 64, 67)), (29, (53, 57, 60, 64)), (31, (55, 59, 62, 64)),
]
SCALE = [72, 74, 76, 79, 81, 84]  # pentatonic, for the melody


def music():
    """16 bars at 90 BPM (about 42.7 s). Every voice is written round a circular buffer,
    so the tails of the last bar ring on into the first and the loop has no seam."""
    total = BARS * 4 * BEAT
    buf = [0.0] * total
    rnd = random.Random(2024)
    cache = {}

    def note(key, make):
        if key not in cache:
            cache[key] = make()
        return cache[key]

    bar = 4 * BEAT
    for b in range(BARS):
        root, tones = CHORDS[b % 4]
        start = b * bar
        for m in tones:
            pad = note(("pad", m), lambda m=m: tone(midi_hz(m), 4 * 60.0 / BPM + 0.8,
                                                    ((1, 1.0), (2, 0.12), (0.5, 0.1)),
                                                    attack=0.35, decay=2.2, release=0.6, amp=0.085))
            mix(buf, pad, start, wrap=True)
        bass = note(("bass", root), lambda r=root: tone(midi_hz(r + 12), 1.3, ((1, 1.0), (2, 0.35)),
                                                       attack=0.01, decay=0.5, release=0.2, amp=0.3))
        mix(buf, bass, start, wrap=True)
        mix(buf, bass, start + 2 * BEAT, wrap=True)
        # Melody: eighth notes, sparser in the first and last four bars.
        density = 0.35 if b < 4 or b >= 12 else 0.6
        for e in range(8):
            if rnd.random() > density:
                continue
            m = rnd.choice(SCALE if e % 2 else tones[1:] + (tones[0] + 12,))
            m = m + 12 if m < 70 else m
            bell = note(("bell", m), lambda m=m: tone(midi_hz(m), 1.2, ((1, 1.0), (2, 0.18), (3.98, 0.05)),
                                                     attack=0.004, decay=0.35, release=0.2, amp=0.16))
            mix(buf, bell, start + e * BEAT // 2, wrap=True)
        # Soft shaker on the off-beats.
        for e in range(1, 8, 2):
            hat = note(("hat", e), lambda: _shaker(rnd_seed=7))
            mix(buf, hat, start + e * BEAT // 2, wrap=True)
    return buf


def _shaker(rnd_seed):
    rnd = random.Random(rnd_seed)
    n = int(0.06 * RATE)
    out, prev = [], 0.0
    for i in range(n):
        v = rnd.random() * 2 - 1
        out.append((v - prev) * 0.035 * math.exp(-i / (0.015 * RATE)))
        prev = v
    return out
