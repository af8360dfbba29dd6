#!/usr/bin/env python3
"""Prints one report's html rendering to pdf with headless Chromium and
checks what a browser's print gives: every page after the first starts with
the detail's column headings (the grid's captions, in order), and no page
ends with a group heading line (--not-last, a pattern for that line).

check_html_print.py --host BIN --database FDB --layouts DIR --work DIR
                    [--not-last REGEX] REPORT [NAME=VALUE ...]
"""
import json
import os
import re
import shutil

from check_pdf import fail, report_arguments, run


def lines_of(page):
    return [line.strip() for line in page.splitlines() if line.strip()]


def main():
    parser = report_arguments()
    parser.add_argument("--not-last")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    html = os.path.abspath(os.path.join(args.work, args.report + ".html"))
    pdf = os.path.abspath(os.path.join(args.work, args.report + "-print.pdf"))
    profile = os.path.abspath(os.path.join(args.work, "chromium-profile"))
    run([args.host, "--database", args.database, args.report] + args.params +
        ["--format", "html", "--output", html])
    shutil.rmtree(profile, ignore_errors=True)
    run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", f"--user-data-dir={profile}", "--no-pdf-header-footer", f"--print-to-pdf={pdf}",
         "file://" + html], timeout=300)
    shutil.rmtree(profile, ignore_errors=True)

    layout = json.load(open(os.path.join(args.layouts, args.report + ".json"), encoding="utf-8"))
    captions = [c["caption"] for c in layout.get("columns", []) if c.get("caption")]
    if not captions:
        fail(f"{args.report} não tem colunas com título")
    headings = re.compile(r"\s+".join(re.escape(c) for c in captions))

    info = run(["pdfinfo", pdf]).decode()
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    if pages < 2:
        fail(f"a impressão tem {pages} página: nada a conferir")
    for n in range(1, pages + 1):
        page = lines_of(run(["pdftotext", "-layout", "-enc", "UTF-8", "-f", str(n), "-l", str(n),
                             pdf, "-"]).decode())
        if not page:
            fail(f"página {n} da impressão em branco")
        # The column headings come first, under the group's line kept with them.
        if n > 1 and not any(headings.search(line) for line in page[:3]):
            fail(f"página {n} da impressão não começa com os títulos das colunas: {page[:3]}")
        if args.not_last and n < pages and re.search(args.not_last, page[-1]):
            fail(f"página {n} da impressão termina com a linha de grupo '{page[-1]}'")
    print(f"{args.report}: {pages} página(s) impressa(s) pelo navegador, títulos em todas")


if __name__ == "__main__":
    main()
