#!/usr/bin/env python3
"""Makes the manual doc/ZIRMMENU.DOC from the operator's manual docs/manual.md, so that both
say the same things.

The manual is the text file the help's manual reader and the configuration's manual list
show: code page 437, lines ended by carriage return and line feed, a title page, a table
of contents whose entries follow a leader of four dots and a blank and which ends with the
publisher's line (the word ZRM and COMPUTER), then one chapter per entry, each opened by
character 254, a blank and the entry's text. Pages of 56 lines end with "PAGE: n".

The chapters are the introduction of docs/manual.md (the text before its first section) and
its sections. Text
between "<!-- manual: skip -->" and "<!-- manual: end -->" stays out of the manual.

Usage: manual.py [--check]. With --check, writes nothing and fails when
doc/ZIRMMENU.DOC is not what docs/manual.md makes now.
"""

import os
import re
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "docs", "manual.md")
CMAKE = os.path.join(ROOT, "CMakeLists.txt")
MANUAL = os.path.join(ROOT, "doc", "ZIRMMENU.DOC")

WIDTH = 72
PAGE_LINES = 56
# The manual reader shows the file in blocks of 512 bytes, each from the start of a new
# row. A block therefore holds whole lines only: its last line ends with a carriage return
# alone (the next block's own line break moves on, so no empty row appears), and the bytes
# left over are blanks at the ends of its lines, from the last line back. A row of the
# reader holds at most SCREEN_LINE characters without wrapping onto the next.
BLOCK = 512
SCREEN_LINE = 79
FRONT_WIDTH = 71
LEADER = ".... "
CHAPTER_MARK = "\u25a0"  # code page 437 byte 254
PUBLISHER_LINE = "Published by the ZRM COMPUTER group"

# Characters the code page does not hold, and what stands for them.
SUBSTITUTES = {
    "\u2192": "->",  # 26 in the code page would end a line for the line readers
    "\u2190": "<-",
    "\u2014": "-",
    "\u2013": "-",
    "\u2018": "'",
    "\u2019": "'",
    "\u201c": '"',
    "\u201d": '"',
    "\u2026": "...",
}


def version():
    with open(CMAKE, encoding="utf-8") as f:
        match = re.search(r"project\(\w+ VERSION (\d+)\.(\d+)", f.read())
    return f"{match.group(1)}.{match.group(2)}"


def plain(text):
    """Markdown inline marks removed: code, emphasis, links."""
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    text = text.replace("`", "")
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    return text


def wrap(text, indent="", hanging=None):
    hanging = indent if hanging is None else hanging
    return textwrap.wrap(
        plain(text),
        WIDTH,
        initial_indent=indent,
        subsequent_indent=hanging,
        break_long_words=False,
        break_on_hyphens=False,
    ) or [""]


def table_lines(rows):
    """A Markdown table as text: aligned columns when they fit, else one block per row."""
    # A pipe written as a backslash and a bar belongs to the cell's text.
    cells = [
        [plain(c.strip()).replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row.strip().strip("|"))]
        for row in rows
    ]
    cells = [r for r in cells if not all(re.fullmatch(r":?-+:?", c) for c in r)]
    header, body = cells[0], cells[1:]
    columns = len(header)
    widths = [max(len(r[i]) if i < len(r) else 0 for r in cells) for i in range(columns)]
    if sum(widths) + 2 * (columns - 1) + 2 <= WIDTH:
        out = []
        for n, row in enumerate(cells):
            out.append(("  " + "  ".join(row[i].ljust(widths[i]) for i in range(len(row)))).rstrip())
            if n == 0:
                out.append("  " + "  ".join("-" * w for w in widths))
        return out
    out = []
    for row in body:
        out.extend(wrap(row[0], "  "))
        for i in range(1, len(row)):
            label = header[i] + ": " if columns > 2 and header[i] else ""
            out.extend(wrap(label + row[i], "      "))
    return out


def block_lines(block):
    """One Markdown block (lines without blank ones between them) as text lines."""
    first = block[0]
    if first.startswith("    "):
        return [line[2:].rstrip() for line in block]
    if first.lstrip().startswith("|"):
        return table_lines(block)
    if first.startswith("### "):
        title = plain(first[4:].strip())
        return [title, "-" * len(title)]
    out = []
    item = None
    for line in block:
        bullet = re.match(r"^(\s*)([-*]|\d+\.) (.*)$", line)
        if bullet:
            if item:
                out.extend(wrap(item[1], item[0], item[0] + " " * item[2]))
            depth = len(bullet.group(1)) // 2
            marker = bullet.group(2)
            indent = "  " * (depth + 1)
            item = [indent, marker + " " + bullet.group(3), len(marker) + 1]
        elif item:
            item[1] += " " + line.strip()
        else:
            item = ["", line.strip(), 0]
    if item:
        out.extend(wrap(item[1], item[0], item[0] + " " * item[2]))
    return out


def section_lines(text):
    """The text of one section of docs/manual.md as manual lines."""
    text = re.sub(r"<!-- manual: skip -->.*?<!-- manual: end -->", "", text, flags=re.S)
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    blocks, current = [], []
    for line in text.split("\n"):
        if not line.strip():
            if current:
                blocks.append(current)
                current = []
            continue
        # A code block continues an indented block; anything else that is indented is the
        # continuation of a list item.
        current.append(line)
    if current:
        blocks.append(current)
    out = []
    for block in blocks:
        # A picture alone has no text for the manual.
        if not plain(" ".join(block)).strip():
            continue
        lines = block_lines(block)
        if out:
            out.append("")
        out.extend(lines)
    return out


def chapters():
    """(title, lines) of each chapter, in the order of docs/manual.md."""
    with open(SOURCE, encoding="utf-8") as f:
        source = f.read()
    parts = re.split(r"^## (.+)$", source, flags=re.M)
    intro = re.sub(r"^# .*$", "", parts[0], count=1, flags=re.M)
    result = [("INTRODUCTION", section_lines(intro))]
    for heading, body in zip(parts[1::2], parts[2::2]):
        heading = heading.strip()
        result.append((plain(heading).upper(), section_lines(body)))
    return result


def centred(text):
    return " " * ((80 - len(text)) // 2) + text


def paginate(lines, first_page):
    """The lines with "PAGE: n" closing every page; returns them and the next page."""
    out = []
    page = first_page
    for i, line in enumerate(lines):
        out.append(line)
        if (i + 1) % PAGE_LINES == 0:
            out.extend(["", f"PAGE: {page}".rjust(WIDTH), ""])
            page += 1
    out.extend(["", f"PAGE: {page}".rjust(WIDTH), ""])
    return out, page + 1


def manual_text():
    found = chapters()
    front = [
        "",
        centred("ZIRM MENU"),
        centred("A Menu Shell for Linux Terminals"),
        centred("Version " + version()),
        "",
        centred("USER MANUAL"),
        "",
        "",
        centred("TABLE OF CONTENTS"),
        "",
    ]
    # The table of contents has one line per chapter, so the front matter's length, and
    # with it the page each chapter starts on, is known before the pages are counted.
    toc_length = len(found) + 2
    body = []
    starts = []
    page_of_body = (len(front) + toc_length) // PAGE_LINES + 2
    for title, lines in found:
        starts.append(page_of_body + len(body) // PAGE_LINES)
        body.extend([CHAPTER_MARK + " " + title, ""] + lines + ["", ""])
    toc = [f"   Page {start:3d} {LEADER}{title}" for (title, _), start in zip(found, starts)]
    toc += ["", " " * 12 + LEADER + PUBLISHER_LINE]
    front_pages, next_page = paginate(front + toc, 1)
    body_pages, _ = paginate(body, next_page)
    # The reader opens with its first two blocks: front lines filled with blanks to
    # FRONT_WIDTH make them seven lines each, few enough to stay on one screen, so that it
    # opens on the title.
    return [line.ljust(FRONT_WIDTH) for line in front_pages] + body_pages


def blocks(lines):
    """The lines laid out in the reader's blocks: each block BLOCK bytes of whole lines, the
    last one too (so that End in the reader lands on a block). Where the blanks a block has
    left over do not fit at the ends of its lines, an empty line closes the block (a row
    the reader shows empty)."""
    long = [line for line in lines if len(line) > SCREEN_LINE]
    if long:
        raise ValueError(f"lines longer than {SCREEN_LINE} characters in docs/manual.md: " + "; ".join(map(repr, long)))
    lines = list(lines)
    out = []
    i = 0
    while i < len(lines):
        # Lines i..k-1 with a line end between each two and a carriage return after the
        # last (the file's last line ends with a carriage return and a line feed).
        k, used = i, -1
        while k < len(lines) and used + len(lines[k]) + 2 <= BLOCK - (k + 1 == len(lines)):
            used += len(lines[k]) + 2
            k += 1
        end = "\r\n" if k == len(lines) else "\r"
        block = list(lines[i:k])
        left = BLOCK - (sum(len(line) for line in block) + 2 * len(block) - 2 + len(end))
        room = sum(SCREEN_LINE - len(line) for line in block)
        if left > room:
            lines.insert(k, "")
            continue
        for n in range(len(block) - 1, -1, -1):
            add = min(left, SCREEN_LINE - len(block[n]))
            block[n] += " " * add
            left -= add
        out.append("\r\n".join(block) + end)
        i = k
    return "".join(out)


def substituted(line):
    for char, substitute in SUBSTITUTES.items():
        line = line.replace(char, substitute)
    return line


def encoded(text):
    return text.encode("cp437", errors="replace")


def main():
    check = sys.argv[1:] == ["--check"]
    data = encoded(blocks([substituted(line) for line in manual_text()]))
    if check:
        try:
            with open(MANUAL, "rb") as f:
                current = f.read()
        except OSError:
            current = b""
        if current != data:
            print("doc/ZIRMMENU.DOC is not what docs/manual.md makes now: run scripts/manual.py", file=sys.stderr)
            return 1
        print("manual: current")
        return 0
    os.makedirs(os.path.dirname(MANUAL), exist_ok=True)
    temp = MANUAL + ".new"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, MANUAL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
