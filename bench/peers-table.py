#!/usr/bin/python3
"""peers-table.py RESULTS [WORK]   Our rows against the peers, from one peers.sh run (markdown).

Reads RESULTS/results.tsv, json/, peak-memory.tsv, doubling.tsv, preview.tsv, png-levels.tsv,
load.txt and env.txt as peers.sh, peers-extra.sh and peers-compare.sh wrote them; WORK (default /tmp/qbench/out) holds the outputs of the last run of
each row, used for the sanity checks (sizes, watermark present, PNG sizes).
Our targets are judged on our "def" row (default jobs), the way a person runs the program.
"""
import csv
import json
import os
import re
import statistics
import sys
from fractions import Fraction

OURS = "quillomar"
BOX = (640, 480)


def read_tsv(path):
    if not os.path.isfile(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def num(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def fmt(v, digits=3):
    return "n/a" if v is None else f"{v:.{digits}g}"


def ratio(a, b):
    return a / b if a is not None and b else None


def verdict(ok):
    return "n/a" if ok is None else ("PASS" if ok else "FAIL")


def timing(res, w, tool, th):
    """hyperfine's user and system seconds (means) of one row, or (None, None)."""
    path = os.path.join(res, "json", f"{w}-{tool}-{th}.json")
    try:
        r = json.load(open(path))["results"][0]
        return r["user"], r["system"]
    except (OSError, KeyError, IndexError, ValueError):
        return None, None


def w1_turns(res):
    """W1 --jobs 1, pil-draft and the decode alone run in turns (w1-turns.tsv: tool, wall, user,
    system per run): medians of each, and the medians of the turns' ratios. None without it."""
    path = os.path.join(res, "w1-turns.tsv")
    if not os.path.isfile(path):
        return None
    runs = {}
    for line in open(path):
        f = line.split()
        if len(f) == 4:
            runs.setdefault(f[0], []).append([float(v) for v in f[1:]])
    ours_runs, pil_runs = runs.get("ours", []), runs.get("pil", [])
    if not ours_runs or not pil_runs:
        return None

    def turn_ratios(a, b):
        speed = [y[0] / x[0] for x, y in zip(a, b)]
        cpu = [(y[1] + y[2]) / (x[1] + x[2]) for x, y in zip(a, b)]
        return speed, cpu

    def medians(r):
        return [statistics.median(x[i] for x in r) for i in range(3)]

    speed, cpu = turn_ratios(ours_runs, pil_runs)
    out = {"n": len(speed), "speed": statistics.median(speed), "speed_min": min(speed),
           "speed_max": max(speed), "cpu": statistics.median(cpu), "ours": medians(ours_runs),
           "pil": medians(pil_runs)}
    if runs.get("floor"):
        speed, cpu = turn_ratios(runs["floor"], pil_runs)
        out.update(ceiling=statistics.median(speed), ceiling_cpu=statistics.median(cpu),
                   floor=medians(runs["floor"]))
    return out


def folder_bytes(path):
    if not os.path.isdir(path):
        return None
    return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))


def corpus_of(res):
    """The corpus folder and its number of photos, as peers.sh noted them in RES/env.txt."""
    path = os.path.join(res, "env.txt")
    env = open(path).read() if os.path.isfile(path) else ""
    m = re.search(r"corpus: (\S+) \((\d+) JPEGs\)", env)
    return (m.group(1), int(m.group(2))) if m else (None, None)


def main(res, work):
    rows = read_tsv(os.path.join(res, "results.tsv"))
    for r in rows:
        r["ips"] = num(r["img_per_s"]) if r["median_s"] != "FAILED" else None
    mem = {r["tool"]: num(r["max_rss_MB"]) for r in read_tsv(os.path.join(res, "peak-memory.tsv"))}
    dbl = read_tsv(os.path.join(res, "doubling.tsv"))
    corpus, n = corpus_of(res)
    # W3 may have run on a few of the photos, in a pass of its own (peers-compare.sh W3_PHOTOS).
    slow = corpus_of(os.path.join(res, "slow"))

    def ours(w, th):
        return next((r for r in rows if r["workload"] == w and r["tool"] == OURS and r["threads"] == th), None)

    def peers(w):
        return [r for r in rows if r["workload"] == w and r["tool"] != OURS]

    out = ["## Quillomar against the peers (same run)"]

    def section(title, header, body):
        if body:
            out.extend(["", title, "", header, "|" + "---|" * header.count(" | ") + "---|"] + body)

    body = []
    for r in rows:
        if r["tool"] != OURS:
            continue
        peak = ""
        if r["workload"] == "W1" and r["threads"] == "def" and mem:
            peak = f"{fmt(mem.get(OURS))} (def), {fmt(mem.get(OURS + '-jobs2'))} (--jobs 2)"
        body.append(f"| {r['workload']} | {r['threads']} | {r['median_s']} | {fmt(r['ips'])} | {r['cpu_s']} | "
                    f"{r['cores_used']} | {r['files']} | {r['max_WxH']} | {peak} |")
    section("Our rows (`quillomar-batch`, threads 1 = `--jobs 1`, def = default jobs):",
            "| workload | threads | median s | img/s | CPU s | cores used | files | max WxH | peak MB |", body)

    lim = next((r for r in rows if r["workload"] == "L" and r["tool"] == "djpeg-scale+cjpeg"), None)
    od1 = ours("W1", "def")
    # The limit row is one process on one core; scale it by the cores our def row kept busy
    # (never below one: a run that waits part of the time still had a whole core).
    cores = max(1.0, num(od1["cores_used"]) or 1.0) if od1 and od1["ips"] else None
    limit = lim["ips"] * cores if lim and lim["ips"] and cores else None
    body = []
    for w in ("W1", "W2", "W3"):
        o1, od = ours(w, "1"), ours(w, "def")
        if not o1 and not od:
            continue
        for p in peers(w):
            body.append(f"| {w} | {p['tool']} | {p['threads']} | {fmt(p['ips'])} | {p['cpu_s'] or 'FAILED'} | "
                        f"{fmt(ratio(o1 and o1['ips'], p['ips']))} | {fmt(ratio(od and od['ips'], p['ips']))} |")
        if w == "W1" and lim:
            o1ips = o1 and o1["ips"]
            body.append(f"| W1 | libjpeg-turbo limit × {fmt(cores)} cores | 1 | {fmt(limit)} | {lim['cpu_s']} | "
                        f"{fmt(ratio(o1ips, lim['ips']))} (to 1 core) | {fmt(ratio(od and od['ips'], limit))} |")
    section("Our images per second divided by each peer row's (above 1 = we are faster):",
            "| workload | peer | threads | peer img/s | peer CPU s | ours 1 / peer | ours def / peer |", body)

    # The targets, each judged on our def row (default jobs).
    targets = []

    def target(name, mine, ref_name, ref_value, factor, unit="img/s", at_most=False):
        want = f"{'≤' if at_most else '≥'} {factor:g} ×"
        if mine is None:
            targets.append((name, "ours FAILED", want, "FAIL"))
        elif ref_value is None:
            targets.append((name, f"{fmt(mine)} {unit}; {ref_name} not measured", want, "n/a"))
        else:
            r = mine / ref_value
            targets.append((name, f"{fmt(mine)} {unit} = {r:.2f} × {ref_name} ({fmt(ref_value)})", want,
                            verdict(r <= factor if at_most else r >= factor)))

    def fastest(w):
        return max((p for p in peers(w) if p["ips"]), key=lambda p: p["ips"], default=None)

    for w, factor in (("W1", 1.5), ("W3", 1.0)):
        f, o = fastest(w), ours(w, "def")
        if o:
            target(f"{w} vs the fastest peer", o["ips"], f and f"{f['tool']} ({f['threads']})" or "a peer",
                   f and f["ips"], factor)
    if od1:
        target("W1 vs the libjpeg-turbo limit", od1["ips"], f"djpeg-scale+cjpeg × {fmt(cores)} cores", limit, 0.75)
    o2 = ours("W2", "def")
    if o2:
        gm = max((p for p in peers("W2") if p["tool"] == "gm-mogrify" and p["ips"]), key=lambda p: p["ips"],
                 default=None)
        pil = next((p for p in peers("W2") if p["tool"] == "pil" and p["ips"]), None)
        target("W2 vs gm-mogrify", o2["ips"], gm and f"gm-mogrify ({gm['threads']}, best)" or "gm-mogrify",
               gm and gm["ips"], 3)
        target("W2 vs Pillow", o2["ips"], "pil", pil and pil["ips"], 1.5)
    if OURS + "-jobs2" in mem:
        j2 = mem[OURS + "-jobs2"]
        target("W1 peak memory, --jobs 2, vs vipsthumbnail", j2, "vipsthumbnail", mem.get("vipsthumbnail"),
               1, "MB", at_most=True)
        target("W1 peak memory, --jobs 2, vs Pillow (pil-thumbnail)", j2, "pil-thumbnail",
               mem.get("pil-thumbnail"), 1.5, "MB", at_most=True)
        if j2 and mem.get("pil-full"):
            targets.append(("(for reference) vs Pillow without draft", f"{fmt(j2)} MB = "
                            f"{fmt(ratio(j2, mem['pil-full']))} × pil-full ({fmt(mem['pil-full'])} MB)", "-", "-"))
    if len(dbl) == 2:
        t1, t2 = num(dbl[0]["median_s"]), num(dbl[1]["median_s"])
        m1, m2 = num(dbl[0]["max_rss_MB"]), num(dbl[1]["max_rss_MB"])
        tr, mr = ratio(t2, t1), ratio(m2, m1)
        targets.append(("Doubled corpus: time", f"{fmt(t2)} s / {fmt(t1)} s = {tr:.3f}" if tr else "n/a", "2 ± 10 %",
                        verdict(None if tr is None else 1.8 <= tr <= 2.2)))
        targets.append(("Doubled corpus: peak memory", f"{fmt(m2)} MB / {fmt(m1)} MB = {mr:.3f}" if mr else "n/a", "1 ± 10 %",
                        verdict(None if mr is None else 0.9 <= mr <= 1.1)))
    section("Targets (ours = default jobs):", "| target | measured | want | result |",
            [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in targets])

    # Per core: our --jobs 1 rows against one-core peers, and W3 per core of every row.
    per_core = []
    o1, draft = ours("W1", "1"), next((p for p in peers("W1") if p["tool"] == "pil-draft" and p["ips"]), None)
    turns = w1_turns(res)
    if turns:
        t = turns
        per_core.append((f"W1 `--jobs 1` vs pil-draft, in turns (median of {t['n']} turns' ratios)",
                         f"{t['speed']:.3f} × (turns {t['speed_min']:.2f}–{t['speed_max']:.2f}); "
                         f"processor time {t['cpu']:.3f} ×", "≥ 1.2 ×", verdict(t["speed"] >= 1.2)))
        per_core.append(("W1 `--jobs 1` system time vs pil-draft, in turns (medians)",
                         f"{t['ours'][2]:.3f} s (user {t['ours'][1]:.3f} s) against {t['pil'][2]:.3f} s "
                         f"(user {t['pil'][1]:.3f} s)", "≤ 1 ×", verdict(t["ours"][2] <= t["pil"][2])))
        if "ceiling" in t:
            per_core.append(("Most any tool on libjpeg-turbo reaches: pil-draft over the decode alone, in turns",
                             f"{t['ceiling']:.3f} × (processor time {t['ceiling_cpu']:.3f} ×)", "", ""))
    if o1 and o1["ips"] and draft:
        r = o1["ips"] / draft["ips"]
        per_core.append(("W1 `--jobs 1` vs pil-draft, hyperfine (each tool's runs in one block)",
                         f"{fmt(o1['ips'])} img/s = {r:.2f} × ({fmt(draft['ips'])})",
                         "≥ 1.2 ×", verdict(r >= 1.2) if not turns else "see the turns"))
        ou, osys = timing(res, "W1", OURS, "1")
        pu, psys = timing(res, "W1", "pil-draft", "1")
        if osys is not None and psys is not None:
            per_core.append(("W1 `--jobs 1` system time vs pil-draft, hyperfine",
                             f"{osys:.2f} s (user {ou:.2f} s) against {psys:.2f} s (user {pu:.2f} s)",
                             "≤ 1 ×", verdict(osys <= psys) if not turns else "see the turns"))

    def core_ips(r):
        cores = num(r["cores_used"])
        return r["ips"] / max(cores, 1e-9) if r and r["ips"] and cores else None

    w3 = [p for p in peers("W3") if core_ips(p)]
    fast = max(w3, key=core_ips, default=None)
    for th in ("1", "def"):
        o = ours("W3", th)
        if o and core_ips(o) and fast:
            r = core_ips(o) / core_ips(fast)
            per_core.append((f"W3 per core, ours {th} vs the fastest peer per core",
                             f"{fmt(core_ips(o))} img/s/core = {r:.2f} × {fast['tool']} ({fast['threads']}) "
                             f"({fmt(core_ips(fast))})", "≥ 3 ×", verdict(r >= 3)))
    sizes = {(p["tool"], p["threads"]): folder_bytes(os.path.join(work, f"W3-{p['tool']}-{p['threads']}"))
             for p in peers("W3")}
    ref = [(b, t) for (t, th), b in sizes.items() if b and t in ("pil", "vips-cli")]
    o = ours("W3", "1") or ours("W3", "def")
    mine = o and folder_bytes(os.path.join(work, f"W3-{OURS}-{o['threads']}"))
    if mine and ref:
        b, t = min(ref)
        per_core.append(("W3 output bytes vs the smaller of Pillow's and vips's",
                         f"{mine / 1e6:.2f} MB = {mine / b:.4f} × {t} ({b / 1e6:.2f} MB)", "≤ 1 ×",
                         verdict(mine <= b)))
    section("Per core and W3 sizes (ours `--jobs 1` unless named):", "| target | measured | want | result |",
            [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in per_core])
    if turns:
        body = [f"| {name} | {v[0]:.3f} | {v[1]:.3f} | {v[2]:.3f} |"
                for name, v in (("quillomar-batch `--jobs 1`", turns["ours"]), ("pil-draft", turns["pil"]),
                                ("libjpeg-turbo decode alone (`bench_draft_decode`)", turns.get("floor")))
                if v]
        section(f"W1 with one job, in turns ({turns['n']} turns; medians, seconds):",
                "| run | wall | user | system |", body)
    body = []
    for r in rows:
        if r["workload"] == "W3" and r["ips"]:
            size = folder_bytes(os.path.join(work, f"W3-{r['tool']}-{r['threads']}"))
            body.append(f"| {r['tool']} | {r['threads']} | {fmt(core_ips(r))} | {r['cores_used']} | "
                        f"{fmt(size and size / 1e6, 5)} |")
    section("W3 (PNG level 9) per core and output size:", "| tool | threads | img/s per core | cores used | out MB |",
            body)

    prev = read_tsv(os.path.join(res, "preview.tsv"))
    if prev:
        body = []
        for pic in dict.fromkeys(r["picture"] for r in prev):
            q = next((r for r in prev if r["picture"] == pic and r["tool"] == OURS), None)
            p = next((r for r in prev if r["picture"] == pic and r["tool"] == "pil"), None)
            qm, pm = num(q and q["median_ms"]), num(p and p["median_ms"])
            body.append(f"| {pic} | {fmt(qm, 4)} | {q and q['best_ms'] or 'n/a'} | {fmt(pm, 4)} | "
                        f"{fmt(ratio(pm, qm))} |")
        section("The destination preview of the default job (ms; Pillow doing the same work in one process):",
                "| picture | ours median | ours best | Pillow median | Pillow / ours |", body)
        q = next((r for r in prev if r["picture"] == "photo-24mp.png" and r["tool"] == OURS), None)
        if q:
            m = num(q["median_ms"])
            out.extend(["", f"Target: the 24-megapixel PNG under 250 ms: {fmt(m, 4)} ms, "
                            f"{verdict(None if m is None else m < 250)}"])

    levels = read_tsv(os.path.join(res, "png-levels.tsv"))
    if levels:
        body = [f"| {r['level']} | {int(r['ours_bytes']) / 1e6:.2f} | {int(r['zlib_bytes']) / 1e6:.2f} | "
                f"{r['size_ratio']} | {r['ours_cpu_s']} | {r['zlib_cpu_s']} | {r['speed_ratio']} | "
                f"{'PASS' if r['smaller'] == 'yes' else 'FAIL'} |" for r in levels]
        section("PNG levels over the corpus: ours (libdeflate) against libpng + zlib, same row filters, "
                "image data only (`bench_png_levels`):",
                "| level | ours MB | zlib MB | ours / zlib | ours CPU s | zlib CPU s | zlib / ours CPU | no larger |",
                body)

    load = os.path.join(res, "load.txt")
    if os.path.isfile(load):
        out.extend(["", "Machine load (`uptime`) at the start and the end of the run:", "", "```",
                    open(load).read().rstrip(), "```"])

    lines = checks(rows, work, corpus, n, slow)
    if lines:
        out += ["", "Checks of our outputs (the last run of each row):", ""] + [f"- {x}" for x in lines]
    print("\n".join(out))


def ext(q):
    """A quotient (Fraction) rounded to a 64-bit significand, ties to even: the x87 extended
    precision our size arithmetic uses (a double would give other sizes: 5312 x 2988 fitted to
    width 640 is 360 rows, not 359)."""
    if q == 0:
        return q
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    m = q * Fraction(2) ** (63 - e)
    return Fraction(round(m)) * Fraction(2) ** (e - 63)


def fitted(w0, h0, box=BOX):
    """Our Fill size for "Use width and height(keep aspect)": the box first takes the picture's
    orientation, then the tighter side sets the scale and the other side is truncated."""
    bw, bh = box
    if (h0 > w0 and bw > bh) or (h0 < w0 and bw < bh):
        bw, bh = bh, bw
    if ext(Fraction(h0, bh)) >= ext(Fraction(w0, bw)):
        return max(1, int(ext(w0 / ext(Fraction(h0, bh))))), bh
    return bw, max(1, int(ext(h0 / ext(Fraction(w0, bw)))))


def checks(rows, work, corpus_all, n_all, slow):
    """Untimed sanity checks: every picture written, W1/W2 at exactly our geometry's size (a
    portrait photo fits 480x640: the box takes the picture's orientation), W2 carries the mark,
    W3 keeps the size."""
    from PIL import Image, ImageChops
    lines = []
    for r in rows:
        if r["tool"] != OURS:
            continue
        name = f"{r['workload']} {r['threads']}"
        corpus, n = slow if r["workload"] == "W3" and slow[0] else (corpus_all, n_all)
        if r["median_s"] == "FAILED":
            lines.append(f"{name}: FAILED (see hyperfine.log)")
            continue
        ok = n is None or int(r["files"]) == n
        line = f"{name}: {r['files']} files" + ("" if ok else f" (want {n}) WRONG")
        d = os.path.join(work, f"{r['workload']}-{OURS}-{r['threads']}")
        if corpus and os.path.isdir(d):
            good, bad, portrait = 0, [], 0
            for f in sorted(os.listdir(d)):
                src = os.path.join(corpus, os.path.splitext(f)[0] + ".jpg")
                if not os.path.isfile(src):
                    bad.append(f"{f} (no source)")
                    continue
                with Image.open(src) as s, Image.open(os.path.join(d, f)) as o:
                    want = fitted(*s.size) if r["workload"] in ("W1", "W2") else s.size
                    fmt_ok = o.format == ("PNG" if r["workload"] == "W3" else "JPEG")
                    portrait += s.size[1] > s.size[0]
                    if o.size == want and fmt_ok:
                        good += 1
                    else:
                        bad.append(f"{f} {o.format} {o.size[0]}x{o.size[1]}, want {want[0]}x{want[1]}")
            what = "our fitted size" if r["workload"] in ("W1", "W2") else "the source's size"
            line += f"; {good} {'JPEG' if r['workload'] != 'W3' else 'PNG'} at {what}"
            if r["workload"] in ("W1", "W2") and portrait:
                line += f" ({portrait} portrait: inside 480x640)"
            if bad:
                line += "; WRONG: " + ", ".join(bad[:5]) + (" ..." if len(bad) > 5 else "")
        lines.append(line)
    d1, d2 = os.path.join(work, f"W1-{OURS}-def"), os.path.join(work, f"W2-{OURS}-def")
    ran = {(r["workload"], r["threads"]) for r in rows if r["tool"] == OURS and r["median_s"] != "FAILED"}
    if {("W1", "def"), ("W2", "def")} <= ran and os.path.isdir(d1) and os.path.isdir(d2):
        names = sorted(set(os.listdir(d1)) & set(os.listdir(d2)))
        marked = 0
        for f in names:
            a, b = Image.open(os.path.join(d1, f)).convert("L"), Image.open(os.path.join(d2, f)).convert("L")
            box = ImageChops.difference(a, b).point(lambda v: 255 if v > 48 else 0).getbbox()
            # The mark: a clear change in the lower half, reaching near the right and bottom edges.
            if box and box[1] >= a.height // 2 and box[2] >= a.width - 40 and box[3] >= a.height - 40:
                marked += 1
        lines.append(f"W2 def against W1 def: a change confined to the lower half and reaching the "
                     f"bottom-right corner (the mark) in {marked} of {len(names)}")
    return lines


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "/tmp/qbench/out")
