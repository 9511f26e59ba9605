#!/usr/bin/env python3
"""Fits the weights of the ranked view's relevance model on the labelled set, and measures them.

    tools/fit_relevance.py [--write] [--folds K] [--list PRESET,...] [path/to/tembrio-cli]

Makes the labelled set of tools/related_eval (paths.tsv, presets.tsv) into an index as
tools/related_eval.py does, and asks `tembrio-cli search --json --ranked --explain` for every
preset: each hit of the three lists once, with the model's features. A hit is relevant when its
path carries the preset's label(s).

The weights are those of a logistic regression (Newton's method, L2 penalty on every weight but
the bias) of "relevant" on the features, over every (preset, hit) pair. Cross-validation is by
library: the libraries are dealt into K folds (a library's paths are all in one fold); the
weights fitted on the other folds score the hits of each fold's libraries, so no hit is scored
by weights that saw its library. Each preset's hits are then ranked by those held-out scores
(ties in the lists' order) and measured: R-precision (the share of relevant paths among the
first R, R the number of relevant paths), a relevant hit among the first 10, and the same two
figures for the grouped view's order (precise, other, related) for comparison.

--write fits on the whole set and writes the weights into search/relevance_model.inc (the part
below "# ---- weights"). --list prints the held-out ranking of the named presets.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import related_eval  # noqa: E402

MODEL = os.path.join(HERE, "..", "search", "relevance_model.inc")
WEIGHTS_MARK = "# ---- weights"
# Features weighed by a rule in the model file, not fitted: the labelled set has no previews.
SET_BY_RULE = {"sound_words"}
# Chosen by the cross-validation below among 0.1, 1, 5, 20 and 50.
PENALTY = float(os.environ.get("FIT_PENALTY", "5.0"))
ITERATIONS = 30


def library_of(path):
    return path[len(related_eval.PREFIX):].split("\\")[0]


def solve(a, b):
    """Solves a x = b (a small dense system) by Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        if abs(m[col][col]) < 1e-12:
            continue
        for r in range(n):
            if r != col and m[r][col] != 0:
                f = m[r][col] / m[col][col]
                for c in range(col, n + 1):
                    m[r][c] -= f * m[col][c]
    return [m[i][n] / m[i][i] if abs(m[i][i]) > 1e-12 else 0.0 for i in range(n)]


def fit(rows, names):
    """Logistic regression: rows are (features, label, weight); returns (bias, weights)."""
    k = len(names) + 1
    w = [0.0] * k
    for _ in range(ITERATIONS):
        grad = [0.0] * k
        hess = [[0.0] * k for _ in range(k)]
        for x, y, weight in rows:
            v = [1.0] + x
            z = sum(wi * vi for wi, vi in zip(w, v))
            p = 1.0 / (1.0 + math.exp(-max(-30.0, min(30.0, z))))
            g = (p - y) * weight
            h = p * (1 - p) * weight
            for i in range(k):
                if v[i] == 0:
                    continue
                grad[i] += g * v[i]
                hv = h * v[i]
                for j in range(k):
                    if v[j] != 0:
                        hess[i][j] += hv * v[j]
        for i in range(1, k):
            grad[i] += PENALTY * w[i]
            hess[i][i] += PENALTY
        hess[0][0] += 1e-6
        step = solve(hess, grad)
        w = [wi - si for wi, si in zip(w, step)]
        if max(abs(s) for s in step) < 1e-7:
            break
    return w[0], w[1:]


def score(bias, weights, x):
    return bias + sum(wi * xi for wi, xi in zip(weights, x))


def measure(ranked, relevant):
    rp = related_eval.r_precision(ranked, relevant)
    return rp, any(p in relevant for p in ranked[:10])


def collect(cli):
    """Every preset's hits: [(preset, relevant set, [(path, list order, features)])], names."""
    paths = related_eval.read_tsv("paths.tsv")
    presets = related_eval.read_tsv("presets.tsv")
    labels = {path: set(tags) for path, tags in paths}
    out = []
    names = None
    with tempfile.TemporaryDirectory() as tmp:
        run, by_file = related_eval.scanned_index(cli, tmp, paths)
        for preset, (label,) in presets:
            done = run("search", "--json", "--ranked", "--explain", preset)
            if done.returncode != 0:
                sys.exit(f"search {preset} failed: {done.stderr}")
            doc = json.loads(done.stdout)
            key = lambda h: by_file.get(os.path.normpath(h["path"]), h["path"])
            order = {}
            for h in doc["precise"] + doc["broad"] + doc["related"]:
                order.setdefault(key(h), len(order))
            hits = []
            for h in doc["ranked"]:
                if names is None:
                    names = [n for n in h["features"] if n not in SET_BY_RULE]
                hits.append((key(h), order[key(h)], [h["features"][n] for n in names]))
            out.append((preset, related_eval.relevant_paths(labels, label), hits))
    return out, names or []


def training_rows(data, keep):
    """The (features, label, weight) rows of the hits whose library `keep` accepts. Each
    preset weighs as much as any other, whatever the number of its hits."""
    rows = []
    for _, relevant, hits in data:
        mine = [h for h in hits if keep(library_of(h[0]))]
        if not mine:
            continue
        weight = 100.0 / len(mine)
        rows += [(x, 1.0 if path in relevant else 0.0, weight) for path, _, x in mine]
    return rows


def write_weights(bias, weights, names, figures):
    with open(MODEL, encoding="utf-8") as f:
        text = f.read()
    head = text[: text.index(WEIGHTS_MARK)]
    lines = [WEIGHTS_MARK + " (tools/fit_relevance.py) ----",
             f"# {figures}",
             f"bias: {bias:.4f}"]
    lines += [f"weight {n}: {w:.4f}" for n, w in zip(names, weights)]
    with open(MODEL, "w", encoding="utf-8") as f:
        f.write(head + "\n".join(lines) + "\n)MODEL\"\n")


def main():
    args = sys.argv[1:]
    write = "--write" in args
    args = [a for a in args if a != "--write"]
    folds = 5
    listed = set()
    while args[:1] in (["--folds"], ["--list"]):
        if args[0] == "--folds":
            folds = int(args[1])
        else:
            listed = set(args[1].split(","))
        args = args[2:]
    cli = args[0] if args else os.path.join(HERE, "..", "build", "bin", "tembrio-cli")
    data, names = collect(cli)
    libraries = sorted({library_of(p) for _, _, hits in data for p, _, _ in hits} |
                       {library_of(p) for _, rel, _ in data for p in rel})
    fold_of = {lib: i % folds for i, lib in enumerate(libraries)}
    held = {}  # (preset, path) -> held-out score
    per_fold = {"grouped": [], "ranked": []}  # R-precision of each (preset, fold) with R > 0
    fold_means = []  # each fold's (preset-folds, grouped mean, ranked mean)
    for k in range(folds):
        before = len(per_fold["ranked"])
        bias, weights = fit(training_rows(data, lambda lib: fold_of[lib] != k), names)
        for preset, relevant, hits in data:
            mine = [h for h in hits if fold_of[library_of(h[0])] == k]
            for path, _, x in mine:
                held[(preset, path)] = score(bias, weights, x)
            wanted = {p for p in relevant if fold_of[library_of(p)] == k}
            if not wanted:
                continue
            grouped = [p for p, _, _ in sorted(mine, key=lambda h: h[1])]
            ranked = [p for p, _, _ in sorted(mine, key=lambda h: (-held[(preset, h[0])], h[1]))]
            per_fold["grouped"].append(related_eval.r_precision(grouped, wanted))
            per_fold["ranked"].append(related_eval.r_precision(ranked, wanted))
        mine = {name: values[before:] for name, values in per_fold.items()}
        fold_means.append((len(mine["ranked"]), sum(mine["grouped"]) / len(mine["grouped"]),
                           sum(mine["ranked"]) / len(mine["ranked"])))
    print(f"{len(data)} presets, {len(libraries)} libraries, {folds} folds by library")
    for name in ("grouped", "ranked"):
        values = per_fold[name]
        print(f"{name}, each fold's libraries alone ({len(values)} preset-folds with a relevant "
              f"path): mean R-precision {sum(values) / len(values):.3f}")
    print("per fold (preset-folds, grouped, ranked): " +
          ", ".join(f"{k + 1}: {n} {g:.3f} {r:.3f}" for k, (n, g, r) in enumerate(fold_means)))
    print("each preset's whole list, every hit scored by the fold that held its library out:")
    # "best": the R-precision of a perfect order of what the three lists hold (their recall).
    print(f"{'preset':<12} {'R':>3} {'grouped':>7} {'ranked':>7} {'best':>5} {'top10':>5}")
    total = {"grouped": [0.0, 0], "ranked": [0.0, 0]}
    worst = []
    details = []
    for preset, relevant, hits in data:
        grouped = [p for p, _, _ in sorted(hits, key=lambda h: h[1])]
        ranked = [p for p, _, _ in sorted(hits, key=lambda h: (-held[(preset, h[0])], h[1]))]
        g = measure(grouped, relevant)
        r = measure(ranked, relevant)
        for name, m in (("grouped", g), ("ranked", r)):
            total[name][0] += m[0]
            total[name][1] += m[1]
        worst.append((r[0] - g[0], preset))
        best = min(len(relevant), sum(p in relevant for p in ranked)) / len(relevant)
        print(f"{preset:<12} {len(relevant):>3} {g[0]:>7.2f} {r[0]:>7.2f} {best:>5.2f} "
              f"{'yes' if r[1] else 'no':>5}")
        if preset in listed:
            details.append(f"== {preset}\n" + "\n".join(
                f"  {'+' if p in relevant else '-'} {held[(preset, p)]:6.2f} "
                f"{p[len(related_eval.PREFIX):]}" for p in ranked[:40]))
    n = len(data)
    for name in ("grouped", "ranked"):
        rp, hits = total[name]
        print(f"{name}: mean R-precision {rp / n:.3f}, relevant hit in the first 10 for "
              f"{hits}/{n} presets")
    worst.sort()
    print("largest change from the grouped view: " +
          ", ".join(f"{p} {d:+.2f}" for d, p in worst[:5]))
    bias, weights = fit(training_rows(data, lambda lib: True), names)
    whole = [0.0, 0, 0]
    for preset, relevant, hits in data:
        grouped = [p for p, _, _ in sorted(hits, key=lambda h: h[1])]
        ranked = [p for p, _, _ in sorted(hits, key=lambda h: (-score(bias, weights, h[2]), h[1]))]
        rp, top = measure(ranked, relevant)
        whole[0] += rp
        whole[1] += top
        whole[2] += rp < measure(grouped, relevant)[0] - 0.1
    print(f"the weights fitted on the whole set, over the whole set: mean R-precision "
          f"{whole[0] / n:.3f}, relevant hit in the first 10 for {whole[1]}/{n} presets, "
          f"{whole[2]} presets more than 0.1 below the grouped view")
    print(f"weights on the whole set: bias {bias:.3f}, " +
          ", ".join(f"{n} {w:.3f}" for n, w in zip(names, weights)))
    for block in details:
        print(block)
    if write:
        values = per_fold["ranked"]
        figures = (f"held out by library ({folds} folds, {n} presets): mean R-precision "
                   f"{sum(values) / len(values):.3f} per fold, {total['ranked'][0] / n:.3f} "
                   f"over whole lists (grouped view {total['grouped'][0] / n:.3f})")
        write_weights(bias, weights, names, figures)
        print(f"wrote {os.path.normpath(MODEL)}")


if __name__ == "__main__":
    main()
