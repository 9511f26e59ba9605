#!/usr/bin/env python3
"""Measures the search over a labelled set of library paths, with and without the third list.

    tools/related_eval.py [path/to/tembrio-cli]

Reads tools/related_eval/paths.tsv (library paths, each with labels of what the patch is) and
tools/related_eval/presets.tsv (a preset and the label that makes a path relevant to it), makes
an empty file for every path below a temporary folder, scans it with tembrio-cli into a
temporary data folder and searches every preset. For each preset it prints the R-precision (the
share of relevant paths among the first R results, R the number of relevant paths) and whether
a relevant path is among the first 10, first over the two ordinary lists in the order shown
(precise, then other), then over the three lists (precise, other, then the related list), as the window shows them.
The last summary line orders the three lists precise, related, other, for comparison.

Two more figures say what the third list itself does. "ceiling": the best R-precision any
third list could give behind the two lists as they stand (every relevant path the two lists
miss, and nothing else, right after them); where the two lists hold R or more results, nothing
behind them counts. "own": the R-precision of the third list alone against the relevant paths
that the two lists miss (R' of them), over the presets where R' > 0.

    tools/related_eval.py [--list PRESET,PRESET,...] [tembrio-cli]

--list prints, for the presets named, every result with "+" (relevant) or "-" and the relevant
paths no list holds.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "related_eval")
PREFIX = "D:\\Kontakt Libraries\\"


def read_tsv(name):
    rows = []
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            first, _, rest = line.partition("\t")
            rows.append((first, rest.split()))
    return rows


def relevant_paths(labels, label):
    """The paths a preset's label marks: "a" or "a&b" (every one of the labels)."""
    wanted = label.split("&")
    return {p for p, tags in labels.items() if all(w in tags for w in wanted)}


def scanned_index(cli, tmp, paths):
    """An empty file for every path below `tmp`, scanned by `cli` into a data folder there.
    Gives a runner of `cli` on that data folder and the labelled path of every file made."""
    root = os.path.join(tmp, "libraries")
    env = dict(os.environ, APPDATA=os.path.join(tmp, "appdata"), QT_QPA_PLATFORM="offscreen")
    os.makedirs(env["APPDATA"])
    by_file = {}
    for path, _ in paths:
        assert path.startswith(PREFIX), path
        rel = path[len(PREFIX):].split("\\")
        target = os.path.join(root, *rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        open(target, "w").close()
        by_file[os.path.normpath(target)] = path
    run = lambda *args: subprocess.run([cli, *args], env=env, capture_output=True, text=True)
    for args in (("add-path", root), ("scan",)):
        done = run(*args)
        if done.returncode != 0:
            sys.exit(f"{' '.join(args)} failed: {done.stderr}")
    return run, by_file


def r_precision(ranked, relevant):
    if not relevant:
        return None
    top = ranked[: len(relevant)]
    return sum(1 for p in top if p in relevant) / len(relevant)


def ceiling(before, relevant):
    """The R-precision of `before` followed by exactly the relevant paths it lacks."""
    missing = [p for p in sorted(relevant) if p not in before]
    return r_precision(before + missing, relevant)


def main():
    args = sys.argv[1:]
    listed_presets = set()
    if args[:1] == ["--list"] and len(args) > 1:
        listed_presets = set(args[1].split(","))
        args = args[2:]
    cli = args[0] if args else os.path.join(HERE, "..", "build", "bin", "tembrio-cli")
    paths = read_tsv("paths.tsv")
    presets = read_tsv("presets.tsv")
    with tempfile.TemporaryDirectory() as tmp:
        run, by_file = scanned_index(cli, tmp, paths)
        labels = {path: set(tags) for path, tags in paths}
        totals = {"before": [0.0, 0, 0], "after": [0.0, 0, 0], "related before other": [0.0, 0, 0]}
        ceiling_total = 0.0
        own_total, own_count = 0.0, 0
        details = []
        print(f"{len(paths)} paths, {len(presets)} presets")
        print(f"{'preset':<10} {'R':>3} {'R-prec before':>13} {'after':>6} {'top10 before':>12} {'after':>6} "
              f"{'related':>7} {'ceiling':>7} {'R_':>3} {'own':>5}")
        for preset, (label,) in presets:
            out = json.loads(run("search", "--json", preset).stdout)
            relevant = relevant_paths(labels, label)
            to_key = lambda hits: [by_file.get(os.path.normpath(h["path"]), h["path"]) for h in hits]
            before = to_key(out["precise"]) + to_key(out["broad"])
            related = to_key(out.get("related", []))
            after = before + related
            alternative = to_key(out["precise"]) + related + to_key(out["broad"])
            row = []
            for name, ranked in (("before", before), ("after", after),
                                 ("related before other", alternative)):
                rp = r_precision(ranked, relevant)
                hit = any(p in relevant for p in ranked[:10])
                any_hit = any(p in relevant for p in ranked)
                totals[name][0] += rp
                totals[name][1] += hit
                totals[name][2] += not any_hit
                row.append((rp, hit))
            best = ceiling(before, relevant)
            ceiling_total += best
            missed = {p for p in relevant if p not in before}
            own = r_precision(related, missed)
            if own is not None:
                own_total += own
                own_count += 1
            print(f"{preset:<10} {len(relevant):>3} {row[0][0]:>13.2f} {row[1][0]:>6.2f} "
                  f"{'yes' if row[0][1] else 'no':>12} {'yes' if row[1][1] else 'no':>6} "
                  f"{len(related):>7} {best:>7.2f} {len(missed):>3} "
                  f"{'-' if own is None else f'{own:.2f}':>5}")
            if preset in listed_presets:
                shown = lambda p: p[len(PREFIX):]
                lines = [f"== {preset}"]
                for name, hits in (("precise", to_key(out["precise"])), ("other", to_key(out["broad"])),
                                   ("related", related)):
                    lines += [f"  {name:<7} {'+' if p in relevant else '-'} {shown(p)}" for p in hits]
                lines += [f"  no list + {shown(p)}" for p in sorted(missed - set(related))]
                details.append("\n".join(lines))
        n = len(presets)
        for name in ("before", "after", "related before other"):
            rp, hits, none = totals[name]
            print(f"{name}: mean R-precision {rp / n:.2f}, relevant hit in the first 10 for "
                  f"{hits}/{n} presets ({100 * hits / n:.0f}%), no relevant hit at all for {none}")
        print(f"ceiling behind the two lists: mean R-precision {ceiling_total / n:.2f}")
        print(f"the third list alone against what the two lists miss: mean R-precision "
              f"{own_total / own_count:.2f} over {own_count} presets")
        for block in details:
            print(block)


if __name__ == "__main__":
    main()
