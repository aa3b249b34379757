#!/usr/bin/env python3
"""Keeps the tiers of the source tree: every include points down.

    platform, resources  (bottom)
    metadata             (may use platform)
    dictionary           (may use metadata, platform, resources)
    app                  (may use everything above but ui)
    ui                   (reached only from app/window_main.cpp, through the seam it hands Run)

A forbidden include is reported as "file:line: <folder> must not include <what>"
and the exit status is 1; a clean tree prints nothing and exits 0.

Usage: check_includes.py [ROOT]   (ROOT defaults to the folder above scripts/)
"""

import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c")

# Folder of the including file (the longest matching prefix wins) -> the
# top-level folders its includes must not name.
FORBIDDEN = {
    "platform": {"metadata", "dictionary", "app", "ui"},
    "resources": {"metadata", "dictionary", "app", "ui"},
    "metadata": {"dictionary", "app", "ui", "resources"},
    "dictionary": {"app", "ui"},
    "app": {"ui"},
    # The window program's entry is where the window mode meets the process:
    # it hands the window runner to Run. The batch program's (app/main.cpp)
    # is app like any other, so it never links the window mode.
    "app/window_main.cpp": set(),
}

# Folders whose files must not use Qt Widgets: models and workers are
# QtCore only, so that they are tested without widgets.
NO_WIDGETS = ("ui/model",)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def widget_headers():
    """The header names of the QtWidgets module installed here (QWidget, ...)."""
    # The usual ones, for a machine without the Qt headers.
    names = {"QApplication", "QWidget", "QDialog", "QMainWindow", "QMessageBox", "QFileDialog", "QLabel",
             "QPushButton", "QTreeView", "QListView", "QTableView", "QLineEdit", "QLayout", "QBoxLayout"}
    for folder in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(folder):
            names.update(os.listdir(folder))
    return names


def tier_of(relative, table):
    """The longest key of `table` that is `relative`'s folder or one above it."""
    best = None
    for key in table:
        if relative == key or relative.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def resolve(root, including, quote, target):
    """The include as a path from the root: "metadata/X.h" as written, a
    relative "../app/Y.h" resolved against the including file's folder."""
    if quote == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
        if target.startswith(".") or os.path.exists(os.path.join(root, beside)):
            return beside.replace(os.sep, "/")
    return os.path.normpath(target).replace(os.sep, "/")


def check(root):
    widgets = widget_headers()
    problems = []
    for folder in sorted(set(FORBIDDEN) | {n.split("/")[0] for n in NO_WIDGETS}):
        top = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                tier = tier_of(relative, FORBIDDEN)
                no_widgets = tier_of(relative, {k: None for k in NO_WIDGETS})
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quote, target = match.groups()
                        where = "%s:%d" % (relative, number)
                        named = resolve(root, relative, quote, target)
                        first = named.split("/")[0]
                        if tier and first in FORBIDDEN[tier]:
                            problems.append("%s: %s must not include %s" % (where, tier, target))
                        if no_widgets:
                            head = target.split("/")[0]
                            if head == "QtWidgets" or (quote == "<" and "/" not in target and target in widgets):
                                problems.append("%s: %s must not include %s (Qt Widgets)" % (where, no_widgets, target))
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) point up a tier" % len(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
