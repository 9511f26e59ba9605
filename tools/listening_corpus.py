#!/usr/bin/env python3
"""A corpus for the listening phase that anyone can rebuild, and its evaluation.

    tools/listening_corpus.py build DIR      renders the corpus into DIR/corpus
    tools/listening_corpus.py fit DIR        fits the vector's scale on its FluidR3 tree
    tools/listening_corpus.py evaluate DIR   scans it with tembrio-cli and prints the figures

`build` renders the 128 General MIDI programs and the drum kit through three Debian soundfonts
with fluidsynth (Debian packages fluidsynth, fluid-soundfont-gm, timgm6mb-soundfont,
musescore-general-soundfont-small, vorbis-tools), 5 s each, the same phrase (four notes, then a
held chord, in the program's own register), into library-shaped trees:

    DIR/corpus/GM FluidR3/Instruments/000 Acoustic Grand Piano.nki        (empty)
    DIR/corpus/GM FluidR3/Instruments/.previews/000 Acoustic Grand Piano.nki.ogg

and four altered copies of the FluidR3 tree (at -20 dB, after 0.5 s of silence, at 48 kHz, at
the lowest Vorbis quality) to check that a copy finds its own original first.

`fit` analyses the FluidR3 tree's previews with tembrio-listening-features (`--features PATH`,
build/bin/tembrio-listening-features by default) and writes listening/sound_feature_scale.inc:
for each vector entry, its minimum, octiles and maximum over the 129 programs, which the
analysis scales the entry by (sound_features.h). Rebuild after it. Only FluidR3 is looked at,
so the figures of the other two soundfonts are measured on sounds the scale was not fitted on.

`evaluate` runs `tembrio-cli add-path`, `scan`, `similar --json` and `info --json` with a data
folder of its own per experiment (APPDATA=DIR/data-NAME) and prints the figures as Markdown;
`--cli PATH` names the tembrio-cli to run (build/bin/tembrio-cli by default). It fits the
percussive and register thresholds on FluidR3 and measures them on the other two soundfonts.
Only the Python standard library is used.
"""
import argparse
import array
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

SOUNDFONTS = {
    "GM FluidR3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "GM TimGM6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "GM MuseScore Lite": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
}
VARIANTS = ["quiet", "late", "48k", "low quality"]
SECONDS = 5.0

GM_NAMES = """Acoustic Grand Piano|Bright Acoustic Piano|Electric Grand Piano|Honky-tonk Piano|
Electric Piano 1|Electric Piano 2|Harpsichord|Clavinet|Celesta|Glockenspiel|Music Box|Vibraphone|
Marimba|Xylophone|Tubular Bells|Dulcimer|Drawbar Organ|Percussive Organ|Rock Organ|Church Organ|
Reed Organ|Accordion|Harmonica|Tango Accordion|Nylon Guitar|Steel Guitar|Jazz Guitar|
Clean Guitar|Muted Guitar|Overdriven Guitar|Distortion Guitar|Guitar Harmonics|Acoustic Bass|
Finger Bass|Pick Bass|Fretless Bass|Slap Bass 1|Slap Bass 2|Synth Bass 1|Synth Bass 2|Violin|
Viola|Cello|Contrabass|Tremolo Strings|Pizzicato Strings|Orchestral Harp|Timpani|
String Ensemble 1|String Ensemble 2|Synth Strings 1|Synth Strings 2|Choir Aahs|Voice Oohs|
Synth Voice|Orchestra Hit|Trumpet|Trombone|Tuba|Muted Trumpet|French Horn|Brass Section|
Synth Brass 1|Synth Brass 2|Soprano Sax|Alto Sax|Tenor Sax|Baritone Sax|Oboe|English Horn|
Bassoon|Clarinet|Piccolo|Flute|Recorder|Pan Flute|Blown Bottle|Shakuhachi|Whistle|Ocarina|
Square Lead|Saw Lead|Calliope Lead|Chiff Lead|Charang Lead|Voice Lead|Fifths Lead|Bass Lead|
New Age Pad|Warm Pad|Polysynth Pad|Choir Pad|Bowed Pad|Metallic Pad|Halo Pad|Sweep Pad|
Rain FX|Soundtrack FX|Crystal FX|Atmosphere FX|Brightness FX|Goblins FX|Echoes FX|Sci-fi FX|
Sitar|Banjo|Shamisen|Koto|Kalimba|Bagpipe|Fiddle|Shanai|Tinkle Bell|Agogo|Steel Drums|
Woodblock|Taiko Drum|Melodic Tom|Synth Drum|Reverse Cymbal|Guitar Fret Noise|Breath Noise|
Seashore|Bird Tweet|Telephone Ring|Helicopter|Applause|Gunshot""".replace("\n", "").split("|")
assert len(GM_NAMES) == 128
DRUMS = 128  # the drum kit, program number 128 here

# Register of the phrase (and the truth the register threshold is measured against): low
# programs play from C2, high ones from C5, the rest from C4 (not counted for register).
LOW = set(range(32, 40)) | {42, 43, 47, 57, 58, 67, 70, 87}
HIGH = set(range(8, 14)) | {40, 56, 64, 68, 72, 73, 74, 75, 78, 79, 80, 98, 108, 112}
# Percussive (decaying) and sustained programs; the rest (effects, ambiguous) are not counted.
PERCUSSIVE = (set(range(0, 16)) | set(range(24, 29)) | set(range(32, 38)) |
              {45, 46, 47, 55, 104, 105, 106, 107, 108} | set(range(112, 119)) | {DRUMS})
SUSTAINED = (set(range(16, 24)) | {40, 41, 42, 43, 44, 48, 49, 50, 51, 52, 53, 54} |
             set(range(56, 80)) | set(range(80, 96)) | {109, 110, 111})


def family(program):
    return 16 if program == DRUMS else program // 8


def file_name(program):
    name = "Drum Kit" if program == DRUMS else GM_NAMES[program]
    return "%03d %s" % (program, name)


# --- MIDI ----------------------------------------------------------------------------------
def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def phrase_midi(program):
    """Four notes (0.5 s each), then a held chord (2.5 s); 120 bpm, 480 ticks a beat."""
    drums = program == DRUMS
    channel = 9 if drums else 0
    root = 36 if program in LOW else 72 if program in HIGH else 60
    events = []  # (tick, bytes)
    if not drums:
        events.append((0, bytes([0xC0 | channel, program])))
    notes = [36, 38, 42, 46] if drums else [root, root + 4, root + 7, root + 12]
    chord = [36, 42, 49] if drums else [root, root + 4, root + 7]
    for i, note in enumerate(notes):
        events.append((i * 480, bytes([0x90 | channel, note, 100])))
        events.append((i * 480 + 460, bytes([0x80 | channel, note, 0])))
    for note in chord:
        events.append((4 * 480, bytes([0x90 | channel, note, 100])))
        events.append((4 * 480 + 2400, bytes([0x80 | channel, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    track = bytearray(var_len(0) + b"\xff\x51\x03\x07\xa1\x20")  # 500000 us a beat
    last = 0
    for tick, data in events:
        track += var_len(tick - last) + data
        last = tick
    track += var_len(480) + b"\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" +
            struct.pack(">I", len(track)) + bytes(track))


# --- rendering -------------------------------------------------------------------------------
def render(soundfont, program, rate, wav_path, work):
    midi = Path(work) / ("p%03d.mid" % program)
    midi.write_bytes(phrase_midi(program))
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(rate), "-F", str(wav_path),
                    soundfont, str(midi)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def rewrite_wav(path, gain=1.0, silence=0.0):
    """Cuts or pads to SECONDS (after `silence` s of leading silence), scaled by `gain`."""
    with wave.open(str(path), "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = w.readframes(w.getnframes())
    assert width == 2
    samples = array.array("h", frames)
    if sys.byteorder == "big":
        samples.byteswap()
    if gain != 1.0:
        samples = array.array("h", (max(-32768, min(32767, int(round(s * gain)))) for s in samples))
    lead = array.array("h", [0]) * (int(silence * rate) * channels)
    samples = lead + samples
    total = int((SECONDS + silence) * rate) * channels
    samples = samples[:total] + array.array("h", [0]) * max(0, total - len(samples))
    if sys.byteorder == "big":
        samples.byteswap()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


def encode(wav_path, ogg_path, quality):
    subprocess.run(["oggenc", "-Q", "-q", str(quality), "-o", str(ogg_path), str(wav_path)],
                   check=True)


def build(root):
    corpus = Path(root) / "corpus"
    with tempfile.TemporaryDirectory() as work:
        jobs = [(lib, sf, None) for lib, sf in SOUNDFONTS.items()]
        jobs += [("GM FluidR3 " + v, SOUNDFONTS["GM FluidR3"], v) for v in VARIANTS]
        for library, soundfont, variant in jobs:
            folder = corpus / library / "Instruments"
            previews = folder / ".previews"
            previews.mkdir(parents=True, exist_ok=True)
            for program in list(range(128)) + [DRUMS]:
                name = file_name(program)
                (folder / (name + ".nki")).write_bytes(b"")
                wav_path = Path(work) / "render.wav"
                render(soundfont, program, 48000 if variant == "48k" else 44100, wav_path, work)
                rewrite_wav(wav_path, gain=0.1 if variant == "quiet" else 1.0,
                            silence=0.5 if variant == "late" else 0.0)
                encode(wav_path, previews / (name + ".nki.ogg"),
                       -1 if variant == "low quality" else 4)
            print("rendered", library, file=sys.stderr)


# --- evaluation ------------------------------------------------------------------------------
class Cli:
    def __init__(self, program, data):
        self.program = program
        self.env = dict(os.environ, APPDATA=str(data), TEMBRIO_DATA_DIR=str(data))
        shutil.rmtree(data, ignore_errors=True)
        Path(data).mkdir(parents=True)

    def run(self, *args, check=True):
        done = subprocess.run([self.program, *args], env=self.env, capture_output=True)
        if check and done.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
        return done.stdout.decode()

    def scan(self, folders):
        for folder in folders:
            self.run("add-path", str(folder))
        return self.run("scan")

    def similar(self, path, limit):
        return json.loads(self.run("similar", "--json", "--limit", str(limit), str(path)))["similar"]

    def info(self, path):
        return json.loads(self.run("info", "--json", str(path), check=False))["sound"]


def program_of(path):
    return int(Path(path).name[:3])


def library_path(corpus, library, program):
    return corpus / library / "Instruments" / (file_name(program) + ".nki")


def spearman(xs, ys):
    def ranks(v):
        order = sorted(range(len(v)), key=lambda i: v[i])
        r = [0.0] * len(v)
        for rank, i in enumerate(order):
            r[i] = rank
        return r
    rx, ry = ranks(xs), ranks(ys)
    n = len(xs)
    mx, my = sum(rx) / n, sum(ry) / n
    cov = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sx = math.sqrt(sum((a - mx) ** 2 for a in rx))
    sy = math.sqrt(sum((b - my) ** 2 for b in ry))
    return cov / (sx * sy)


def best_threshold(values, labels):
    """The threshold t (value <= t is the True class) with the highest accuracy."""
    candidates = sorted(set(values))
    best = (0, 0.0)
    for a, b in zip(candidates, candidates[1:] + [candidates[-1] + 1]):
        t = (a + b) / 2
        hits = sum((v <= t) == l for v, l in zip(values, labels))
        if hits > best[0]:
            best = (hits, t)
    return best[1], best[0] / len(values)


def accuracy(values, labels, threshold):
    return sum((v <= threshold) == l for v, l in zip(values, labels)) / len(values)


def evaluate(root, cli_program):
    root = Path(root).resolve()
    corpus = root / "corpus"
    programs = list(range(128)) + [DRUMS]
    lines = []
    out = lines.append

    # Within each soundfont: the same GM family at rank 1 and in the top 5.
    descriptors = {}
    out("| soundfont | same family at rank 1 | in the top 5 |")
    out("|---|---|---|")
    for library in SOUNDFONTS:
        cli = Cli(cli_program, root / ("data-" + library.replace(" ", "-")))
        cli.scan([corpus / library])
        first = top5 = 0
        for p in programs:
            near = cli.similar(library_path(corpus, library, p), 5)
            families = [family(program_of(n["path"])) for n in near]
            first += families[:1] == [family(p)]
            top5 += family(p) in families
        out("| %s | %.2f | %.2f |" % (library, first / len(programs), top5 / len(programs)))
        descriptors[library] = {p: cli.info(library_path(corpus, library, p)) for p in programs}
    out("")

    # The same program from the other soundfont (TimGM6mb <-> FluidR3), both ways.
    cli = Cli(cli_program, root / "data-cross")
    cli.scan([corpus / "GM FluidR3", corpus / "GM TimGM6mb"])
    rank1 = top5 = count = 0
    for source, target in (("GM TimGM6mb", "GM FluidR3"), ("GM FluidR3", "GM TimGM6mb")):
        for p in programs:
            # Each soundfont's tree is a scan folder of its own, so the stored library is
            # "Instruments" for both: the soundfont is told by the path.
            near = [n for n in cli.similar(library_path(corpus, source, p), 400)
                    if Path(n["path"]).parent.parent.name == target]
            found = [program_of(n["path"]) for n in near]
            rank = found.index(p) if p in found else len(found)
            rank1 += rank == 0
            top5 += rank < 5
            count += 1
    out("TimGM6mb <-> FluidR3, the same program among the other soundfont's: rank 1 %.2f, "
        "top 5 %.2f (%d queries, both ways)." % (rank1 / count, top5 / count, count))
    out("")

    # Thresholds fitted on FluidR3, measured on the others.
    fit = descriptors["GM FluidR3"]
    perc = [p for p in programs if p in PERCUSSIVE or p in SUSTAINED]
    decay_t, decay_acc = best_threshold([fit[p]["decay_db_per_s"] for p in perc],
                                        [p in PERCUSSIVE for p in perc])
    reg = [p for p in programs if p in LOW or p in HIGH]
    log_peak_t, reg_acc = best_threshold([math.log2(max(fit[p]["low_peak_hz"], 1)) for p in reg],
                                         [p in LOW for p in reg])
    out("Thresholds fitted on FluidR3: percussive at or below %.1f dB/s (accuracy there %.2f), "
        "low register below %.0f Hz (accuracy there %.2f)." %
        (decay_t, decay_acc, 2 ** log_peak_t, reg_acc))
    out("")
    out("| soundfont | percussive/sustained (fitted) | register (fitted) | "
        "percussive/sustained (built-in) | register (built-in) |")
    out("|---|---|---|---|---|")
    for library in SOUNDFONTS:
        d = descriptors[library]
        out("| %s | %.2f | %.2f | %.2f | %.2f |" % (
            library,
            accuracy([d[p]["decay_db_per_s"] for p in perc], [p in PERCUSSIVE for p in perc],
                     decay_t),
            accuracy([math.log2(max(d[p]["low_peak_hz"], 1)) for p in reg],
                     [p in LOW for p in reg], log_peak_t),
            sum(d[p]["percussive"] == (p in PERCUSSIVE) for p in perc) / len(perc),
            sum(d[p]["low"] == (p in LOW) for p in reg) / len(reg)))
    out("")
    libs = list(SOUNDFONTS)
    out("Brightness (mean spectral centroid) ordered alike across soundfonts, Spearman: " +
        ", ".join("%s / %s %.2f" % (a, b, spearman(
            [descriptors[a][p]["centroid_hz"] for p in programs],
            [descriptors[b][p]["centroid_hz"] for p in programs]))
            for i, a in enumerate(libs) for b in libs[i + 1:]) + ".")
    out("")

    # An altered copy finds its own original first.
    out("| copy | own original first |")
    out("|---|---|")
    for variant in VARIANTS:
        library = "GM FluidR3 " + variant
        cli = Cli(cli_program, root / ("data-" + library.replace(" ", "-")))
        cli.scan([corpus / "GM FluidR3", corpus / library])
        own = 0
        for p in programs:
            near = cli.similar(library_path(corpus, library, p), 1)
            own += bool(near) and near[0]["path"] == str(library_path(corpus, "GM FluidR3", p))
        out("| %s | %.2f |" % (variant, own / len(programs)))
    print("\n".join(lines))


# --- the vector's scale ------------------------------------------------------------------------
KNOTS = 9  # SCALE_KNOTS in listening/sound_features.h


def quantile(values, q):
    """The q-quantile of sorted `values`, linear between the order statistics."""
    h = (len(values) - 1) * q
    low = int(math.floor(h))
    high = min(low + 1, len(values) - 1)
    return values[low] + (h - low) * (values[high] - values[low])


def c_float(value):
    text = "%.7g" % value
    return text + ("f" if "." in text or "e" in text else ".0f")


def fit(root, features_program, out_path):
    folder = Path(root).resolve() / "corpus" / "GM FluidR3"
    done = subprocess.run([features_program, str(folder)], check=True, capture_output=True)
    rows = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
    failed = [r["path"] for r in rows if "raw" not in r]
    if failed or len(rows) != 129:
        raise RuntimeError("expected 129 analysed previews, got %d (failed: %s)" %
                           (len(rows) - len(failed), ", ".join(failed)))
    count = len(rows[0]["raw"])
    lines = ["// Generated by tools/listening_corpus.py fit from the General MIDI programs",
             "// rendered through FluidR3 (%d previews): each vector entry's minimum, octiles and"
             " maximum." % len(rows),
             "// Do not edit by hand.",
             "static_assert(FEATURE_COUNT == %d && SCALE_KNOTS == %d);" % (count, KNOTS),
             "constexpr float FEATURE_KNOTS[FEATURE_COUNT][SCALE_KNOTS] = {"]
    for i in range(count):
        values = sorted(r["raw"][i] for r in rows)
        knots = [quantile(values, k / (KNOTS - 1)) for k in range(KNOTS)]
        text = [c_float(k) for k in knots]  # five, then four on a line of their own
        lines.append("    {" + ", ".join(text[:5]) + ",")
        lines.append("     " + ", ".join(text[5:]) + "},  // " + str(i))
    lines.append("};")
    Path(out_path).write_text("\n".join(lines) + "\n")
    print("wrote", out_path, file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=["build", "fit", "evaluate"])
    parser.add_argument("dir")
    parser.add_argument("--cli", default=str(Path(__file__).resolve().parent.parent /
                                             "build" / "bin" / "tembrio-cli"))
    parser.add_argument("--features", default=str(Path(__file__).resolve().parent.parent /
                                                  "build" / "bin" / "tembrio-listening-features"))
    args = parser.parse_args()
    if args.action == "build":
        build(args.dir)
    elif args.action == "fit":
        fit(args.dir, args.features, Path(__file__).resolve().parent.parent / "listening" /
            "sound_feature_scale.inc")
    else:
        evaluate(args.dir, args.cli)


if __name__ == "__main__":
    main()
