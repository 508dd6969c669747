#!/usr/bin/env python3
"""Merges the --report files of the shares of one run into one report, ordered by the index of
each picture in the whole list, and prints a summary on standard error.

    merge-reports.py [-o MERGED] [--list LIST | --list0 LIST] REPORT...

With the list the run read, a picture missing at its end is noticed too.

When an index appears in several reports (a share run again, with or without --resume), the
line of the last report given counts, unless it says "not processed" and an earlier one has an
outcome. A report cut short (a share killed while writing a line) is read up to that line.
Exit status: 0 when every index from 0 to the highest is present and every picture was written
or skipped; 1 otherwise (failed, not processed or missing pictures); 2 for a usage error.
"""
import json
import sys


def read_report(path, lines, warnings):
    try:
        report = open(path, "rb")
    except OSError as error:
        warnings.append(f"{path}: {error.strerror}")
        return
    with report:
        for number, raw in enumerate(report, 1):
            try:
                if not raw.endswith(b"\n"):
                    raise ValueError("cut short")
                line = json.loads(raw)
                index = int(line["index"])
                line["outcome"]
            except (ValueError, KeyError, TypeError):
                warnings.append(f"{path}: line {number} is damaged; read as far as it goes")
                return
            earlier = lines.get(index)
            if earlier is None or line["outcome"] != "not processed" or \
                    earlier["outcome"] == "not processed":
                lines[index] = line


def main(argv):
    merged_path, total = None, None
    while len(argv) >= 2 and argv[0] in ("-o", "--list", "--list0"):
        if argv[0] == "-o":
            merged_path = argv[1]
        else:
            with open(argv[1], "rb") as listed:
                entries = listed.read().split(b"\n" if argv[0] == "--list" else b"\0")
            total = len(entries) - (1 if entries[-1] == b"" else 0)
        argv = argv[2:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    lines, warnings = {}, []
    for path in argv:
        read_report(path, lines, warnings)
    out = open(merged_path, "w", encoding="utf-8") if merged_path else sys.stdout
    for index in sorted(lines):
        out.write(json.dumps(lines[index], sort_keys=True, separators=(",", ":"),
                             ensure_ascii=False) + "\n")
    if merged_path:
        out.close()
    counts = {}
    for line in lines.values():
        counts[line["outcome"]] = counts.get(line["outcome"], 0) + 1
    end = total if total is not None else (max(lines) + 1 if lines else 0)
    missing = [i for i in range(end) if i not in lines]
    for warning in warnings:
        print("warning: " + warning, file=sys.stderr)
    summary = ", ".join(f"{counts.get(o, 0)} {o}"
                        for o in ("written", "skipped", "failed", "not processed"))
    print(f"{len(lines)} pictures in {len(argv)} reports: {summary}"
          + (f"; {len(missing)} missing (first index {missing[0]})" if missing else ""),
          file=sys.stderr)
    whole = not missing and counts.get("failed", 0) == 0 and counts.get("not processed", 0) == 0
    return 0 if whole else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
