#!/usr/bin/env python3
"""Puts the browser build's site together (run by the build, web/web.cmake).

From web/index.html it writes two pages into the site folder:
  index.html        the served page: loads fourstroke.js (and with it fourstroke.wasm), names
                    the web app manifest and the icon, and registers the service worker
  fourstroke.html   the whole program in one file, for a folder or a USB stick: the one-file
                    build's script (the WebAssembly inlined as base64) and the icon inlined, so
                    that it runs when opened with a double-click (file://), with no server
and beside them the ready lessons (lessons.html, whose links open fourstroke.html when it is
opened from a folder), the manifest, the icon (the program's own, web/icon.png) and the
service worker, into which it writes the site's version (a digest of the files it keeps) and
the list of those files.
"""
import argparse
import base64
import hashlib
import json
import pathlib
import shutil
import sys

# Both pages end with the loader (web/loader.js); the one-file page holds the program in front
# of it, as a script the browser does not run by itself.
ONE_FILE_PROGRAM = """<script type="text/plain" id="program">
@PROGRAM@
</script>
"""

SITE_HEAD = """<link rel="icon" href="icon.png" type="image/png">
<link rel="apple-touch-icon" href="icon.png">
<link rel="manifest" href="fourstroke.webmanifest">"""


def page(template, source_link, version, head, loader, one_file):
    text = template.replace("@FOURSTROKE_SOURCE_LINK@", source_link)
    text = text.replace("@FOURSTROKE_VERSION@", version)
    text = text.replace("@FOURSTROKE_HEAD_LINKS@", head)
    if one_file:
        text = text.replace('<html lang="en">', '<html lang="en" data-one-file>', 1)
    return text.replace("@FOURSTROKE_LOADER@", loader)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--web-dir", required=True, type=pathlib.Path)
    parser.add_argument("--site-dir", required=True, type=pathlib.Path)
    parser.add_argument("--one-file-js", required=True, type=pathlib.Path)
    parser.add_argument("--source-link", required=True)
    parser.add_argument("--program-version", required=True, help="the version the footer names")
    args = parser.parse_args()

    template = (args.web_dir / "index.html").read_text(encoding="utf-8")
    loader = "<script>\n" + (args.web_dir / "loader.js").read_text(encoding="utf-8") + "</script>"
    site = args.site_dir
    icon = (args.web_dir / "icon.png").read_bytes()

    shutil.copyfile(args.web_dir / "icon.png", site / "icon.png")
    shutil.copyfile(args.web_dir / "fourstroke.webmanifest", site / "fourstroke.webmanifest")
    shutil.copyfile(args.web_dir / "lessons.html", site / "lessons.html")
    index = page(template, args.source_link, args.program_version, SITE_HEAD, loader, False)
    (site / "index.html").write_text(index, encoding="utf-8")

    program = args.one_file_js.read_text(encoding="utf-8")
    # Inside <script type="text/plain"> the page's parser ends the script at "</script" and
    # changes state at "<!--": the program holds neither.
    for marker in ("</script", "<!--"):
        if marker in program.lower():
            sys.exit(f"make_site.py: the one-file program holds {marker!r}; it cannot be inlined")
    icon_link = ('<link rel="icon" type="image/png" href="data:image/png;base64,' +
                 base64.b64encode(icon).decode("ascii") + '">')
    one_file = page(template, args.source_link, args.program_version, icon_link,
                    ONE_FILE_PROGRAM.replace("@PROGRAM@", program.rstrip("\n")) + loader, True)
    (site / "fourstroke.html").write_text(one_file, encoding="utf-8")

    # The files the service worker keeps, and the version: a digest of all of them.
    kept = {"./": index.encode("utf-8")}
    names = ["fourstroke.js", "fourstroke.wasm", "lessons.html", "fourstroke.html",
             "fourstroke.webmanifest", "icon.png"]
    # The source archive, when the page links to the copy beside it (not to a web address).
    if "/" not in args.source_link and (site / args.source_link).is_file():
        names.append(args.source_link)
    for name in names:
        kept[name] = (site / name).read_bytes()
    digest = hashlib.sha256()
    for name, data in kept.items():
        digest.update(name.encode("utf-8") + b"\0" + hashlib.sha256(data).digest())
    worker = (args.web_dir / "service-worker.js").read_text(encoding="utf-8")
    worker = worker.replace("@FOURSTROKE_SITE_VERSION@", digest.hexdigest()[:16])
    worker = worker.replace('["@FOURSTROKE_SITE_FILES@"]', json.dumps(list(kept)))
    (site / "service-worker.js").write_text(worker, encoding="utf-8")


if __name__ == "__main__":
    main()
