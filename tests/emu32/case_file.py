"""The case files of tests/cases/, which the native and wine host tests
read too (their README.md gives the format)."""

import os

CASES_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases")


class CaseFile:
    def __init__(self, name):
        self.values = {}   # the "name = value" lines
        self.rows = []     # the other lines, cut at '|', each field without its blanks
        with open(os.path.join(CASES_FOLDER, name), encoding="ascii") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                if "|" not in line and "=" in line:
                    name_, value = line.split("=", 1)
                    self.values[name_.strip()] = value.strip()
                    continue
                self.rows.append([field.strip() for field in line.split("|")])


def table_text(field):
    """A table field: its lines separated by ';'."""
    return field.replace(";", "\n") + "\n"


def number_pair(field):
    """A field of two numbers separated by a blank ("5 50", "nan -2147483648")."""
    first, second = field.split()
    return float(first), float(second)
