#!/usr/bin/env python3
"""Fits the costs of the peak-memory estimate (document/peak_estimate.cpp) to
the peaks bench/peak_memory.sh measured, and prints them with each shape's
ratio of estimate to peak.

Usage: bench/fit_peak_estimate.py [-b BUILD_DIR] [--margin M] [--prose-max R] DATA ...

DATA files hold the lines "SHAPE MODE BYTES PEAK_BYTES" that
bench/peak_memory.sh -d writes (bench/document/peak_memory_measured.txt holds
those of the costs in the code).  Each shape is written again at its size and
counted by bench_peak_estimate --counts, so that the counts are the current
code's.  The costs, bytes per count and mode, are the least (by the sum of
every measurement's ratio) for which every estimate is at least M times its
peak (default 1.1), prose's at most R times (default 2), and the editor's
cost of each count at least the viewer's and a byte's at least 1; the
estimate's fixed part stays 24 MiB.  The linear program is solved as its dual, which starts feasible at
zero because the objective's costs are not negative.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

FIXED = 24 << 20
MODES = ("viewer", "editor")


def simplex_max(a, b, c):
    """Maximises c.y subject to a y <= b, y >= 0, for b >= 0 (Bland's rule).
    Returns (y, shadow prices of the rows), or None when unbounded."""
    rows, cols = len(a), len(c)
    t = [list(a[i]) + [1.0 if j == i else 0.0 for j in range(rows)] + [b[i]] for i in range(rows)]
    obj = [-x for x in c] + [0.0] * rows + [0.0]
    basis = [cols + i for i in range(rows)]
    eps = 1e-12
    while True:
        enter = next((j for j in range(cols + rows) if obj[j] < -eps), None)
        if enter is None:
            break
        best = None
        for i in range(rows):
            if t[i][enter] > eps:
                ratio = t[i][-1] / t[i][enter]
                if best is None or ratio < best[0] - eps or (
                        abs(ratio - best[0]) <= eps and basis[i] < basis[best[1]]):
                    best = (ratio, i)
        if best is None:
            return None
        r = best[1]
        pivot = t[r][enter]
        t[r] = [x / pivot for x in t[r]]
        for i in range(rows):
            if i != r and t[i][enter] != 0.0:
                f = t[i][enter]
                t[i] = [x - f * y for x, y in zip(t[i], t[r])]
        f = obj[enter]
        obj = [x - f * y for x, y in zip(obj, t[r])]
        basis[r] = enter
    y = [0.0] * cols
    for i, j in enumerate(basis):
        if j < cols:
            y[j] = t[i][-1]
    return y, obj[cols:cols + rows]


def fit(measurements, names, margin, prose_max):
    """Costs per mode and count minimising the sum of estimate/peak under the rules."""
    k = len(names)
    # Primal: minimise w.x subject to g x >= h, x >= 0, over x = viewer costs
    # then editor costs.
    g, h = [], []
    w = [0.0] * (2 * k)
    for m in measurements:
        off = MODES.index(m["mode"]) * k
        row = [0.0] * (2 * k)
        for i, n in enumerate(names):
            row[off + i] = m["counts"][n] / m["peak"]
            w[off + i] += m["counts"][n] / m["peak"]
        g.append([x / margin for x in row])
        h.append(1.0 - FIXED / (margin * m["peak"]))
        if m["shape"] == "prose":
            g.append([-x / prose_max for x in row])
            h.append(FIXED / (prose_max * m["peak"]) - 1.0)
    for i in range(k):
        row = [0.0] * (2 * k)
        row[i], row[k + i] = -1.0, 1.0
        g.append(row)
        h.append(0.0)
    # The text itself is held in either mode.
    for off in (0, k):
        row = [0.0] * (2 * k)
        row[off + names.index("bytes")] = 1.0
        g.append(row)
        h.append(1.0)
    # Dual: maximise h.y subject to g^T y <= w, y >= 0; its shadow prices are x.
    gt = [[g[r][j] for r in range(len(g))] for j in range(2 * k)]
    solved = simplex_max(gt, w, h)
    if solved is None:
        sys.exit("no costs meet every bound")
    x = [max(0, math.ceil(v - 1e-6)) for v in solved[1]]
    return {mode: dict(zip(names, x[i * k:(i + 1) * k])) for i, mode in enumerate(MODES)}


def count(build, shape, size, directory):
    bench = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([os.path.join(bench, "peak_memory.sh"), "-b", build, "-s", str(size), "-w",
                    directory, shape], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(build, "bench/document/bench_peak_estimate"), "--counts",
                          os.path.join(directory, shape + ".md")],
                         check=True, capture_output=True, text=True).stdout
    pairs = [line.split() for line in out.splitlines() if line.strip()]
    os.remove(os.path.join(directory, shape + ".md"))
    return [p[0] for p in pairs], {p[0]: int(p[1]) for p in pairs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-b", "--build", default="build")
    parser.add_argument("--margin", type=float, default=1.1)
    parser.add_argument("--prose-max", type=float, default=2.0)
    parser.add_argument("data", nargs="+")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    measurements = []
    for path in args.data:
        for line in open(path):
            f = line.split()
            if len(f) == 4 and not f[0].startswith("#") and int(f[3]) > 0:
                measurements.append({"shape": f[0], "mode": f[1], "bytes": int(f[2]),
                                     "peak": int(f[3])})
    counted = {}
    names = None
    with tempfile.TemporaryDirectory() as directory:
        for m in measurements:
            key = (m["shape"], m["bytes"])
            if key not in counted:
                names, counted[key] = count(build, m["shape"], m["bytes"], directory)
            m["counts"] = counted[key]
    costs = fit(measurements, names, args.margin, args.prose_max)
    for mode in MODES:
        print("%s: {kFixed, %s}" % (mode, ", ".join(str(costs[mode][n]) for n in names)))
    print("costs in the order: " + ", ".join(names))
    ratios = {}
    for m in measurements:
        est = FIXED + sum(costs[m["mode"]][n] * m["counts"][n] for n in names)
        ratios.setdefault((m["shape"], m["bytes"]), {})[m["mode"]] = est / m["peak"]
    print("| shape      |      bytes | viewer | editor |")
    print("|------------|-----------:|-------:|-------:|")
    for (shape, size), r in sorted(ratios.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        cells = ["%6.2f" % r[mode] if mode in r else "     -" for mode in MODES]
        print("| %-10s | %10d | %s | %s |" % (shape, size, cells[0], cells[1]))
    lowest = min(min(r.values()) for r in ratios.values())
    print("lowest ratio %.2f" % lowest)


if __name__ == "__main__":
    main()
