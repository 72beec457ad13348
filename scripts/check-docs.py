#!/usr/bin/env python3
"""Checks the relative links of README.md and docs/*.md.

Every link that is not to another site ([text](target), [name]: target, <a href>, <img src>)
must name a file or folder of the clone, and a #anchor must name a heading of the page it
points to, as GitHub makes the anchors of headings (lower case, punctuation dropped, blanks
made hyphens, -1, -2 ... after repeats) or an id= / name= in the page's HTML. Links inside
code blocks, code spans and HTML comments are not links; #L12 (or #L12-L20) may point at a
line of any other file. A broken link is named with its file and line, and the exit status is
then 1.

    scripts/check-docs.py            checks README.md and docs/*.md of this clone
    scripts/check-docs.py FILE ...   checks the Markdown files named
"""

import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

ROOT = Path(__file__).resolve().parent.parent

FENCE = re.compile(r"^\s{0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]"
                         r"\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML_LINK = re.compile(r"<(?:a|img|source|iframe)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']",
                       re.IGNORECASE)
HTML_ID = re.compile(r"\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
LINE_ANCHOR = re.compile(r"^L\d+(-L\d+)?$")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^//")


def prose_lines(text):
    """The page's lines with their numbers: code blocks and HTML comments left out, code spans
    blanked."""
    fence = None
    in_comment = False
    for number, line in enumerate(text.splitlines(), start=1):
        opened = FENCE.match(line)
        if fence is not None:
            if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                fence = None
            continue
        if opened and not in_comment:
            fence = opened.group(1)
            continue
        kept = []
        rest = line
        while rest:
            if in_comment:
                end = rest.find("-->")
                if end < 0:
                    rest = ""
                else:
                    in_comment = False
                    rest = rest[end + 3:]
            else:
                start = rest.find("<!--")
                if start < 0:
                    kept.append(rest)
                    rest = ""
                else:
                    kept.append(rest[:start])
                    in_comment = True
                    rest = rest[start + 4:]
        yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), " ".join(kept))


def heading_text(markdown):
    """A heading as GitHub shows it: links by their text, emphasis and code marks away."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "").replace("*", "")


def slug(text):
    """GitHub's anchor for a heading's text."""
    result = []
    for character in heading_text(text).strip().lower():
        category = unicodedata.category(character)
        if character in " -":
            result.append("-" if character == " " else character)
        elif character == "_" or category[0] in "LN" or category == "Mn":
            result.append(character)
    return "".join(result)


_anchor_cache = {}


def anchors(path):
    """Every anchor a Markdown page offers: its headings' and the ids of its HTML."""
    if path in _anchor_cache:
        return _anchor_cache[path]
    found = set()
    seen = {}
    text = path.read_text(encoding="utf-8")
    fence = None
    for line in text.splitlines():
        opened = FENCE.match(line)
        if fence is not None:
            if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                fence = None
            continue
        if opened:
            fence = opened.group(1)
            continue
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ID.findall(line))
    _anchor_cache[path] = found
    return found


def targets(line):
    for pattern in (INLINE_LINK, REFERENCE, HTML_LINK):
        for match in pattern.finditer(line):
            yield match.group(1)


def check(page):
    """The broken links of one page, as 'file:line: message'."""
    problems = []
    shown = page.relative_to(ROOT) if page.is_relative_to(ROOT) else page
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for target in targets(line):
            if not target or EXTERNAL.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part.split("?", 1)[0])
            linked = (page.parent / file_part).resolve() if file_part else page
            where = f"{shown}:{number}"
            if file_part and not linked.exists():
                problems.append(f"{where}: '{target}': no such file")
                continue
            if not linked.is_relative_to(ROOT):
                problems.append(f"{where}: '{target}': outside the clone")
                continue
            if anchor:
                if linked.is_dir() or (linked.suffix.lower() != ".md"
                                       and not LINE_ANCHOR.match(anchor)):
                    problems.append(f"{where}: '{target}': an anchor into a file that is "
                                    "not a page")
                elif linked.suffix.lower() != ".md":
                    pass  # a line of a source file, as GitHub shows it
                elif unquote(anchor) not in anchors(linked):
                    problems.append(f"{where}: '{target}': no heading '#{anchor}' in "
                                    f"{linked.relative_to(ROOT)}")
    return problems


def main(arguments):
    if arguments:
        pages = [Path(name).resolve() for name in arguments]
    else:
        pages = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))
    problems = []
    for page in pages:
        if not page.is_file():
            problems.append(f"{page}: no such page")
            continue
        problems.extend(check(page))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-docs: {len(problems)} broken link(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
