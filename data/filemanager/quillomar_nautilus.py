"""Quillomar in the right-click menu of Nautilus (through nautilus-python).

For selected pictures, or one selected folder, a "Quillomar" sub-menu offers "Open in Quillomar",
which adds them to the window's list, and "Quillomar: NAME" for each named settings installed
with the program, which runs that job over them and ends with a notification saying what was
written and where (quillomar-file-manager).
"""

import os
import subprocess

from gi.repository import GObject, Nautilus

DATA = "@DATADIR@/quillomar/Data"
RUNNER = "@LIBEXECDIR@/quillomar/quillomar-file-manager"


def _paths(files):
    paths = []
    for f in files:
        location = f.get_location()
        path = location.get_path() if location else None
        if path:
            paths.append(path)
    return paths


def _wanted(files):
    if len(files) == 1 and files[0].is_directory():
        return True
    return all((f.get_mime_type() or "").startswith("image/") for f in files)


def _named_settings():
    try:
        names = os.listdir(DATA)
    except OSError:
        return []
    return sorted(n[: -len(".set")] for n in names if n.endswith(".set"))


def _start(arguments):
    subprocess.Popen(arguments, start_new_session=True)


class QuillomarMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 passes the files alone, older versions the window first.
        files = args[-1]
        if not files or not _wanted(files):
            return []
        paths = _paths(files)
        if not paths:
            return []
        top = Nautilus.MenuItem(name="Quillomar::Menu", label="Quillomar")
        menu = Nautilus.Menu()
        top.set_submenu(menu)
        item = Nautilus.MenuItem(name="Quillomar::Open", label="Open in Quillomar")
        item.connect("activate", lambda _item: _start(["quillomar", *paths]))
        menu.append_item(item)
        for name in _named_settings():
            item = Nautilus.MenuItem(name="Quillomar::Settings::" + name, label="Quillomar: " + name)
            item.connect("activate", lambda _item, n=name: _start([RUNNER, n, *paths]))
            menu.append_item(item)
        return [top]
