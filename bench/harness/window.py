"""The updater's window on the virtual display, found and clicked with xdotool(1) as a user's
pointer would (the X server's test extension)."""

import os
import shutil
import subprocess
import time

from harness.processes import MeasureError


def _xdotool(display, *arguments, timeout=10):
    if shutil.which("xdotool") is None:
        raise MeasureError("xdotool not found (scripts/install-deps.sh installs it)")
    try:
        done = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ""
    return done.stdout.decode().strip() if done.returncode == 0 else ""


def visible_window_of(pid, display, timeout=60):
    """The id of the window that process `pid` shows."""
    give_up_at = time.monotonic() + timeout
    while time.monotonic() < give_up_at:
        shown = _xdotool(display, "search", "--onlyvisible", "--pid", str(pid))
        if shown:
            return shown.split()[0]
        time.sleep(0.1)
    raise MeasureError(f"the updater showed no window within {timeout} s")


def click_and_wait_hidden(pid, window, display, place, timeout=5):
    """Clicks at `place` (x, y inside process `pid`'s `window`) and waits until it shows no window."""
    x, y = place
    _xdotool(display, "mousemove", "--window", window, str(x), str(y), "click", "1")
    give_up_at = time.monotonic() + timeout
    while time.monotonic() < give_up_at:
        if not _xdotool(display, "search", "--onlyvisible", "--pid", str(pid)):
            return
        time.sleep(0.1)
    raise MeasureError("a click on the close button did not hide the window")
