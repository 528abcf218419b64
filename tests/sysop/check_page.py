#!/usr/bin/env python3
"""Reads the standings page with Python's HTML parser and checks what a visitor's browser would
make of it: one self-contained document (no script, no external file), the board's name in the
title and the heading, a viewport line, dates with four-digit years, every manager's name as text
(never markup), worth in dollars with debts apart from gains, and a bar chart of managers per
level drawn inline.

    check_page.py PAGE BOARD NAME...      (the names expected in the table, in order)
Exits 0 when every check holds, else 1 with what failed."""
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.stack, self.title, self.heading = [], [], "", ""
        self.rows, self.row, self.bars, self.bar_titles, self.times = [], None, 0, [], []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        self.stack.append(tag)
        if tag == "rect":
            self.bars += 1
        elif tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.row.append([a.get("class", ""), ""])
        elif tag == "time":
            self.times.append(a.get("datetime", ""))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        self.stack.pop()

    def handle_endtag(self, tag):
        if tag == "tr" and self.row:
            self.rows.append(self.row)
            self.row = None
        while self.stack and self.stack.pop() != tag:
            pass

    def handle_data(self, data):
        top = self.stack[-1] if self.stack else ""
        if top == "title" and "svg" in self.stack:
            self.bar_titles.append(data)
        elif top == "title":
            self.title += data
        elif top in ("h1", "p"):
            self.heading += data
        elif top == "td" and self.row:
            self.row[-1][1] += data


def main():
    path, board, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    text = open(path, encoding="utf-8").read()
    page = Page()
    page.feed(text)
    page.close()
    failed = []

    def check(ok, what):
        if not ok:
            failed.append(what)

    tags = [t for t, _ in page.tags]
    metas = [a for t, a in page.tags if t == "meta"]
    check(text.startswith("<!DOCTYPE html>"), "a doctype")
    check("script" not in tags, "no script element")
    check(not any(k.lower().startswith("on") for _, a in page.tags for k in a), "no event handler")
    check(not any(("src" in a or "href" in a) for _, a in page.tags), "no external file")
    check(any(m.get("name") == "viewport" for m in metas), "a viewport line")
    check(any(m.get("charset", "").lower() == "utf-8" for m in metas), "utf-8")
    check(board in page.title, "the board's name in the title: %r" % page.title)
    check(board in page.heading, "the board's name on the page: %r" % page.heading)
    check(any(len(t) >= 4 and t[:4].isdigit() for t in page.times), "a date with a four-digit year: %r" % page.times)
    table = [row for row in page.rows if len(row) == 5]
    shown = [row[1][1] for row in table]
    check(shown == names, "the managers as text, in order: %r" % shown)
    for cls, worth in (row[4] for row in table):
        check(worth.lstrip("-").startswith("$"), "worth in dollars: %r" % worth)
        check(("d" in cls.split()) == worth.startswith("-") and ("w" in cls.split()) != worth.startswith("-"),
              "a debt apart from gains: %r %r" % (cls, worth))
    check("svg" in tags and page.bars >= 1, "an inline bar chart")
    check(page.bar_titles and all("manager" in t for t in page.bar_titles), "a title on every bar: %r" % page.bar_titles)
    if failed:
        print("\n".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
