#!/usr/bin/env python3
"""The import's library anchor in a scripting language: an OPML outline parsed
with xml.etree and every outline written as a row (id, parent, position, name,
type, note) into a new SQLite file in one transaction, the rows that
bench_opml_import's C++ anchor writes.

    "$(python3 -c 'import sys; print(sys.executable)')" bench/opml_sqlite.py OUTLINE.opml OUT.sqlite

Timed against the import, the interpreter is started itself: a python3 found first
on the PATH may be a launcher script, whose own start would be timed too.
"""
import os
import sqlite3
import sys
import xml.etree.ElementTree as ET


def main(source, target):
    if os.path.exists(target):
        os.remove(target)
    root = ET.parse(source).getroot()
    db = sqlite3.connect(target)
    db.execute("CREATE TABLE topic (id INTEGER PRIMARY KEY, parent INTEGER, position INTEGER, "
               "name TEXT, type TEXT, note TEXT)")
    rows = []

    def walk(element, parent):
        position = 0
        for child in element:
            if child.tag != "outline":
                continue
            rows.append((len(rows) + 1, parent, position, child.get("text", ""),
                         child.get("type", ""), child.get("_note", "")))
            position += 1
            walk(child, len(rows))

    body = root.find("body")
    walk(body if body is not None else root, 0)
    with db:
        db.executemany("INSERT INTO topic VALUES (?, ?, ?, ?, ?, ?)", rows)
    db.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
