"""Every case by the name CTest runs it under."""

from . import (browse_cases, cleanup_cases, disk_cases, export_cases, finder_cases, folder_cases, history_cases,
               menu_cases, overview_cases, report_cases, shell_cases)

CASES = {}
for module in (shell_cases, overview_cases, browse_cases, disk_cases, export_cases, report_cases, folder_cases,
               finder_cases, cleanup_cases, history_cases, menu_cases):
    CASES.update(module.CASES)
