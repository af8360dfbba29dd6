#!/usr/bin/env python3
"""Checks one report's pdf rendering against its jsonl trace, with Debian's
poppler-utils and qpdf:

  - qpdf --check passes;
  - the structural rules of PDF/A-2b hold (archive_rules.py);
  - made again at the same SOURCE_DATE_EPOCH, the file is the same bytes;
  - pdffonts lists every font as embedded;
  - the text of every page holds the title and "Página N de M";
  - the printed values of the trace appear in the text in the same order;
  - the first pages, rendered at a low resolution, match the committed
    reference PNGs within a small tolerance (--update writes them).

check_pdf.py --host BIN --database FDB --layouts DIR --work DIR
             [--reference PREFIX --pages N] [--update] REPORT [NAME=VALUE ...]
"""
import argparse
import json
import os
import re
import struct
import subprocess
import sys
import zlib

from archive_rules import archive_problems

# Issued at a fixed moment, so that pages compare alike from run to run.
FIXED_EPOCH = "1735689600"  # 2025-01-01 00:00 UTC


def run(args, **kw):
    result = subprocess.run(args, capture_output=True, **kw)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}):\n"
                 f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result.stdout


def fail(message):
    sys.exit("FALHOU: " + message)


def read_png_gray(path):
    """Width, height and grey pixel bytes of an 8-bit grey or RGB PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} não é um PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 1
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            if depth != 8 or colour not in (0, 2) or interlace:
                fail(f"{path}: só PNG de 8 bits, cinza ou RGB, sem entrelaçamento")
            channels = 1 if colour == 0 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    grey = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if channels == 1:
            grey += row
        else:
            grey += bytes(sum(row[i:i + 3]) // 3 for i in range(0, stride, 3))
        previous = row
    return width, height, bytes(grey)


def differing_share(a, b):
    """The share of pixels that differ by more than a faint shade."""
    wa, ha, pa = a
    wb, hb, pb = b
    if (wa, ha) != (wb, hb):
        return 1.0
    differing = sum(1 for x, y in zip(pa, pb) if abs(x - y) > 48)
    return differing / len(pa)


def drawn_order(trace, placed_after):
    """The trace's section prints in the order the page shows them: a
    section placed after another waits for that one's next print."""
    held, held_for = [], None
    for line in trace.splitlines():
        event = json.loads(line)
        if event["event"] != "section":
            continue
        section = event["section"]
        if held and section != held_for:
            yield from held
            held = []
        if section in placed_after:
            held.append(event)
            held_for = placed_after[section]
            continue
        yield event
        if section == held_for:
            yield from held
            held = []
    yield from held


def printed_values(trace, layout):
    """The values the layout prints, in the order the page shows them."""
    items = {}
    for number, section in layout.get("sections", {}).items():
        items[int(number)] = [("params", i["param"]) if "param" in i else ("row", i["field"])
                              for i in section.get("items", []) if "param" in i or "field" in i]
    placed_after = {int(number): section["placed_after"]
                    for number, section in layout.get("sections", {}).items()
                    if "placed_after" in section}
    values = []
    for event in drawn_order(trace, placed_after):
        known = {"params": {k.lower(): v for k, v in event["params"].items()},
                 "row": {k.lower(): v for k, v in event.get("row", {}).items()}}
        for where, name in items.get(event["section"], []):
            value = " ".join(known[where].get(name.lower(), "").split())
            if value:
                # A long value may wrap or be cut: its first words are enough.
                values.append(value if len(value) <= 20 else " ".join(value.split()[:3]))
    return values


def report_arguments():
    """The arguments every document check takes: the host, the database,
    the layouts, a work directory, and the report with its parameters."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--layouts", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("report")
    parser.add_argument("params", nargs="*")
    return parser


def main():
    parser = report_arguments()
    parser.add_argument("--reference")
    parser.add_argument("--pages", type=int, default=1)
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH=FIXED_EPOCH)
    base = [args.host, "--database", args.database, args.report] + args.params
    pdf = os.path.join(args.work, args.report + ".pdf")
    run(base + ["--format", "pdf", "--output", pdf], env=env)
    trace = run(base + ["--format", "jsonl"], env=env).decode()
    layout = json.load(open(os.path.join(args.layouts, args.report + ".json"), encoding="utf-8"))

    run(["qpdf", "--check", pdf])
    problems = archive_problems(pdf)
    if problems:
        fail("não é PDF/A-2b:\n  " + "\n  ".join(problems))
    again = os.path.join(args.work, args.report + "-again.pdf")
    run(base + ["--format", "pdf", "--output", again], env=env)
    if open(pdf, "rb").read() != open(again, "rb").read():
        fail("o mesmo documento, feito de novo no mesmo instante, saiu com outros bytes")
    os.remove(again)

    fonts = run(["pdffonts", pdf]).decode().splitlines()[2:]
    if not fonts:
        fail("nenhuma fonte no documento")
    for row in fonts:
        # name type encoding emb sub uni object ID: "emb" is the fifth field from the end.
        if row.split()[-5] != "yes":
            fail("fonte não embutida: " + row)

    info = run(["pdfinfo", pdf]).decode()
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    title = layout.get("title", args.report)
    if not re.search(r"^Title:\s+" + re.escape(title) + "$", info, re.M):
        fail("título do documento ausente em pdfinfo:\n" + info)
    text = []
    for n in range(1, pages + 1):
        page = run(["pdftotext", "-layout", "-enc", "UTF-8", "-f", str(n), "-l", str(n), pdf, "-"]).decode()
        if title not in page:
            fail(f"página {n} sem o título '{title}'")
        if f"Página {n} de {pages}" not in page:
            fail(f"página {n} sem 'Página {n} de {pages}'")
        text.append(page)
    flat = " ".join(" ".join(text).split())
    at = 0
    for value in printed_values(trace, layout):
        found = flat.find(value, at)
        if found < 0:
            fail(f"valor '{value}' não aparece (na ordem) no texto do documento")
        at = found

    if args.reference:
        for n in range(1, min(args.pages, pages) + 1):
            prefix = os.path.join(args.work, f"{args.report}-{n}")
            run(["pdftoppm", "-png", "-gray", "-r", "30", "-f", str(n), "-l", str(n),
                 "-singlefile", pdf, prefix])
            reference = f"{args.reference}-{n}.png"
            if args.update:
                with open(prefix + ".png", "rb") as src, open(reference, "wb") as dst:
                    dst.write(src.read())
                continue
            share = differing_share(read_png_gray(prefix + ".png"), read_png_gray(reference))
            if share > 0.01:
                fail(f"página {n} difere da referência {reference} em {share:.1%} dos pontos")
    print(f"{args.report}: {pages} página(s) conferida(s)")


if __name__ == "__main__":
    main()
