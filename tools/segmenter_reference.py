#!/usr/bin/python3
"""The segmenter's parity corpus and its reference cuts by jieba (run with /usr/bin/python3, which
sees Debian's python3-jieba).

  segmenter_reference.py corpus OUT            write the corpus, one JSON object a line:
                                               {"part": ..., "text": ...}
  segmenter_reference.py reference CORPUS OUT  write jieba.cut(text) (accurate mode, HMM on) for
                                               every corpus line: {"cut": [...]}
  segmenter_reference.py golden CORPUS OUT    both of the above in one run
  segmenter_reference.py throughput CORPUS [PART]
                                               time jieba.cut over the lines of PART (default
                                               "general") and print {"bytes", "seconds",
                                               "mb_per_s"} as JSON

Corpus parts: "keys" (every key of the term dictionary), "presets" (the navigation presets),
"presets_normalised" (the presets after query normalisation), "mixed" (Latin and Chinese mixed
queries), "edge" (texts at the edges of the method), "fuzz" (random texts over a palette of
every kind of character) and "general" (general Chinese text: the text lines of the Chinese manual pages of
manpages-zh).
"""

import gzip
import json
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAN_DIR = "/usr/share/man/zh_CN"

MIXED = ["冲击感的lead", "温暖 strings", "lo-fi 鼓", "女声，温暖"]

# Query normalisation's aliases, in the order they are applied.
ALIASES = [
    ("温暖的", "温暖"),
    ("暖的", "温暖"),
    ("女孩子声音", "女声"),
    ("女性人声", "女声"),
    ("女性声音", "女声"),
    ("男生", "男声"),
    ("男性人声", "男声"),
    ("男人声", "男声"),
]

HAN = re.compile("[\u4e00-\u9fd5]")

# Texts at the edges of the method: white space of every kind, "\r\n", full-width and ASCII
# punctuation, dictionary words that join Latin and Chinese, signs inside blocks, the ends of the
# ideograph range, characters outside the Basic Multilingual Plane.
EDGE = [
    "  女声\t\r\n温暖\r\r\n\u3000钢琴\u00a0\u2028吉他  ",
    "（钢琴）「古筝」【二胡】《琵琶》！？；：、…—",
    "4s店和T恤，c++与C#，AT&T公司",
    "增长50%，约3.5%好，版本2.0.1发布，0.1pl2版",
    "a.5b x_y-z 1..2 ++ 中-国 ab%cd",
    "ＡＢＣ全角字母１２３",
    "\U00020000\U0001F3B9钢琴\U0001F3B9 emoji \U00020001",
    "他来到了网易杭研大厦，小明硕士毕业于中国科学院计算所",
    "Café naïve Ångström 钢琴",
    "808鼓机909 hiphop hip hop wurlitzer",
    "\x1c\x1d\x1e\x1f\x85\u2028\u2029\u202f\u205f\v\f",
    "\u4e00\u9fa5\u9fd5\u9fd6\u3007\u4dff",
    "C语言和U盘、B超、IP地址、PH值、K歌之王",
    "#&._%-+",
    "中文_下划线-连字符+加号#井号&和.点%百分",
    "江南Style江南style",
]

# Random texts over a palette of every kind of character the method treats differently.
FUZZ_LINES = 3000
FUZZ_PALETTE = (
    list("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动")
    + list("钢琴弦乐温暖女声鼓组合成器铺底史诗电影氛围古筝琵琶二胡杭研网易硕士毕业计算所")
    + ["\u4e00", "\u9fd5", "\u9fd4", "\u9fa5", "\u4e02", "\u9fd6", "\u3007"]
    + list("abcxyzABCXYZ0123456789")
    + list("+#&._%-")
    + [" ", "\t", "\r", "\n", "\r\n", "\u3000", "\u00a0"]
    + list("，。！？、（）《》：；“”…")
    + ["\U0001F3B9", "\U00020000", "é", "Ａ", "１"]
)


def fuzz_lines():
    rng = random.Random(20261220)
    out = []
    for _ in range(FUZZ_LINES):
        out.append("".join(rng.choice(FUZZ_PALETTE) for _ in range(rng.randint(1, 40))))
    return out


def normalise(text):
    text = text.strip().lower()
    for source, target in ALIASES:
        text = text.replace(source, target)
    return text


def read_lines(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.rstrip("\n")]


ESCAPES = [
    (re.compile(r"\\f(\[[^\]]*\]|\(..|.)"), ""),  # font changes
    (re.compile(r"\\s[+-]?\d+"), ""),  # size changes
    (re.compile(r"\\\*(\[[^\]]*\]|\(..|.)"), ""),  # strings
    (re.compile(r"\\\(em|\\\[em\]"), "—"),
    (re.compile(r"\\\(en|\\\[en\]"), "–"),
    (re.compile(r"\\\(bu|\\\[bu\]"), "•"),
    (re.compile(r"\\\(co|\\\[co\]"), "©"),
    (re.compile(r"\\\(lq|\\\(rq|\\\(dq"), '"'),
    (re.compile(r"\\\((..)"), ""),
    (re.compile(r"\\[-]"), "-"),
    (re.compile(r"\\e"), "\\\\"),
    (re.compile(r"\\[ 0~]"), " "),
    (re.compile(r"\\[&|^c%:]"), ""),
    (re.compile(r"\\."), ""),
]
TEXT_MACROS = re.compile(r"^\.(SH|SS|B|I|BR|BI|IB|IR|RB|RI|TP|IP|SM)\s+(.*)$")


def man_text_lines():
    """Plain text lines of the Chinese manual pages, with roff markup stripped, in file order,
    each kept once and only if it holds a Chinese ideograph."""
    seen = set()
    out = []
    for root, dirs, files in os.walk(MAN_DIR):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".gz"):
                continue
            try:
                with gzip.open(os.path.join(root, name), "rb") as f:
                    text = f.read().decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            for line in text.splitlines():
                if line.startswith(".") or line.startswith("'"):
                    m = TEXT_MACROS.match(line)
                    if not m:
                        continue
                    line = m.group(2).replace('"', "")
                for pattern, repl in ESCAPES:
                    line = pattern.sub(repl, line)
                line = line.strip()
                if not line or not HAN.search(line) or line in seen:
                    continue
                seen.add(line)
                out.append(line)
    return out


def build_corpus():
    parts = []
    parts += [("keys", k) for k in read_lines("segmenter_corpus_keys.txt")]
    presets = read_lines("segmenter_corpus_presets.txt")
    parts += [("presets", p) for p in presets]
    parts += [("presets_normalised", normalise(p)) for p in presets]
    parts += [("mixed", m) for m in MIXED]
    parts += [("edge", e) for e in EDGE]
    parts += [("fuzz", f) for f in fuzz_lines()]
    parts += [("general", line) for line in man_text_lines()]
    return parts


def read_corpus(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def load_jieba():
    import jieba

    jieba.setLogLevel(60)
    jieba.initialize()
    return jieba


def write_corpus(path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for part, text in build_corpus():
            f.write(json.dumps({"part": part, "text": text}, ensure_ascii=False) + "\n")


def write_reference(corpus_path, path):
    jieba = load_jieba()
    corpus = read_corpus(corpus_path)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for entry in corpus:
            cut = list(jieba.cut(entry["text"]))
            f.write(json.dumps({"cut": cut}, ensure_ascii=False) + "\n")


def main(argv):
    if len(argv) >= 3 and argv[1] == "corpus":
        write_corpus(argv[2])
        return 0
    if len(argv) >= 4 and argv[1] == "reference":
        write_reference(argv[2], argv[3])
        return 0
    if len(argv) >= 4 and argv[1] == "golden":
        write_corpus(argv[2])
        write_reference(argv[2], argv[3])
        return 0
    if len(argv) >= 3 and argv[1] == "throughput":
        part = argv[3] if len(argv) >= 4 else "general"
        jieba = load_jieba()
        texts = [e["text"] for e in read_corpus(argv[2]) if e["part"] == part]
        size = sum(len(t.encode("utf-8")) for t in texts)
        begin = time.perf_counter()
        for t in texts:
            for _ in jieba.cut(t):
                pass
        seconds = time.perf_counter() - begin
        print(json.dumps({"bytes": size, "seconds": seconds, "mb_per_s": size / seconds / 1e6}))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
