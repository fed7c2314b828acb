"""Outcomes a case reports besides passing."""


class CaseFailed(Exception):
    """The application did not do what the case expects."""


class CaseSkipped(Exception):
    """The machine or the application lacks what the case needs to run."""
