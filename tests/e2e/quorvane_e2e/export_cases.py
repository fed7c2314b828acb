"""The summary export: Tools › "Export Summary Report" on a scanned folder
writes files that other programs read."""

import csv
import json
import os
import re
import shutil
import subprocess

from gi.repository import Atspi

from . import accessible as ax
from . import browse_cases as browse
from . import overview_cases as overview
from . import shell_cases
from .errors import CaseFailed

EXPORT_ENTRY = "Export Summary Report"
# The items the export lists for the browse tree below its folder: the
# folder itself, then everything in it.
EXPORTED_NAMES = {overview.FOLDER_NAME, "Fotos ñ", "beach.jpg", "Trips", "map.png", "Music", "song.ogg",
                  "notes.txt"}


def open_export_sheet(app, window):
    """Tools › "Export Summary Report"; gives the save sheet."""
    browse.choose_tools_entry(window, EXPORT_ENTRY)
    return ax.wait_for_node(app.node(), "dialog", timeout=10,
                            where=lambda node: ax.find_first(node, "push button", "Export") is not None)


FORMAT_TITLES = ("CSV spreadsheet", "JSON data", "PDF summary")


def format_popup(sheet):
    """The sheet's format pop-up, spoken by the format it shows."""
    return ax.wait_for_node(sheet, "combo box", timeout=5, where=lambda node: ax.name(node) in FORMAT_TITLES)


def choose_format(sheet, title):
    """Opens the sheet's format pop-up and walks its list down to `title`
    with the keyboard, as a person does."""
    popup = format_popup(sheet)
    if ax.name(popup) == title:
        return
    focus = ax.FocusTracker()
    try:
        ax.do_named_action(popup, {"showmenu"})
        for _ in range(len(FORMAT_TITLES) + 1):
            focus.focused = None
            ax.press_key(ax.KEY_DOWN)
            try:
                item = focus.wait_for_focus(lambda node: ax.role(node) == "list item", 2, "an item of the pop-up")
            except CaseFailed:
                continue
            if ax.name(item) == title:
                break
    finally:
        focus.close()
    ax.press_key(ax.KEY_RETURN)
    ax.wait_for(lambda: ax.name(format_popup(sheet)) == title, 5, f"the format pop-up to show '{title}'")


def export_to(app, window, target, format_title, check_names=False):
    sheet = open_export_sheet(app, window)
    if check_names:
        offenders = sorted(set(shell_cases.unnamed_controls(sheet)))
        if offenders:
            raise CaseFailed("the export sheet has controls without an accessible name:\n  " + "\n  ".join(offenders))
    choose_format(sheet, format_title)
    ax.set_text(ax.file_name_field(sheet), target)
    ax.press(ax.find_first(sheet, "push button", "Export"))
    ax.wait_for(lambda: not ax.is_showing(sheet), 10, "the export sheet to close")


def wait_for_file(path):
    ax.wait_for(lambda: os.path.exists(path), 20, f"the export '{os.path.basename(path)}' to be written")
    folder = os.path.dirname(path)
    ax.wait_for(lambda: not any(name.endswith(".pending") for name in os.listdir(folder)), 20,
                "the export's temporary file to go")


def export_csv_and_json(session):
    """The export sheet names every control. A scanned folder exported as
    CSV reads back with Python's csv module,
    one row per item under the header, as JSON with its json module, and as
    a PDF summary of four pages (where poppler's pdfinfo is installed)."""
    app, window, prompt = browse.scan_browse_tree(session)
    ax.press(ax.wait_for_node(prompt, "push button", "Yes", timeout=5))
    browse.wait_for_listing(window, browse.ROOT_CHILDREN, f"the list of '{overview.FOLDER_NAME}'")
    out = session.scratch("exports")

    # Typed without an extension: the CSV format gives it one.
    export_to(app, window, os.path.join(out, "summary"), "CSV spreadsheet", check_names=True)
    csv_path = os.path.join(out, "summary.csv")
    wait_for_file(csv_path)
    with open(csv_path, newline="", encoding="utf-8") as stream:
        rows = list(csv.reader(stream))
    if not rows or rows[0] != ["Name", "Path", "Type", "Bytes", "APFS Clone"]:
        raise CaseFailed(f"the CSV starts with {rows[:1]}")
    names = [row[0] for row in rows[1:]]
    if sorted(names) != sorted(EXPORTED_NAMES):
        raise CaseFailed(f"the CSV lists {sorted(names)}, expected {sorted(EXPORTED_NAMES)}")
    if names[0] != overview.FOLDER_NAME or rows[1][2] != "folder":
        raise CaseFailed(f"the CSV's first row is {rows[1]}, not the exported folder")
    if any(not row[3].isdigit() or int(row[3]) <= 0 for row in rows[1:]):
        raise CaseFailed(f"the CSV has rows without a byte count: {rows[1:]}")

    export_to(app, window, os.path.join(out, "summary"), "JSON data")
    json_path = os.path.join(out, "summary.json")
    wait_for_file(json_path)
    with open(json_path, encoding="utf-8") as stream:
        document = json.load(stream)
    items = document.get("items", [])
    if sorted(item["name"] for item in items) != sorted(EXPORTED_NAMES):
        raise CaseFailed(f"the JSON lists {sorted(item['name'] for item in items)}")
    if not document.get("root", "").endswith(overview.FOLDER_NAME) or not document.get("scanDate"):
        raise CaseFailed(f"the JSON's root and date read {document.get('root')!r}, {document.get('scanDate')!r}")

    export_to(app, window, os.path.join(out, "summary"), "PDF summary")
    pdf_path = os.path.join(out, "summary.pdf")
    wait_for_file(pdf_path)
    with open(pdf_path, "rb") as stream:
        if not stream.read(5) == b"%PDF-":
            raise CaseFailed("the PDF summary is no PDF file")
    if shutil.which("pdfinfo"):
        run = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True, check=False)
        info = run.stdout + run.stderr
        if not re.search(r"^Pages:\s+4$", info, re.M) or not re.search(r"^Title:\s+Quorvane Storage Report$", info, re.M):
            raise CaseFailed(f"pdfinfo reads the PDF summary as:\n{info}")


CASES = {
    "export": export_csv_and_json,
}
