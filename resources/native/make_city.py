#!/usr/bin/env python3
"""Builds the region picker's list, city.json, from the npm package @vant/area-data.

The package's CommonJS build (dist/index.cjs) holds the object `areaList` with three tables
from six-digit administrative codes to names: province_list, city_list and county_list. A city
belongs to the province whose code shares its first two digits, a district to the city whose code
shares its first four (the grouping the package itself uses). The output is a JSON array of
provinces in code order:

    [{"label": name, "value": code, "children": [
        {"label": name, "value": code, "children": [{"label": name, "value": code}, ...]}, ...]}, ...]

The script reads the tables as data: it accepts only an object of named tables of
`code: "name"` entries and stops with an error on anything else, so nothing of the package runs.

Usage: make_city.py INPUT_INDEX_CJS OUTPUT.json
"""

import json
import os
import re
import sys

TABLES = ("province_list", "city_list", "county_list")


class FormatError(Exception):
    pass


class Reader:
    """A reader of the restricted object literal `{ name: { 123456: "text", ... }, ... }`."""

    SPACE = re.compile(r"\s*")
    NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
    CODE = re.compile(r"[0-9]{6}")
    # A JavaScript double-quoted string whose escapes are also JSON's (\uXXXX, \", \\ ...).
    STRING = re.compile(r'"(?:[^"\\\n]|\\["\\/bfnrt]|\\u[0-9A-Fa-f]{4})*"')

    def __init__(self, text, at):
        self.text = text
        self.at = at

    def skip(self):
        self.at = self.SPACE.match(self.text, self.at).end()

    def take(self, literal):
        self.skip()
        if not self.text.startswith(literal, self.at):
            raise FormatError("expected %r at offset %d" % (literal, self.at))
        self.at += len(literal)

    def peek(self, literal):
        self.skip()
        return self.text.startswith(literal, self.at)

    def token(self, pattern, what):
        self.skip()
        match = pattern.match(self.text, self.at)
        if not match:
            raise FormatError("expected %s at offset %d" % (what, self.at))
        self.at = match.end()
        return match.group(0)

    def entries(self, key_pattern, key_what, read_value):
        """`{ key: value, ... }` (a trailing comma allowed) as a list of pairs."""
        self.take("{")
        pairs = []
        while not self.peek("}"):
            key = self.token(key_pattern, key_what)
            self.take(":")
            pairs.append((key, read_value()))
            if not self.peek(","):
                break
            self.take(",")
        self.take("}")
        return pairs

    def name_table(self):
        pairs = self.entries(self.CODE, "a six-digit code",
                             lambda: json.loads(self.token(self.STRING, "a string")))
        table = {}
        for code, name in pairs:
            if code in table:
                raise FormatError("code %s appears twice" % code)
            if not name.strip():
                raise FormatError("code %s has an empty name" % code)
            table[code] = name
        return table


def read_area_list(source):
    start = re.search(r"\bconst\s+areaList\s*=\s*", source)
    if not start:
        raise FormatError("no areaList object in the package")
    reader = Reader(source, start.end())
    tables = dict(reader.entries(reader.NAME, "a table name", reader.name_table))
    missing = [name for name in TABLES if name not in tables]
    if missing:
        raise FormatError("missing tables: " + ", ".join(missing))
    return tables["province_list"], tables["city_list"], tables["county_list"]


def build(provinces, cities, counties):
    def ordered(table):
        return sorted(table.items(), key=lambda item: int(item[0]))

    by_province = {}
    result = []
    for code, name in ordered(provinces):
        entry = {"label": name, "value": code, "children": []}
        by_province[code[:2]] = entry
        result.append(entry)
    by_city = {}
    for code, name in ordered(cities):
        province = by_province.get(code[:2])
        if province is None:
            raise FormatError("city %s %s has no province" % (code, name))
        entry = {"label": name, "value": code, "children": []}
        by_city[code[:4]] = entry
        province["children"].append(entry)
    for code, name in ordered(counties):
        city = by_city.get(code[:4])
        if city is None:
            raise FormatError("district %s %s has no city" % (code, name))
        city["children"].append({"label": name, "value": code})
    if not result:
        raise FormatError("no provinces")
    return result


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as source:
            regions = build(*read_area_list(source.read()))
    except (OSError, UnicodeDecodeError, ValueError, FormatError) as error:
        sys.stderr.write("make_city.py: %s: %s\n" % (argv[1], error))
        return 1
    text = json.dumps(regions, ensure_ascii=False, separators=(",", ":"))
    # Written whole under a temporary name, so that a failed run leaves no half file behind.
    temporary = argv[2] + ".tmp"
    with open(temporary, "w", encoding="utf-8") as output:
        output.write(text)
        output.write("\n")
    os.replace(temporary, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
