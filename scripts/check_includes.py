#!/usr/bin/env python3
"""Keeps the tiers of the source tree: every include points down.

    platform, resources  (bottom)
    metadata             (may use platform, resources)
    dictionary           (may use metadata, platform, resources)
    app                  (may use everything above but ui)
    ui                   (reached only from app/window_main.cpp, through the seam it hands Run;
                          uses everything below app, never app)

Inside ui/ the folders depend one way too:
    ui/model             QtCore only: no Qt Widgets or Qt GUI header, no other ui folder
    ui/widgets, dialogs  shared pieces: never the frame, the edit sheet or the options
    all ui folders       no cycle: no folder reaches itself through the others' includes

A forbidden include is reported as "file:line: <folder> must not include <what>",
a cycle as one line per include of it; the exit status is then 1. A
clean tree prints nothing and exits 0; with --graph the check first prints
the include graph between the folders of ui/.

Usage: check_includes.py [--graph] [ROOT]   (ROOT defaults to the folder above scripts/)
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
    "metadata": {"dictionary", "app", "ui"},
    "dictionary": {"app", "ui"},
    "app": {"ui"},
    "ui": {"app"},
    # The window program's entry is where the window mode meets the process:
    # it hands the window runner to Run. The batch program's (app/main.cpp)
    # is app like any other, so it never links the window mode.
    "app/window_main.cpp": set(),
}

# Folders whose files must not use Qt Widgets or Qt GUI: models and workers
# are QtCore only, so that they are tested without widgets.
NO_WIDGETS = ("ui/model",)

# Inside ui/: the folder of the including file -> the ui folders it must not
# include ("*": every one but its own).
UI_FOLDERS = "ui"
UI_FORBIDDEN = {
    "ui/model": "*",
    "ui/widgets": {"frame", "editsheet", "options"},
    "ui/dialogs": {"frame", "editsheet", "options"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


# The modules a model must not use, and the usual headers of each, for a
# machine without the Qt headers.
GUI_MODULES = {
    "QtWidgets": {"QApplication", "QWidget", "QDialog", "QMainWindow", "QMessageBox", "QFileDialog", "QLabel",
                  "QPushButton", "QTreeView", "QListView", "QTableView", "QLineEdit", "QLayout", "QBoxLayout"},
    "QtGui": {"QGuiApplication", "QIcon", "QPixmap", "QImage", "QColor", "QFont", "QPainter", "QBrush", "QPen",
              "QCursor", "QClipboard", "QDesktopServices", "QKeyEvent", "QStandardItemModel"},
}


def gui_headers():
    """Header name -> module, for the Qt Widgets and Qt GUI modules installed here."""
    names = {}
    for module, usual in GUI_MODULES.items():
        found = set(usual)
        for folder in ("/usr/include/x86_64-linux-gnu/qt6/" + module, "/usr/include/qt6/" + module):
            if os.path.isdir(folder):
                found.update(os.listdir(folder))
        for name in found:
            names.setdefault(name, module)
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


def ui_folder(named):
    """The folder of ui/ that a path from the root lies in, or None."""
    parts = named.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == UI_FOLDERS else None


def check(root):
    """The problems of the tree, and the include graph between ui folders
    ({folder: {folder it includes: first "file:line"}})."""
    gui = gui_headers()
    problems = []
    graph = {}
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
                ui_rule = tier_of(relative, UI_FORBIDDEN)
                own = ui_folder(relative)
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
                            module = head if head in GUI_MODULES else None
                            if module is None and quote == "<" and "/" not in target:
                                module = gui.get(target)
                            if module:
                                problems.append("%s: %s must not include %s (%s)" % (where, no_widgets, target, module))
                        other = ui_folder(named)
                        if own is None or other is None or other == own:
                            continue
                        graph.setdefault(own, {}).setdefault(other, where)
                        forbidden = UI_FORBIDDEN.get(ui_rule, set()) if ui_rule else set()
                        if forbidden == "*" or other in forbidden:
                            problems.append("%s: %s must not include %s" % (where, ui_rule, target))
    problems.extend(cycle_problems(graph))
    return problems, graph


def cycle_problems(graph):
    """For each cycle between ui folders that a walk of the graph meets, one
    line per include of the cycle (each include named once)."""
    problems = []
    named = set()
    state = {}  # folder -> "open" while on the walk's path, "done" after

    def walk(folder, path):
        state[folder] = "open"
        path = path + [folder]
        for other in sorted(graph.get(folder, {})):
            if state.get(other) == "open":
                cycle = path[path.index(other):] + [other]
                for a, b in zip(cycle, cycle[1:]):
                    if (a, b) not in named:
                        named.add((a, b))
                        problems.append("%s: ui/%s must not include ui/%s: a cycle %s" % (
                            graph[a][b], a, b, " -> ".join(cycle)))
            elif other not in state:
                walk(other, path)
        state[folder] = "done"

    for folder in sorted(graph):
        if folder not in state:
            walk(folder, [])
    return problems


def print_graph(graph):
    folders = sorted(set(graph) | {o for targets in graph.values() for o in targets})
    print("include graph between the folders of ui/:")
    for folder in folders:
        print("  ui/%s -> %s" % (folder, ", ".join(sorted(graph.get(folder, {}))) or "(nothing)"))


def main(argv):
    args = argv[1:]
    show_graph = "--graph" in args
    args = [a for a in args if a != "--graph"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems, graph = check(os.path.abspath(root))
    if show_graph:
        print_graph(graph)
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) point up a tier or close a cycle" % len(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
