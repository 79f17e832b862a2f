#!/usr/bin/env python3
"""An independent reference for `savro-evm --metrics`: the ideal constellations written out
point by point in the plane, each sample's ideal point found by searching them all for the
nearest (ties broken as the modem's rules break them), and every figure computed from those
points. Frames: the sample frames, savro-makeframes' frames under each impairment, and frames
made here (uniform over the byte range, at the centre, on one diagonal, on the rails).
Every printed figure must agree to half a unit of its last printed digit.

usage: metrics_reference.py SAVRO_EVM SAVRO_MAKEFRAMES DATA_DIR
"""
import math
import os
import random
import re
import subprocess
import sys
import tempfile

T = math.tan(0.39269875)
MODELS = ["RDX-7310", "PTV-Mz", "PTV-380"]
MODULATIONS = ["NONE", "BPSK", "QPSK", "OQPSK", "8PSK", "16QAM", "8QAM", "Big 8PSK"]


def mirrored(di, dq):
    return {(si * di, sq * dq) for si in (-1, 1) for sq in (-1, 1)}


def constellation(model, modulation):
    """Centred ideal points, or None where the model has no constellation."""
    name = MODULATIONS[modulation]
    if name == "BPSK":
        return mirrored([64, 72, 68][model], 0)
    if name in ("QPSK", "OQPSK"):
        p = [64, 64, 68][model]
        return mirrored(p, p)
    if name == "8PSK":
        p = [64, 88, 88][model]
        return mirrored(p, p * T) | mirrored(p * T, p)
    if name == "16QAM":
        h = [64, 56, 62][model]
        return {(a, b) for a in (-1.5 * h, -h / 2, h / 2, 1.5 * h)
                for b in (-1.5 * h, -h / 2, h / 2, 1.5 * h)}
    if name == "8QAM" and model != 1:
        L = [32, None, 40][model]
        return mirrored(L, 0) | mirrored(L, 2 * L) | mirrored(3 * L, 0)
    if name == "Big 8PSK" and model == 0:
        return mirrored(32 / T, 32) | mirrored(32, 32 / T)
    return None


def nearest(points, x, y):
    """The nearest point; among equally near ones the smaller |Q| level, then the smaller |I|
    level, then the positive side: how the modem's folded rules decide their ties."""
    return min(points, key=lambda p: ((x - p[0]) ** 2 + (y - p[1]) ** 2,
                                      abs(p[1]), abs(p[0]), p[0] < 0, p[1] < 0))


def decode(data):
    i = [data[2 * k] for k in range(1024)]
    q = [data[2 * k + 1] for k in range(1024)]
    if len(data) >= 2050:
        model = data[2048] if data[2048] <= 2 else 0
        modulation = data[2049] if data[2049] <= 7 else 0
    else:
        model, modulation = 0, 2
    return i, q, model, modulation


def clipped(a, b):
    return a in (0, 255) or b in (0, 255)


def level_of(points, samples, power, i_only):
    """The frame's level: the RMS of the samples off the rails against the constellation's,
    refined once by the least-squares gain of the samples on the points nearest to them at
    that level."""
    kept = [(a - 128, b - 128) for a, b in samples if not clipped(a, b)]
    sample_power = sum(x * x if i_only else x * x + y * y for x, y in kept)
    if not kept or sample_power <= 0:
        return 1.0
    rms = math.sqrt(sample_power / len(kept) / power)
    xp = pp = 0.0
    for x, y in kept:
        ix, iy = nearest(points, x * (1 / rms), y * (1 / rms))
        xp += x * ix + y * iy
        pp += ix * ix + iy * iy
    return xp / pp if pp > 0 and xp > 0 else rms


def figures(data):
    """The expected fields after the path: model, modulation, then (value, decimals) pairs,
    None where '-' is expected; integers as (value, 0)."""
    iv, qv, model, modulation = decode(data)
    n = len(iv)
    out = {"model": MODELS[model], "modulation": MODULATIONS[modulation]}
    out["clipped"] = (sum(1 for a, b in zip(iv, qv) if clipped(a, b)), 0)
    points = constellation(model, modulation) if modulation else None
    for key in ("evm_pct", "mer_db", "peak_evm_pct", "peak_index", "i_offset", "q_offset",
                "i_offset_se", "q_offset_se", "gain_imbalance_db", "skew_deg"):
        out[key] = None
    out["evm_db"] = None if modulation == 0 else (-1.0, 4)
    if points is None:
        return out
    power = sum(a * a + b * b for a, b in points) / len(points)
    i_only = model == 1 and MODULATIONS[modulation] == "BPSK"
    s_e = s_ideal = s_estimator = 0.0
    peak, peak_index = -1.0, -1
    for k, (a, b) in enumerate(zip(iv, qv)):
        x, y = a - 128, b - 128
        ix, iy = nearest(points, x, y)
        e = (x - ix) ** 2 + (y - iy) ** 2
        s_e += e
        s_estimator += (x - ix) ** 2 if i_only else e
        s_ideal += ix * ix + iy * iy
        if e > peak:
            peak, peak_index = e, k
    out["evm_db"] = (math.inf if s_estimator == 0 else -10 * math.log10(s_estimator / n / power), 4)
    out["evm_pct"] = (100 * math.sqrt(s_e / n / power), 3)
    out["mer_db"] = (math.inf if s_e == 0 else 10 * math.log10(s_ideal / s_e), 2)
    out["peak_evm_pct"] = (100 * math.sqrt(peak / power), 3)
    out["peak_index"] = (peak_index, 0)

    # The rest: the samples off the rails against the points nearest to them at the level.
    g = level_of(points, list(zip(iv, qv)), power, i_only)
    kept = 0
    s_di = s_dq = s_di2 = s_dq2 = 0.0
    sx_ix = s_ix2 = sy_iy = sy_ix = s_iy2 = s_ix_iy = 0.0
    for a, b in zip(iv, qv):
        if clipped(a, b):
            continue
        kept += 1
        x, y = a - 128, b - 128
        ix, iy = nearest(points, x * (1 / g), y * (1 / g))
        s_di += x - ix
        s_dq += y - iy
        s_di2 += (x - ix) ** 2
        s_dq2 += (y - iy) ** 2
        sx_ix += x * ix
        s_ix2 += ix * ix
        sy_iy += y * iy
        sy_ix += y * ix
        s_iy2 += iy * iy
        s_ix_iy += ix * iy
    if kept == 0:
        for key in ("i_offset", "q_offset", "i_offset_se", "q_offset_se"):
            out[key] = (0.0, 3)
        return out
    for axis, total, squares in (("i", s_di, s_di2), ("q", s_dq, s_dq2)):
        mean = total / kept
        spread = math.sqrt(max(0.0, squares / kept - mean * mean))
        out[axis + "_offset"] = (mean, 3)
        out[axis + "_offset_se"] = (spread / math.sqrt(kept), 3)
    det = s_iy2 * s_ix2 - s_ix_iy ** 2
    if s_ix2 != 0 and det > 1e-9 * s_ix2 * s_iy2:
        g_i = sx_ix / s_ix2
        b_fit = (sy_iy * s_ix2 - sy_ix * s_ix_iy) / det
        c_fit = (s_iy2 * sy_ix - s_ix_iy * sy_iy) / det
        out["skew_deg"] = (math.degrees(math.atan2(c_fit, b_fit)), 3)
        out["gain_imbalance_db"] = (20 * math.log10(g_i / math.hypot(b_fit, c_fit)), 3)
    return out


def agrees(field, expected):
    if expected is None:
        return field == "-"
    value, decimals = expected
    if decimals == 0:
        return field == str(value)
    if math.isinf(value):
        return field == ("inf" if value > 0 else "-inf")
    try:
        printed = float(field)
    except ValueError:
        return False
    if len(field) - field.find(".") - 1 != decimals or "." not in field:
        return False
    if value == -1.0 and decimals == 4:
        return field == "-1.0000"
    return abs(printed - value) <= 0.5 * 10 ** -decimals + 1e-9


IMPAIRMENTS = [
    [],
    ["--iq-offset", "5,-3"],
    ["--gain-imbalance-db", "1.5"],
    ["--skew-deg", "4"],
    ["--phase-noise-deg", "3"],
    ["--scale", "1.4"],
    ["--scale", "0.6"],
    ["--iq-offset", "-2.5,7", "--gain-imbalance-db", "-1", "--skew-deg", "-3",
     "--phase-noise-deg", "2", "--scale", "1.1"],
]


def made_frames(folder):
    """Frames of our own: (name, bytes)."""
    rng = random.Random(20091120)
    frames = []
    for model in range(3):
        for modulation in range(8):
            uniform = bytes(rng.randrange(256) for _ in range(2048)) + bytes([model, modulation])
            frames.append((f"uniform-{model}-{modulation}.bin", uniform))
            grid = bytes(v for k in range(1024)
                         for v in (((k * 7) % 256), ((k * 13 + model * 5) % 256)))
            frames.append((f"grid-{model}-{modulation}.bin", grid + bytes([model, modulation])))
    centre = bytes([128]) * 2048
    frames.append(("centre-qpsk.bin", centre + bytes([0, 2])))
    diagonal = bytes(v for k in range(1024) for v in ((190, 191) if k % 2 else (66, 65)))
    frames.append(("diagonal-qpsk.bin", diagonal + bytes([2, 2])))
    frames.append(("equal-16qam.bin", bytes([200, 30]) * 1024 + bytes([1, 5])))
    rails = bytes(rng.choice((0, 255, 128, 129)) for _ in range(2048))
    frames.append(("rails-8qam.bin", rails + bytes([2, 6])))
    frames.append(("short.bin", bytes(rng.randrange(256) for _ in range(2049))))
    frames.append(("big-trailer.bin", bytes(rng.randrange(256) for _ in range(2048)) + bytes([9, 9])))
    paths = []
    for name, data in frames:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


# What --diagnose names for the impairment sets above, on the QPSK frames of each model.
DIAGNOSES = [r"noise only$", r"DC offset on I: \+[45](\.\d)? LSB, on Q: -[23](\.\d)? LSB$",
             r"gain imbalance 1\.[456] dB$", "skew [34](\\.\\d)?\u00b0$",
             "phase noise: errors mostly tangential, [34](\\.\\d)?\u00b0 RMS$",
             r"amplitude (39\.\d|4\d(\.\d)?) % high$", r"amplitude (39\.\d|40(\.\d)?) % low$",
             r"DC offset on I: -2(\.\d)? LSB, on Q: \+[678](\.\d)? LSB$"]


def other_forms(evm, paths, metrics_lines, tmp):
    """Without flags the lines are as they always were; the flags may stand anywhere; and
    --diagnose adds one column."""
    failures = []
    plain = subprocess.run([evm, *paths], check=True, capture_output=True, text=True)
    for line, full in zip(plain.stdout.splitlines(), metrics_lines[1:]):
        if full.split("\t")[:4] != line.split("\t") or len(line.split("\t")) != 4:
            failures.append(f"plain line {line!r} against {full!r}")
    header_only = subprocess.run([evm, paths[0], "--header"], check=True, capture_output=True,
                                 text=True).stdout.splitlines()
    if header_only[0] != "path\tmodel\tmodulation\tevm_db" or len(header_only) != 2:
        failures.append(f"--header alone: {header_only}")
    qpsk = [os.path.join(tmp, f"set{k}", f"{slug}-qpsk.bin")
            for k in range(len(IMPAIRMENTS)) for slug in ("rdx-7310", "ptv-mz", "ptv-380")]
    run = subprocess.run([evm, *qpsk, "--diagnose", "--metrics", "--header"], check=True,
                         capture_output=True, text=True)
    lines = run.stdout.splitlines()
    if not lines[0].endswith("\tclipped\tdiagnosis"):
        failures.append(f"--diagnose header: {lines[0]}")
    for k, line in enumerate(lines[1:]):
        fields = line.split("\t")
        expected = DIAGNOSES[k // 3]
        if len(fields) != 16 or not re.match(expected, fields[15]):
            failures.append(f"diagnosis of {fields[0]}: {fields[15:]}, expected {expected}")
    return failures


def main():
    evm, makeframes, data_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="savro-metrics-") as tmp:
        paths = sorted(os.path.join(data_dir, n) for n in os.listdir(data_dir) if n.endswith(".bin"))
        for k, options in enumerate(IMPAIRMENTS):
            folder = os.path.join(tmp, f"set{k}")
            os.mkdir(folder)
            subprocess.run([makeframes, *options, folder], check=True)
            paths += sorted(os.path.join(folder, n) for n in os.listdir(folder))
        made = os.path.join(tmp, "made")
        os.mkdir(made)
        paths += made_frames(made)

        run = subprocess.run([evm, "--metrics", "--header", *paths], check=True,
                             capture_output=True, text=True)
        lines = run.stdout.splitlines()
        columns = lines[0].split("\t")
        want = ("path model modulation evm_db evm_pct mer_db peak_evm_pct peak_index i_offset "
                "q_offset i_offset_se q_offset_se gain_imbalance_db skew_deg clipped").split()
        failures = []
        if columns != want:
            failures.append(f"header: {columns}")
        if len(lines) != len(paths) + 1:
            failures.append(f"{len(lines) - 1} lines for {len(paths)} files")
        for path, line in zip(paths, lines[1:]):
            fields = dict(zip(want, line.split("\t")))
            if fields.get("path") != path or len(line.split("\t")) != len(want):
                failures.append(f"{path}: line {line!r}")
                continue
            with open(path, "rb") as f:
                expected = figures(f.read(2050))
            for key in want[1:]:
                e = expected[key]
                ok = fields[key] == e if isinstance(e, str) else agrees(fields[key], e)
                if not ok:
                    failures.append(f"{path}: {key} printed {fields[key]}, reference {e}")
        failures += other_forms(evm, paths, lines, tmp)
        for failure in failures[:40]:
            print(failure)
        print(f"{len(paths)} frames, {len(failures)} disagreements")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
