#!/usr/bin/env python3
"""Frames of savro-monitor's timed lines (--timestamps, several modems) within a window.

    frame_gaps.py T0 T1 INTERVAL_MS MODEMS LINES.tsv...

prints "achieved expected late missed silent": the frames whose time lies in [T0, T1]
(seconds since the epoch), the frames the window holds at one an interval for each modem,
the gaps between a modem's frames of more than 1.5 intervals, the intervals such gaps skip,
and the modems without a frame. Several files (one per shard) are counted together.
"""
import collections
import datetime
import sys

t0, t1 = float(sys.argv[1]), float(sys.argv[2])
interval, modems = int(sys.argv[3]) / 1000, int(sys.argv[4])
times = collections.defaultdict(list)
for path in sys.argv[5:]:
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        t = datetime.datetime.strptime(f[0], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
            tzinfo=datetime.timezone.utc).timestamp()
        if t0 <= t <= t1:
            times[f[1]].append(t)
achieved = sum(len(v) for v in times.values())
expected = modems * (t1 - t0) / interval
late = missed = 0
for v in times.values():
    for a, b in zip(v, v[1:]):
        if b - a > 1.5 * interval:
            late += 1
            missed += round((b - a) / interval) - 1
silent = modems - len(times)
print(f"{achieved} {expected:.0f} {late} {missed} {silent}")
