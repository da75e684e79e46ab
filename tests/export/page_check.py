#!/usr/bin/python3
"""Checks printable pages: HTML5 parse errors (html5lib), and a real headless
Chromium that loads a page, whose DOM text and print call are compared with
what the test expects.

  page_check.py validate PAGE...
  page_check.py browser CHROMIUM PAGE EXPECT_JSON WORKDIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

import html5lib

# Runs before the page's own script: counts window.print calls and notes how
# long after the load event the first one came.
RECORDER = (
    "<script>(function(){var loadedAt=-1,calls=0;"
    "window.addEventListener('load',function(){loadedAt=performance.now();});"
    "window.print=function(){calls++;var root=document.documentElement;"
    "root.setAttribute('data-print-calls',String(calls));"
    "if(calls==1)root.setAttribute('data-print-delay',"
    "String(loadedAt<0?-1:Math.round(performance.now()-loadedAt)));};"
    "window.addEventListener('load',function(){var p=[];"
    "for(var i=0;i<document.links.length;i++)p.push(document.links[i].protocol);"
    "document.documentElement.setAttribute('data-link-protocols',p.join(' '));});"
    "})();</script>\n"
)
SAFE_PROTOCOLS = {"http:", "https:", "mailto:", "file:"}
HEAD_MARK = '<meta charset="utf-8">\n'


def validate(paths):
    failed = 0
    for path in paths:
        parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
        with open(path, "rb") as f:
            parser.parse(f.read())
        for pos, code, data in parser.errors:
            print(f"{path}:{pos[0]}:{pos[1]}: {code} {data}")
            failed += 1
    return failed == 0


def visible_text(element, out, with_tail=True):
    """Text a reader sees: no script or style, an image's alt text in its place."""
    tag = element.tag.split("}")[-1] if isinstance(element.tag, str) else ""
    if tag == "img":
        out.append(element.get("alt", ""))
    if tag not in ("script", "style", "title", "head"):
        if element.text:
            out.append(element.text)
        for child in element:
            visible_text(child, out)
    if with_tail and element.tail:
        out.append(element.tail)


def squash(text):
    return re.sub(r"\s+", " ", text).strip()


def browser(chromium, page, expect_path, workdir):
    with open(page, "r", encoding="utf-8") as f:
        html = f.read()
    with open(expect_path, "r", encoding="utf-8") as f:
        expect = json.load(f)
    if html.count(HEAD_MARK) < 1:
        print("page has no charset line to place the recorder after")
        return False
    workdir = os.path.abspath(workdir)
    probed = os.path.join(workdir, "probed.html")
    with open(probed, "w", encoding="utf-8") as f:
        f.write(html.replace(HEAD_MARK, HEAD_MARK + RECORDER, 1))
    profile = tempfile.mkdtemp(prefix="profile-", dir=workdir)
    cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu",
           "--disable-background-networking", "--disable-component-update",
           "--no-first-run", "--disable-dev-shm-usage", "--user-data-dir=" + profile,
           "--virtual-time-budget=3000", "--dump-dom", "file://" + probed]
    run = subprocess.run(cmd, capture_output=True, timeout=90)
    if run.returncode != 0:
        print("chromium failed:", run.returncode, run.stderr.decode(errors="replace")[-2000:])
        return False
    dom = html5lib.parse(run.stdout, treebuilder="etree", namespaceHTMLElements=False)
    ok = True
    calls = dom.get("data-print-calls")
    delay = int(dom.get("data-print-delay", "-1"))
    if calls != "1" or not 200 <= delay <= 2000:
        print(f"window.print calls: {calls}, ms after load: {delay} (want 1, about 250)")
        ok = False
    protocols = dom.get("data-link-protocols", "").split()
    if not set(protocols) <= SAFE_PROTOCOLS:
        print("links with unsafe schemes:", protocols)
        ok = False
    body = dom.find("body")
    parts = []
    visible_text(body, parts)
    got = squash("".join(parts))
    want = squash(expect["text"])
    if got != want:
        print("visible text differs\n got:", repr(got), "\nwant:", repr(want))
        ok = False
    codes = []
    for pre in body.iter("pre"):
        pieces = []
        visible_text(pre, pieces, with_tail=False)
        codes.append("".join(pieces))
    if codes != expect["code"]:
        print("code blocks differ\n got:", repr(codes), "\nwant:", repr(expect["code"]))
        ok = False
    links = [a.get("href") for a in body.iter("a")]
    if links != expect["links"]:
        print("links differ\n got:", repr(links), "\nwant:", repr(expect["links"]))
        ok = False
    title = dom.find("head/title")
    if title is None or title.text != expect["title"]:
        print("title differs:", repr(None if title is None else title.text))
        ok = False
    return ok


def main(argv):
    if len(argv) >= 2 and argv[1] == "validate":
        ok = validate(argv[2:])
    elif len(argv) == 6 and argv[1] == "browser":
        ok = browser(*argv[2:])
    else:
        print(__doc__)
        return 2
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
