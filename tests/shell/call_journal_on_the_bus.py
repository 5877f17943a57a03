#!/usr/bin/env python3
# The journal window as a screen reader meets it: the real shell on an X server of its own
# with the accessibility bus, read through AT-SPI as an assistive technology reads it. The
# window is a window (a frame), not a filler; its column titles and every text of its grid
# are Russian (a call the starter handed over with "--number" reads "стартер (номер в
# командной строке)"). Run by CTest as
#   call_journal_on_the_bus.py BINARY_DIR
# which makes folders of its own for HOME and every XDG folder and runs itself again inside
# a D-Bus session (the accessibility bus comes with it) on an X server of its own.
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import gi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desk_session import own_folders, run_on_bus_and_x, stop  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WAIT_SECONDS = 120


def wait_for(what, find):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    sys.exit("not on the bus in time: " + what)


def descendants(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from descendants(node.get_child_at_index(i), depth + 1)


def journal_of_version_one(path):
    # The journal as the shell of version 1 left it: the shell adopts and migrates it.
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    db = sqlite3.connect(path)
    db.executescript("""
        create table calls (id integer primary key autoincrement,
            received_at integer not null, number text not null, source text not null, line text);
        create index calls_received_at on calls (received_at);
        create table call_searches (call_id integer not null references calls (id)
            on delete cascade, directory text not null, state integer not null,
            rows integer not null default 0, first_found text, primary key (call_id, directory));
        pragma user_version = 1;
    """)
    now = int(time.time() * 1000)
    db.execute("insert into calls values (1, ?, '5551234', 'hand-off', 'number')", (now,))
    db.execute("insert into call_searches values (1, 'Private', 1, 1, 'ИВАНОВ И.И.')")
    db.execute("insert into call_searches values (1, 'Plants', 3, 0, null)")
    db.commit()
    db.close()
    os.chmod(path, 0o600)


def outside(binary_dir):
    home = tempfile.mkdtemp(prefix="journal-bus-")
    env = own_folders(home)
    env["JOURNAL_BUS_HOME"] = home
    try:
        return run_on_bus_and_x(__file__, ["--inside", binary_dir], env)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def inside(binary_dir):
    home = os.environ["JOURNAL_BUS_HOME"]
    env = dict(os.environ)
    env["QUORVEX_SETTINGS"] = os.path.join(home, "Quorvex.ini")
    env["QUORVEX_DATABASE"] = os.path.join(home, "qvrx7.db")
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    env["LC_ALL"] = "C.UTF-8"  # the desk speaks Russian whatever the locale
    subprocess.run([os.path.join(binary_dir, "tools/mkdb/quorvex-mkdb"), "--private", "50",
                    "--plants", "5", env["QUORVEX_DATABASE"]], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    journal_of_version_one(os.path.join(env["XDG_DATA_HOME"], "quorvex/calls.db"))

    shell = subprocess.Popen([os.path.join(binary_dir, "src/shell/quorvex")], env=env)
    try:
        desktop = Atspi.get_desktop(0)

        def the_shell():
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == shell.pid:
                    return app
            return None

        app = wait_for("the shell", the_shell)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(shell.pid),
                                 "--name", "Телефонный справочник Quorvex"],
                                capture_output=True, text=True, env=env,
                                timeout=WAIT_SECONDS).stdout.split()
        if not window:
            sys.exit("the main window was not found")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", "ctrl+j"],
                       check=True, env=env, timeout=WAIT_SECONDS)

        def the_journal():
            for i in range(app.get_child_count()):
                child = app.get_child_at_index(i)
                if child is not None and child.get_name() == "Журнал звонков":
                    return child
            return None

        journal = wait_for("the journal window", the_journal)
        role = journal.get_role_name()
        if journal.get_role() not in (Atspi.Role.FRAME, Atspi.Role.WINDOW):
            sys.exit("the journal window is a «%s», not a window" % role)

        def the_grid():
            for node in descendants(journal):
                if node.get_role() == Atspi.Role.TABLE and node.get_name() == "Звонки":
                    if Atspi.Table.get_n_rows(node) >= 1 and Atspi.Table.get_accessible_at(
                            node, 0, 1).get_name() == "5551234":
                        return node
            return None

        grid = wait_for("the call in the journal's grid", the_grid)
        columns = Atspi.Table.get_n_columns(grid)
        titles = [Atspi.Table.get_column_header(grid, c).get_name() for c in range(columns)]
        expected = ["Время", "Номер", "Откуда", "Квартирные", "Предприятия", "Найдено"]
        if titles != expected:
            sys.exit("column titles %s, not %s" % (titles, expected))
        cells = [Atspi.Table.get_accessible_at(grid, 0, c).get_name() for c in range(columns)]
        if cells[2] != "стартер (номер в командной строке)":
            sys.exit("the source reads «%s»" % cells[2])
        if cells[3:] != ["1", "не искали", "ИВАНОВ И.И."]:
            sys.exit("the row reads %s" % cells)
        for text in titles + cells:
            if re.search("[A-Za-z]", text):
                sys.exit("a text of the journal's grid is not Russian: «%s»" % text)
        print("journal window: %s «%s»; titles %s; row %s" % (role, journal.get_name(), titles,
                                                               cells))
    finally:
        stop(shell)


if __name__ == "__main__":
    if sys.argv[1] == "--inside":
        inside(sys.argv[2])
    else:
        sys.exit(outside(sys.argv[1]))
