#!/usr/bin/python3
"""What a screen reader meets on the accessibility bus: the real shell on an X server of its
own (with a window manager, so that it gets the keyboard and can be minimised), a private
D-Bus session with the AT-SPI bus, and this script reading the tree and its events as an
assistive technology does.

    accessibility_bus.py QUORVEX QUORVEX_MKDB

Every folder is the test's own: HOME, XDG_*, the settings file, the database, the buses.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desk_session import own_folders, run_on_bus_and_x, stop  # noqa: E402

TIMEOUT = 60  # seconds for anything to appear; generous, for a loaded machine


def outer(quorvex, mkdb):
    folder = tempfile.mkdtemp(prefix="quorvex-a11y-")
    try:
        env = own_folders(folder)
        env["LC_ALL"] = "C.UTF-8"
        database = os.path.join(folder, "qvrx7.db")
        subprocess.run([mkdb, "--private", "60", "--plants", "20", "--seed", "1", database],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        return run_on_bus_and_x(__file__, ["--inner", quorvex, database,
                                           os.path.join(folder, "Quorvex.ini")], env)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Inside the X server and the D-Bus session.

def inner(quorvex, database, settings):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    failures = []
    events = []

    def on_event(event):
        try:
            source = event.source
            events.append((event.type, source.get_role_name(), source.get_name(),
                           event.detail1, source.get_description()))
        except Exception:  # an object gone before it was read
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:showing", "object:state-changed:focused",
                 "object:property-change:accessible-description",
                 "object:property-change:accessible-name"):
        listener.register(kind)

    def pump():
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_for(what, condition):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            pump()
            result = condition()
            if result:
                return result
            time.sleep(0.05)
        failures.append("timed out waiting for " + what)
        return None

    def check(what, condition):
        if not condition:
            failures.append(what)
        print(("ok   " if condition else "FAIL ") + what, flush=True)

    def walk(node):
        yield node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from walk(child)

    def find(root, role, name):
        for node in walk(root):
            try:
                if node.get_role_name() == role and node.get_name() == name:
                    return node
            except Exception:
                pass
        return None

    def find_app():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "quorvex":
                return app
        return None

    def key(*keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)

    def events_since(mark, kind, role=None):
        return [e for e in events[mark:] if e[0] == kind and (role is None or e[1] == role)]

    window_manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    shell = subprocess.Popen([quorvex, "--database=" + database, "--settings=" + settings],
                             env=env)
    try:
        app = wait_for("the shell on the bus", find_app)
        frame = app and wait_for("the main window", lambda: find(
            app, "frame", "Телефонный справочник Quorvex"))
        edit = frame and wait_for("the phone edit", lambda: find(frame, "text", "Телефон"))
        if not edit:
            return report(failures)
        wait_for("the phone edit's focus",
                 lambda: edit.get_state_set().contains(Atspi.StateType.FOCUSED))

        # The match type: the box by its label, its item as text, its list as a child; the
        # edit's description names it.
        box = find(frame, "combo box", "Телефон: тип сравнения")
        check("the phone box is on the bus by its label", box is not None)
        if box:
            check("the box's text is its item",
                  Atspi.Text.get_text(box, 0, -1) == "Начинается с...")
            check("the box has its list as a child", box.get_child_count() == 1 and
                  box.get_child_at_index(0).get_role_name() == "list")
            items = box.get_child_at_index(0)
            check("the list holds the five items", items.get_child_count() == 5)
            chosen = [items.get_child_at_index(i).get_name() for i in range(items.get_child_count())
                      if items.get_child_at_index(i).get_state_set().contains(
                          Atspi.StateType.SELECTED)]
            check("the chosen item is the list's selected one", chosen == ["Начинается с..."])
        check("the edit's description names its match type",
              edit.get_description() == "тип сравнения: Начинается с...")
        if box:
            # Reachable: a screen reader can give the box the focus, and back to the edit.
            mark = len(events)
            Atspi.Component.grab_focus(box)
            check("the box takes the focus from the bus", bool(wait_for("the box's focus", lambda: [
                e for e in events_since(mark, "object:state-changed:focused", "combo box")
                if e[3] == 1])))
            Atspi.Component.grab_focus(edit)
            wait_for("the edit's focus again",
                     lambda: edit.get_state_set().contains(Atspi.StateType.FOCUSED))

        # Alt+Down in the edit: the new type reaches the bus where the focus is.
        mark = len(events)
        key("alt+Down")
        heard = wait_for("the description's change", lambda: box is not None and
                         Atspi.Text.get_text(box, 0, -1) == "Не начинается с..." and [
            e for e in events_since(mark, "object:property-change:accessible-description")
            if e[2] == "Телефон" and e[4] == "тип сравнения: Не начинается с..."])
        key("alt+Up")
        wait_for("the description back", lambda: edit.get_description().endswith(
            ": Начинается с..."))
        check("Alt+Down changes the edit's description", bool(heard))
        # Qt 6.4 sends that change without its text: the new type is announced as well.
        check("Alt+Down is announced", bool(wait_for("the step's notice", lambda: [
            e for e in events_since(mark, "object:state-changed:showing", "notification")
            if e[3] == 1 and e[2] == "тип сравнения: Не начинается с..."])))

        # The word at the end of a filled field: Ctrl+Left there froze the whole program.
        fio = find(frame, "text", "ФИО")
        Atspi.EditableText.set_text_contents(fio, "ИВАНОВ ИВАН")
        wait_for("the text in the edit", lambda: Atspi.Text.get_text(fio, 0, -1) == "ИВАНОВ ИВАН")
        end = Atspi.Text.get_character_count(fio)
        started = time.monotonic()
        try:
            word = Atspi.Text.get_text_at_offset(fio, end, Atspi.TextBoundaryType.WORD_START)
            before = Atspi.Text.get_text_before_offset(fio, end, Atspi.TextBoundaryType.WORD_START)
            answered = (word.content, word.start_offset, word.end_offset,
                        before.content, before.start_offset)
        except Exception as error:  # no answer within the bus's time-out
            answered = str(error)
        print("  the word at the end:", answered, round(time.monotonic() - started, 2), "s")
        check("the word at the end of the text is answered",
              answered == ("ИВАН", 7, 11, "ИВАН", 7))
        Atspi.EditableText.set_text_contents(fio, "")
        # Every line edit of the desk answers it too: the size limit's spin box and the
        # settings page's directory field.
        for role, name in (("spin button",
                            "Не копировать выборку в память, если её объём больше, Кб"),
                           ("text", "Справочник")):
            other = find(frame, role, name)
            try:
                count = Atspi.Text.get_character_count(other)
                last = Atspi.Text.get_text_at_offset(other, count,
                                                     Atspi.TextBoundaryType.WORD_START)
                answered = count > 0 and last.end_offset == count
            except Exception as error:
                print("  no answer:", error)
                answered = False
            check("the word at the end of the %s is answered" % role, answered)
            if role == "spin button":
                check("the spin box says its number",
                      Atspi.Value.get_current_value(other) == 1500 and
                      Atspi.Text.get_text(other, 0, -1) == "1500")

        # Things that happen by themselves are announced: a search's result and time.
        Atspi.EditableText.set_text_contents(edit, "8")
        mark = len(events)
        key("Return")
        notice = wait_for("the search's notice", lambda: [
            e for e in events_since(mark, "object:state-changed:showing", "notification")
            if e[3] == 1 and e[2].startswith("Отобрано записей: ")])
        check("the search's result and time are announced",
              bool(notice) and "Затрачено: " in notice[-1][2])
        if notice:
            print("  announced:", notice[-1][2])
            # A screen reader speaks a notification by the labels in it that are showing.
            shown = find(frame, "notification", notice[-1][2])
            label = shown and shown.get_child_count() == 1 and shown.get_child_at_index(0)
            states = label and label.get_state_set()
            check("the notification's label carries the text and is showing", bool(label) and
                  label.get_role_name() == "label" and label.get_name() == notice[-1][2] and
                  states.contains(Atspi.StateType.SHOWING) and
                  states.contains(Atspi.StateType.VISIBLE))
            # Started in the C locale, the desk still writes its numbers the Russian way.
            import re
            check("the size is written the Russian way",
                  re.search(r"\(\d+,\d Кб\)", notice[-1][2]) is not None)

        # A caller's number from the starter is announced (a fresh account searches it
        # nowhere, so the call alone is told).
        import socket
        mark = len(events)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as starter:
            starter.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "quorvex", "shell"))
            starter.sendall(b"HANDOFF 8809748\n")
        check("an incoming call's number is announced", bool(wait_for("the call's notice", lambda: [
            e for e in events_since(mark, "object:state-changed:showing", "notification")
            if e[3] == 1 and e[2] == "Звонок: 8809748"])))

        # The grid: entering it says the current cell, the first row's.
        grid = find(frame, "table", "Квартирные телефоны")
        mark = len(events)
        for _ in range(12):  # the operator tabs on until the grid has the focus
            step = len(events)
            key("Tab")
            focused = wait_for("the next control's focus", lambda: [
                e for e in events_since(step, "object:state-changed:focused") if e[3] == 1])
            if not focused or focused[0][1] in ("table", "table cell"):
                break
        cell = wait_for("the current cell's focus", lambda: [
            e for e in events_since(mark, "object:state-changed:focused", "table cell")
            if e[3] == 1])
        if cell:
            last = events_since(mark, "object:state-changed:focused")[-1]
            check("entering the grid ends on the current cell", last[1] == "table cell")
            first_phone = Atspi.Table.get_accessible_at(grid, 0, 0).get_name()
            check("the current cell is in the first row", cell[-1][2] == first_phone)
            mark = len(events)
            key("Down")
            second = wait_for("Down's cell", lambda: [
                e for e in events_since(mark, "object:state-changed:focused", "table cell")
                if e[3] == 1])
            check("Down goes on to the second row",
                  bool(second) and second[-1][2] == Atspi.Table.get_accessible_at(
                      grid, 1, 0).get_name())

        # F6 and Ctrl+2 are announced.
        mark = len(events)
        key("F6")
        check("F6 is announced", bool(wait_for("F6's notice", lambda: [
            e for e in events_since(mark, "object:state-changed:showing", "notification")
            if e[2] == "Предприятия (F6)"])))
        mark = len(events)
        key("ctrl+2")
        check("Ctrl+2 is announced", bool(wait_for("Ctrl+2's notice", lambda: [
            e for e in events_since(mark, "object:state-changed:showing", "notification")
            if e[2] == "Условие 2"])))
        key("F5")

        # The SQL window is a window on the bus (a frame), as the main window is, not a filler.
        key("ctrl+F8")
        sql = wait_for("the SQL window", lambda: find(app, "frame", "SQL"))
        check("the SQL window is a frame on the bus", bool(sql))
        key("ctrl+F8")

        # Names: every window of the program, no unnamed page stack, no two neighbours of one
        # name.
        windows = [app.get_child_at_index(i) for i in range(app.get_child_count())]
        print("  windows:", [(w.get_role_name(), w.get_name()) for w in windows if w])
        check("every window has a name", all(w is None or w.get_name() for w in windows))
        check("every window is a frame, none a filler",
              all(w is None or w.get_role_name() == "frame" for w in windows))
        stacks = [n for n in walk(frame) if n.get_role_name() == "layered pane"]
        check("the page stack is named", bool(stacks) and all(n.get_name() for n in stacks))
        sync = [n for n in walk(frame) if n.get_name() == "Синхронный поиск (Alt+C)"]
        check("one control per page is named «Синхронный поиск (Alt+C)»", len(sync) == 2 and
              sync[0].get_parent() != sync[1].get_parent())

        # A minimised window keeps its name, on the bus and for the window manager.
        window = subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                text=True).stdout.strip()
        subprocess.run(["xdotool", "windowminimize", window], check=False)

        def window_property(name):
            return subprocess.run(["xprop", "-id", window, name], capture_output=True,
                                  text=True).stdout

        check("the window is minimised", bool(wait_for(
            "the minimised state", lambda: "Iconic" in window_property("WM_STATE"))))
        check("the minimised window has its name on the bus",
              frame.get_name() == "Телефонный справочник Quorvex")
        icon_name = window_property("_NET_WM_ICON_NAME")
        check("_NET_WM_ICON_NAME names the window",
              "Телефонный справочник Quorvex" in icon_name)
    finally:
        stop(shell)
        window_manager.terminate()
    if failures:
        for e in events:
            print("  event:", e[:5])
    return report(failures)


def report(failures):
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        sys.exit(inner(*sys.argv[2:5]))
    sys.exit(outer(*sys.argv[1:3]))
