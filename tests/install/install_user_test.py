"""The per-user install (scripts/install-user.sh) in a scratch home whose XDG folders lie
elsewhere, with spaces in their paths: the entries it writes pass desktop-file-validate, the
updater starts as each entry says, a second install changes nothing, and the uninstall leaves
the home as it found it.

Usage: install_user_test.py --root SOURCE_DIR --build BUILD_DIR --pipe-client PATH"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SOCKET_NAME = "VeskerPluseUpdateStatisc"
MANUAL_REQUEST = '{"UPDATE":"Manual"}'


def desktop_exec(entry_path):
    """The argument list of an entry's Exec key, unquoted as the desktop entry rules say."""
    with open(entry_path, encoding="utf-8") as entry:
        value = next(line[len("Exec="):].rstrip("\n") for line in entry if line.startswith("Exec="))
    # The value's own escapes first, then the quoting of arguments.
    unescaped, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            unescaped += value[i]
            i += 1
    arguments, current, quoted, started, i = [], "", False, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted and c == "\\" and i + 1 < len(unescaped):
            current += unescaped[i + 1]
            i += 2
            continue
        if c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                arguments.append(current)
            current, started = "", False
        else:
            current += c
            started = True
        i += 1
    if started:
        arguments.append(current)
    return [argument.replace("%%", "%") for argument in arguments]


def snapshot(*roots):
    """Every folder and file under `roots`: files with their content's digest and change time."""
    found = {}
    for root in roots:
        for folder, folders, files in os.walk(root):
            for name in folders:
                found[os.path.join(folder, name)] = "folder"
            for name in files:
                path = os.path.join(folder, name)
                found[path] = file_state(path)
    return found


def file_state(path):
    if not os.path.isfile(path):
        return "other"
    with open(path, "rb") as content:
        return hashlib.sha256(content.read()).hexdigest(), os.stat(path).st_mtime_ns


def wait_for(condition, seconds):
    give_up_at = time.monotonic() + seconds
    while time.monotonic() < give_up_at:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


class InstallUserTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vesker-install-user-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = os.path.join(self.scratch, "home")
        self.data_home = os.path.join(self.scratch, "data home $x")
        self.config_home = os.path.join(self.scratch, "config home")
        self.runtime = os.path.join(self.scratch, "run")
        for folder in (self.home, self.runtime, os.path.join(self.scratch, "tmp")):
            os.makedirs(folder, mode=0o700)
        self.environment = {key: value for key, value in os.environ.items()
                            if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        self.environment.update(HOME=self.home, XDG_DATA_HOME=self.data_home, XDG_CONFIG_HOME=self.config_home,
                                XDG_RUNTIME_DIR=self.runtime, TMPDIR=os.path.join(self.scratch, "tmp"),
                                VESKER_BUILD_DIR=ARGS.build, VESKER_DCS_HOST="127.0.0.1:9",
                                VESKER_SUITE_HOST="127.0.0.1:9")
        self.suite = os.path.join(self.data_home, "vesker")
        # What the install and the uninstall may touch: the home and its XDG folders.
        self.observed = (self.home, self.data_home, self.config_home)
        self.autostart = os.path.join(self.config_home, "autostart", "vesker-updater.desktop")
        self.menu = os.path.join(self.data_home, "applications", "vesker-update.desktop")

    def install_user(self, *arguments):
        done = subprocess.run([os.path.join(ARGS.root, "scripts", "install-user.sh"), *arguments],
                              env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        return done.stdout.decode(errors="replace")

    def start(self, entry):
        output = open(os.path.join(self.scratch, "updater-output.txt"), "wb")
        self.addCleanup(output.close)
        updater = subprocess.Popen(desktop_exec(entry), env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=output)
        self.addCleanup(lambda: updater.poll() is None and (updater.kill(), updater.wait()))
        return updater

    def trace(self):
        with open(os.path.join(self.scratch, "updater-output.txt"), encoding="utf-8", errors="replace") as output:
            return output.read()

    def stop(self, updater):
        updater.terminate()
        updater.wait(timeout=10)

    def test_install_start_as_the_entries_say_reinstall_and_uninstall(self):
        before = snapshot(*self.observed)
        self.install_user()

        validated = subprocess.run(["desktop-file-validate", self.autostart, self.menu], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.assertEqual(validated.returncode, 0, validated.stdout.decode())
        self.assertEqual(desktop_exec(self.autostart), [os.path.join(self.suite, "VeskerUpdate", "vesker-updater")])
        self.assertEqual(desktop_exec(self.menu)[1:], ["show"], "one argument: the foreground")
        self.assertTrue(os.path.isfile(os.path.join(self.data_home, "icons/hicolor/128x128/apps/vesker-updater.png")))
        self.assertTrue(os.path.isfile(os.path.join(self.suite, "Configuration.ver")))

        background = self.start(self.autostart)
        socket = os.path.join(self.runtime, SOCKET_NAME)
        self.assertTrue(wait_for(lambda: os.path.exists(socket), 20), self.trace())
        asked = subprocess.run([ARGS.pipe_client, MANUAL_REQUEST], env=self.environment, stdout=subprocess.PIPE,
                               timeout=60)
        self.assertEqual(asked.stdout.decode().strip(), "3ks.", self.trace())
        self.stop(background)

        foreground = self.start(self.menu)
        self.assertTrue(wait_for(lambda: "#Dudu#page loading" in self.trace(), 20), self.trace())
        self.stop(foreground)

        installed = snapshot(*self.observed)
        self.install_user()
        self.assertEqual(snapshot(*self.observed), installed, "a second install changes nothing")

        self.install_user("--uninstall", "--purge")
        self.assertEqual(snapshot(*self.observed), before)

    def test_uninstall_keeps_the_users_profile_and_the_folders_it_did_not_make(self):
        os.makedirs(os.path.join(self.config_home, "autostart"))
        before = snapshot(*self.observed)
        self.install_user()
        profile = os.path.join(self.suite, "VeskerUpdate", "config", "local.xml")
        with open(profile, "w", encoding="utf-8") as written:
            written.write("<rootconfig><autoset>3</autoset></rootconfig>\n")

        said = self.install_user("--uninstall")
        self.assertIn("Kept your profile", said)
        kept = [self.suite, os.path.join(self.suite, "VeskerUpdate"),
                os.path.dirname(profile), profile]
        self.assertEqual(set(snapshot(*self.observed)) - set(before), set(kept))
        self.assertTrue(os.path.isdir(os.path.join(self.config_home, "autostart")), "a folder it did not make stays")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--pipe-client", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
