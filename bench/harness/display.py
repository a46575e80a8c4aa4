"""A private virtual display (Xvfb) that picks its own free number, as
tests/support/with_display.sh starts one."""

import os
import select
import shutil

from harness.processes import MeasureError


def start_display(group, folder):
    """Starts Xvfb; gives the display's name (":N")."""
    if shutil.which("Xvfb") is None:
        raise MeasureError("Xvfb not found (scripts/install-deps.sh installs it)")
    read_end, write_end = os.pipe()
    try:
        with open(os.path.join(folder, "xvfb.log"), "wb") as log:
            group.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        stdout=log, stderr=log, pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        # The number is written once the server accepts connections.
        ready, _, _ = select.select([read_end], [], [], 15)
        number = os.read(read_end, 64).decode().strip() if ready else ""
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    if not number.isdigit():
        raise MeasureError("Xvfb did not start")
    return f":{number}"
