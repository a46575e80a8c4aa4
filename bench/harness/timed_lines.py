"""Lines of a pipe, each with the monotonic time at which it arrived: the updater's trace
lines on standard error give the times of its stages."""

import threading
import time


class TimedLines:
    def __init__(self, pipe):
        self._lines = []  # (seconds, text)
        self._changed = threading.Condition()
        self._ended = False
        self._reader = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        self._reader.start()

    def _read(self, pipe):
        for raw in iter(pipe.readline, b""):
            arrived = time.monotonic()
            with self._changed:
                self._lines.append((arrived, raw.decode(errors="replace").rstrip("\r\n")))
                self._changed.notify_all()
        pipe.close()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def first(self, matches):
        """The arrival time of the first line for which `matches(text)` holds, or None."""
        with self._changed:
            return next((arrived for arrived, text in self._lines if matches(text)), None)

    def wait_for(self, matches, timeout):
        """Waits until a line matches; its arrival time, or None after `timeout` s or at the end."""
        give_up_at = time.monotonic() + timeout
        with self._changed:
            while True:
                found = next((arrived for arrived, text in self._lines if matches(text)), None)
                left = give_up_at - time.monotonic()
                if found is not None or self._ended or left <= 0:
                    return found
                self._changed.wait(left)

    def wait_for_end(self, timeout):
        self._reader.join(timeout)

    def tail(self, count=5):
        with self._changed:
            return [text for _, text in self._lines[-count:]]
