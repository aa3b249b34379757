#!/usr/bin/env python3
"""The two ends of a test run's private home (tests/support/PrivateHome.cmake).

  real_home.py made       before the first test: makes the private folders
                          (mode 0700) and notes the state of the real home
  real_home.py untouched  after the last test: exits 1, naming each place,
                          when the real home's settings, Trash or cache
                          changed during the run; removes the private folder
                          unless ZANDREL_KEEP_TEST_HOME is set

What is watched in the real home (the folders as the XDG rules find them):
  - every entry below <config>/Brenholt, <data>/Brenholt, <data>/Trash and
    <state>/zandrel, where crash reports go (type, size, modification time,
    and the bytes of files up to 1 MiB), and ~/.odbc.ini, the user's ODBC
    data sources, both in HOME and in the account's home of the password
    database (unixODBC finds it there, not through HOME);
  - the names directly in <config>, <data>, <state> and <cache>: a folder
    that a library makes for its settings, state or cache appears there.
"""

import hashlib
import json
import os
import pwd
import shutil
import stat
import sys

HASH_LIMIT = 1 << 20


def environment(name):
    value = os.environ.get(name, "")
    if not value.startswith("/"):
        sys.exit(f"{name} is not set: run the tests through ctest in the top build folder")
    return value


def entry_state(path):
    """The state of one entry, or None when it does not exist."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    state = {"mode": stat.S_IFMT(st.st_mode), "size": st.st_size, "mtime": st.st_mtime_ns}
    if stat.S_ISREG(st.st_mode) and st.st_size <= HASH_LIMIT:
        try:
            with open(path, "rb") as f:
                state["sha256"] = hashlib.sha256(f.read()).hexdigest()
        except OSError as e:
            state["error"] = e.strerror
    return state


def tree_state(root, into):
    into[root] = entry_state(root)
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            into[path] = entry_state(path)


def names_state(folder, into):
    try:
        into[folder + "/*"] = sorted(os.listdir(folder))
    except OSError:
        into[folder + "/*"] = None


def real_home_state():
    home = os.environ.get("ZANDREL_REAL_HOME", "")
    config = environment("ZANDREL_REAL_CONFIG_HOME")
    data = environment("ZANDREL_REAL_DATA_HOME")
    xdg_state = environment("ZANDREL_REAL_STATE_HOME")
    cache = environment("ZANDREL_REAL_CACHE_HOME")
    state = {}
    for tree in (config + "/Brenholt", data + "/Brenholt", data + "/Trash", xdg_state + "/zandrel"):
        tree_state(tree, state)
    homes = {home} if home.startswith("/") else set()
    try:
        homes.add(pwd.getpwuid(os.getuid()).pw_dir)
    except KeyError:
        pass
    for folder in sorted(h for h in homes if h.startswith("/")):
        state[folder + "/.odbc.ini"] = entry_state(folder + "/.odbc.ini")
    for folder in (config, data, xdg_state, cache):
        names_state(folder, state)
    return state


def made(root):
    try:
        os.mkdir(root, 0o700)
    except FileExistsError:
        sys.exit(f"{root} exists already: another run took the name")
    home = os.environ["HOME"]
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        folder = environment(name)
        if not folder.startswith(root + "/"):
            sys.exit(f"{name}={folder} is outside {root}")
        os.makedirs(folder, 0o700, exist_ok=True)
    for folder in (root, home, os.environ["XDG_RUNTIME_DIR"]):
        os.chmod(folder, 0o700)
    with open(os.path.join(root, "real-home.json"), "w", encoding="utf-8") as f:
        json.dump(real_home_state(), f)
    print(f"private home: {home}")


def untouched(root):
    try:
        with open(os.path.join(root, "real-home.json"), encoding="utf-8") as f:
            before = json.load(f)
    except OSError as e:
        sys.exit(f"no note of the real home from before the run: {e}")
    after = real_home_state()
    changed = []
    for place in sorted(set(before) | set(after)):
        was, now = before.get(place), after.get(place)
        if was == now:
            continue
        if place.endswith("/*"):
            added = sorted(set(now or []) - set(was or []))
            removed = sorted(set(was or []) - set(now or []))
            changed.append(f"{place[:-2]}: new {added}, gone {removed}")
        elif was is None:
            changed.append(f"{place}: made during the run")
        elif now is None:
            changed.append(f"{place}: removed during the run")
        else:
            changed.append(f"{place}: changed during the run")
    if os.environ.get("ZANDREL_KEEP_TEST_HOME") is None:
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"private home kept: {root}")
    if changed:
        print("The real home changed while the tests ran (a test without a private home?):")
        for line in changed:
            print("  " + line)
        return 1
    print("the real home is untouched")
    return 0


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("made", "untouched"):
        sys.exit("usage: real_home.py made|untouched")
    root = environment("ZANDREL_TEST_HOME_ROOT")
    if sys.argv[1] == "made":
        made(root)
        return 0
    return untouched(root)


if __name__ == "__main__":
    sys.exit(main())
