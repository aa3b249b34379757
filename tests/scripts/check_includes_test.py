#!/usr/bin/env python3
"""The tier check on small trees: each case plants one include in one file and
says whether the check must refuse it (and with which line)."""

import os
import subprocess
import sys
import tempfile

CHECKER = sys.argv[1]

# (name, file, include line, refused)
CASES = [
    ("platform up to metadata", "platform/Io.cpp", '#include "metadata/ImiImage.h"', True),
    ("platform up to dictionary", "platform/Io.h", '#include "dictionary/StandardRegistry.h"', True),
    ("platform up to app", "platform/xlsdriver/Xls.cpp", '#include "app/Run.h"', True),
    ("platform up to ui", "platform/Io.cpp", '#include "ui/MainFrame.h"', True),
    ("platform up by a relative path", "platform/picture/P.cpp", '#include "../../metadata/ImiImage.h"', True),
    ("platform up in angle brackets", "platform/Io.cpp", "#include <metadata/ImiImage.h>", True),
    ("metadata up to dictionary", "metadata/ImiImage.cpp", '#include "dictionary/StandardRegistry.h"', True),
    ("metadata up to app", "metadata/ImiImage.cpp", '#include "app/Run.h"', True),
    ("dictionary up to app", "dictionary/ValueCallbacks.cpp", '#include "app/batch/Exception.h"', True),
    ("dictionary up to ui", "dictionary/tool/dict.cpp", '#include "ui/model/Model.h"', True),
    ("app up to ui", "app/Run.cpp", '#include "ui/MainFrame.h"', True),
    ("app's batch up to ui", "app/batch/Command.cpp", '#include "ui/frame/WindowRoad.h"', True),
    ("resources up to app", "resources/StringTable.cpp", '#include "app/Run.h"', True),
    ("ui model with a widget header", "ui/model/FileModel.cpp", "#include <QWidget>", True),
    ("ui model with the widgets module", "ui/model/FileModel.h", "#include <QtWidgets/QDialog>", True),
    ("platform beside itself", "platform/xlsdriver/Xls.cpp", '#include "XlsSql.h"', False),
    ("platform down to nothing", "platform/Io.cpp", '#include "platform/HResult.h"', False),
    ("metadata down to platform", "metadata/ImiImage.cpp", '#include "platform/FsUtil.h"', False),
    ("metadata down to resources", "metadata/ImiImage.cpp", '#include "resources/StringTable.h"', False),
    ("dictionary down to metadata and resources", "dictionary/X.cpp", '#include "resources/StringTable.h"', False),
    ("app down to everything", "app/Run.cpp", '#include "dictionary/StandardRegistry.h"', False),
    ("the batch program's entry up to ui", "app/main.cpp", '#include "ui/frame/WindowRoad.h"', True),
    ("the window program's entry hands in the window road", "app/window_main.cpp",
     '#include "ui/frame/WindowRoad.h"', False),
    ("ui model with QtCore", "ui/model/FileModel.cpp", "#include <QAbstractItemModel>", False),
    ("ui widgets with widgets", "ui/main/MainFrame.cpp", "#include <QWidget>", False),
    ("a commented include", "platform/Io.cpp", '// #include "metadata/ImiImage.h"', False),
    # Inside ui/.
    ("ui frame up to app's batch", "ui/frame/MainFrameWork.cpp", '#include "app/batch/BatchSave.h"', True),
    ("ui model up to app", "ui/model/FileWork.cpp", '#include "app/Run.h"', True),
    ("ui widgets up to the frame", "ui/widgets/HelpTopic.cpp", '#include "ui/frame/MainFrame.h"', True),
    ("ui widgets up to the edit sheet", "ui/widgets/Pictures.h", '#include "ui/editsheet/EditMetaDlgPage.h"', True),
    ("ui dialogs up to the options", "ui/dialogs/ProgressDialog.cpp", '#include "ui/options/SettingsDlgPage.h"',
     True),
    ("ui model up to the frame", "ui/model/FileWork.cpp", '#include "ui/frame/MainFrame.h"', True),
    ("ui model up to a widget of its own", "ui/model/FileWork.h", '#include "ui/widgets/Pictures.h"', True),
    ("ui model with the GUI module", "ui/model/CameraList.cpp", "#include <QtGui/QIcon>", True),
    ("ui model with a GUI header", "ui/model/CameraList.cpp", "#include <QPixmap>", True),
    ("ui model down to metadata", "ui/model/FileWork.cpp", '#include "metadata/ImiImage.h"', False),
    ("ui model beside itself", "ui/model/FileWork.cpp", '#include "ui/model/FileWorkSink.h"', False),
    ("ui frame down to every window", "ui/frame/MainFrame.cpp", '#include "ui/options/OptionsPropertyDlg.h"', False),
    ("ui edit sheet down to the seams", "ui/editsheet/Page.cpp", '#include "ui/seams/FrameDialogs.h"', False),
    ("ui widgets with the GUI module", "ui/widgets/Pictures.cpp", "#include <QIcon>", False),
]

# Includes between ui folders that close a cycle, each planted in a file of
# its own: every include of the cycle is named.
CYCLES = [
    ("seams and frame", [("ui/seams/FrameDialogs.cpp", '#include "ui/frame/MainFrame.h"'),
                         ("ui/frame/MainFrame.cpp", '#include "ui/seams/FrameDialogs.h"')]),
    ("three folders", [("ui/panes/Pane.cpp", '#include "ui/folders/FileListView.h"'),
                       ("ui/folders/FileListView.cpp", '#include "ui/editors/Editor.h"'),
                       ("ui/editors/Editor.cpp", '#include "ui/panes/Pane.h"')]),
]


def run_case(name, relative, line, refused):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as source:
            source.write("// planted\n" + line + "\n")
        if relative.startswith("platform/xlsdriver/"):
            with open(os.path.join(os.path.dirname(path), "XlsSql.h"), "w") as beside:
                beside.write("#pragma once\n")
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        failed = result.returncode != 0
        if failed != refused:
            return "%s: exit %d, expected %s\n%s%s" % (name, result.returncode, "refusal" if refused else "pass",
                                                     result.stdout, result.stderr)
        if refused and not result.stdout.startswith(relative + ":2: "):
            return "%s: the refusal does not name %s:2\n%s" % (name, relative, result.stdout)
    return None


def run_cycle(name, plants):
    with tempfile.TemporaryDirectory() as root:
        for relative, line in plants:
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as source:
                source.write("// planted\n" + line + "\n")
        result = subprocess.run([sys.executable, CHECKER, "--graph", root], capture_output=True, text=True)
        if result.returncode == 0:
            return "%s: the cycle passed\n%s" % (name, result.stdout)
        for relative, _ in plants:
            if relative + ":2: " not in result.stdout:
                return "%s: %s:2 is not named\n%s" % (name, relative, result.stdout)
        if "include graph between the folders of ui/:" not in result.stdout:
            return "%s: no graph printed\n%s" % (name, result.stdout)
    return None


def main():
    failures = [f for f in (run_case(*case) for case in CASES) if f]
    failures += [f for f in (run_cycle(*case) for case in CYCLES) if f]
    for failure in failures:
        print(failure)
    total = len(CASES) + len(CYCLES)
    print("%d of %d cases as expected" % (total - len(failures), total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
