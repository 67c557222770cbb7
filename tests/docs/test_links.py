#!/usr/bin/env python3
"""The README and the pages under docs/ hold together: every relative link
and picture names a file that exists (and a heading there, for a link with
a #part), every page is reached from the README, and every picture in docs/
is shown by a page."""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
# A link or a picture, [text](target) or ![text](target); the target ends at
# white space or the closing parenthesis.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def pages():
    return [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def prose(text):
    """The text without code: fenced and indented blocks, and `spans`."""
    text = re.sub(r"(?ms)^```.*?^```", "", text)
    text = re.sub(r"(?m)^(    |\t).*$", "", text)
    return re.sub(r"`[^`]*`", "", text)


def links(page):
    """The relative targets of a page's links, as (file, part) with part
    None when the link has no #part; a link to a part of the page itself
    names the page."""
    found = []
    for target in LINK.findall(prose(page.read_text())):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):  # https:, mailto:
            continue
        path, _, part = target.partition("#")
        found.append(((page.parent / path).resolve() if path else page, part or None))
    return found


def anchor(heading):
    """The part a heading gets as its link target, as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(page):
    return {anchor(h) for h in re.findall(r"(?m)^#+ (.*)$", prose(page.read_text()))}


class DocumentLinksTest(unittest.TestCase):
    def test_every_link_names_a_file_that_exists_and_a_heading_it_has(self):
        for page in pages():
            for target, part in links(page):
                with self.subTest(page=page.name, target=str(target), part=part):
                    self.assertTrue(target.exists(), f"{page.name} links to a missing file")
                    if part is not None:
                        self.assertEqual(target.suffix, ".md")
                        self.assertIn(part, anchors(target))

    def test_every_page_is_reached_from_the_readme(self):
        reached, todo = set(), [ROOT / "README.md"]
        while todo:
            page = todo.pop()
            if page in reached or not page.exists():
                continue
            reached.add(page)
            todo += [t for t, _ in links(page) if t.suffix == ".md"]
        self.assertEqual(sorted(p.name for p in pages() if p not in reached), [])

    def test_every_picture_in_docs_is_shown(self):
        shown = {t for page in pages() for t, _ in links(page)}
        pictures = sorted((ROOT / "docs").glob("*.png"))
        self.assertEqual([p.name for p in pictures if p not in shown], [])


if __name__ == "__main__":
    unittest.main()
