#!/usr/bin/python3
"""CSV_FILE JSON_LINES_FILE: reads the CSV with the csv module and checks
that its header names every leaf of each JSON line by its dotted path, and
that each row holds the line's values: numbers equal as numbers, texts as
texts, true/false, null as an empty field, a list of texts joined by "; ".
Prints "N rows equal" or what differs, exit status 0 or 1."""
import csv
import json
import sys


def leaves(value, path=""):
    if isinstance(value, dict):
        for key, member in value.items():
            yield from leaves(member, f"{path}.{key}" if path else key)
    else:
        yield path, value


def same(cell, value):
    if value is None:
        return cell == ""
    if isinstance(value, bool):
        return cell == ("true" if value else "false")
    if isinstance(value, (int, float)):
        return cell != "" and float(cell) == value
    if isinstance(value, list):
        return cell == "; ".join(value)
    return cell == value


def main():
    csv_path, json_path = sys.argv[1:3]
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(json_path, encoding="utf-8") as f:
        lines = [json.loads(line) for line in f if line.strip()]
    header, rows = rows[0], rows[1:]
    problems = []
    if len(rows) != len(lines):
        problems.append(f"{len(rows)} rows against {len(lines)} JSON lines")
    for n, (row, line) in enumerate(zip(rows, lines), start=1):
        fields = list(leaves(line))
        if [path for path, _ in fields] != header:
            problems.append(f"row {n}: header {header} against keys {[p for p, _ in fields]}")
            continue
        for cell, (path, value) in zip(row, fields):
            if not same(cell, value):
                problems.append(f"row {n}: {path} is {cell!r} against {value!r}")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"{len(rows)} rows equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
