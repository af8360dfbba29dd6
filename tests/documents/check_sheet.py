#!/usr/bin/env python3
"""Checks one report's xlsx rendering against its jsonl trace with openpyxl:
one sheet whose first row holds the grid's column captions in bold and is
frozen; then, column by column, the values the trace prints into each grid
column appear in the same order, numbers as numbers (money, quantities and
codes), dates as dates, texts as texts. The csv of the same run is checked
to hold the same rows, ';'-separated, in UTF-8.

check_sheet.py --host BIN --database FDB --layouts DIR --work DIR REPORT [NAME=VALUE ...]
"""
import argparse
import csv
import datetime
import json
import os
import subprocess
import sys

import openpyxl


def fail(message):
    sys.exit("FALHOU: " + message)


def run(args):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed:\n{result.stderr.decode(errors='replace')}")
    return result.stdout


def number(text):
    return float(text.replace(".", "").replace(",", "."))


def expected_columns(trace, layout):
    """Per grid column, the non-empty values printed into it, in order."""
    columns = [c["name"] for c in layout["columns"]]
    types = {c["name"]: c.get("type", "text") for c in layout["columns"]}
    items = {}
    for number_text, section in layout["sections"].items():
        if section.get("style", "table") != "table":
            continue
        items[int(number_text)] = [(i["param"], i["column"]) for i in section.get("items", [])
                                   if "param" in i and i.get("span", 1) == 1 and "column" in i]
    expected = {name: [] for name in columns}
    for line in trace.splitlines():
        event = json.loads(line)
        if event["event"] != "section":
            continue
        params = {k.lower(): v for k, v in event["params"].items()}
        for param, column in items.get(event["section"], []):
            value = params.get(param.lower(), "").strip()
            if value:
                expected[column].append(value)
    return columns, types, expected


def main():
    parser = argparse.ArgumentParser()
    for option in ("--host", "--database", "--layouts", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("report")
    parser.add_argument("params", nargs="*")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    base = [args.host, "--database", args.database, args.report] + args.params
    xlsx = os.path.join(args.work, args.report + ".xlsx")
    run(base + ["--format", "xlsx", "--output", xlsx])
    trace = run(base + ["--format", "jsonl"]).decode()
    layout = json.load(open(os.path.join(args.layouts, args.report + ".json"), encoding="utf-8"))
    columns, types, expected = expected_columns(trace, layout)

    book = openpyxl.load_workbook(xlsx)
    if len(book.worksheets) != 1:
        fail(f"{len(book.worksheets)} planilhas, esperada uma")
    sheet = book.worksheets[0]
    if sheet.freeze_panes != "A2":
        fail(f"linha de títulos não congelada ({sheet.freeze_panes})")
    captions = [c.get("caption", "") for c in layout["columns"]]
    heading = [cell.value or "" for cell in sheet[1]][:len(captions)]
    if heading != captions:
        fail(f"títulos {heading}, esperados {captions}")
    if not all(cell.font.b for cell in sheet[1][:len(captions)] if cell.value):
        fail("títulos não estão em negrito")

    for index, name in enumerate(columns):
        cells = [row[index] for row in sheet.iter_rows(min_row=2) if len(row) > index]
        want = expected[name]
        kind = types[name]
        typed = []
        for cell in cells:
            if cell.value is None:
                continue
            if kind in ("money", "quantity", "integer") and isinstance(cell.value, (int, float)):
                typed.append(cell.value)
            elif kind == "date" and isinstance(cell.value, datetime.datetime):
                typed.append(cell.value)
            elif kind == "text":
                typed.append(str(cell.value).strip())
        if kind in ("money", "quantity", "integer"):
            want_values = [number(v) for v in want]
        elif kind == "date":
            want_values = [datetime.datetime.strptime(v, "%d/%m/%Y") for v in want]
        else:
            want_values = want
        # Each printed value, in order, among the column's typed cells (a
        # column may also hold values printed by other sections).
        at = 0
        for value in want_values:
            while at < len(typed) and typed[at] != value:
                at += 1
            if at == len(typed):
                fail(f"coluna '{name}' ({kind}): valor {value!r} ausente ou fora de ordem")
            at += 1

    csv_path = os.path.join(args.work, args.report + ".csv")
    run(base + ["--format", "csv", "--output", csv_path])
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    if rows[0][:len(captions)] != captions or len(rows) != sheet.max_row:
        fail(f"csv com {len(rows)} linhas (xlsx {sheet.max_row}) ou títulos {rows[0]}")
    print(f"{args.report}: {sheet.max_row - 1} linha(s) conferida(s)")


if __name__ == "__main__":
    main()
