"""Every case by the name CTest runs it under."""

from . import shell_cases

CASES = {}
for module in (shell_cases,):
    CASES.update(module.CASES)
