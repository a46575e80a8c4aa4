"""A private virtual display (Xvfb) that picks its own free number, as
tests/support/with_display.sh starts one."""

import os
import shutil

from harness.processes import MeasureError, wait_for


def start_display(group, folder):
    """Starts Xvfb; gives (its process, the display's name ":N")."""
    if shutil.which("Xvfb") is None:
        raise MeasureError("Xvfb not found (scripts/install-deps.sh installs it)")
    number_file = os.path.join(folder, "display")
    # -displayfd: the server writes its number once it accepts connections. It writes it again
    # at each reset, so it gets a file (a closed pipe would end it), and -noreset: the display
    # stays the same between the programs measured on it.
    with open(number_file, "wb") as number, open(os.path.join(folder, "xvfb.log"), "wb") as log:
        server = group.start(["Xvfb", "-displayfd", str(number.fileno()), "-noreset", "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp"], stdout=log, stderr=log, pass_fds=(number.fileno(),))
    wait_for(lambda: _read(number_file).endswith("\n") or server.poll() is not None, 15, "Xvfb did not start")
    if not _read(number_file).strip().isdigit():
        raise MeasureError("Xvfb did not start")
    return server, f":{_read(number_file).strip()}"


def _read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()
