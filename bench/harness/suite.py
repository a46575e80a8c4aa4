"""A suite staged in a scratch folder, as the integration tests stage one: the suite's folder
with Configuration.ver (version 3.1.0.7) and VeskerUpdate/ holding a copy of the built updater,
its desktop module and its config/, beside a private temporary folder, runtime folder and empty registry file."""

import os
import shutil

SUITE_VERSION = "3.1.0.7"
# The socket the background updater serves, in its runtime folder.
SOCKET_NAME = "VeskerPluseUpdateStatisc"
# Nothing listens there: statistics posts and checks that are not meant to reach anything.
NOWHERE = "127.0.0.1:9"

# Variables that would give the updater a window or send its requests elsewhere.
_LEFT_OUT = ("DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
             "ALL_PROXY", "SETTER_GO")


def _config_document(check_url, check_soon, public_key):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<rootconfig>\n'
            f"    <url>{check_url}</url>\n"
            f"    <defurl>{check_url}</defurl>\n"
            "    <downloadPath>./download</downloadPath>\n"
            '    <http CONNECT_TIMEOUT="30" RETRY_CONNECT_TIMES="3" LOG="0"/>\n'
            + ('    <setting MOT="1"/>\n' if check_soon else "") +
            "    <branch>95002</branch>\n"
            "    <device>K40R</device>\n"
            + (f"    <publicKey>{public_key}</publicKey>\n" if public_key else "") +
            "</rootconfig>\n")


class Suite:
    """`check_soon`: `<setting MOT="1"/>` (a background check after 2 s, offers shown in place);
    otherwise the background updater waits four minutes before its check. `public_key`: the
    vendor's key in config.xml, so that only signed offers and packages are installed."""

    def __init__(self, folder, build, check_url=f"http://{NOWHERE}/update", check_soon=False, autoset=0,
                 with_pages=False, public_key=None):
        self.folder = folder
        self.updater_folder = os.path.join(folder, "suite", "VeskerUpdate")
        self.updater = os.path.join(self.updater_folder, "vesker-updater")
        os.makedirs(os.path.join(self.updater_folder, "config"))
        shutil.copy2(build.updater, self.updater)
        shutil.copy2(build.desktop_module, self.updater_folder)
        if with_pages:
            shutil.copytree(build.page_bundle, os.path.join(self.updater_folder, "installer"))
        _write(os.path.join(folder, "suite", "Configuration.ver"), f"[WinVersion]\nPCVersNum={SUITE_VERSION}\n")
        _write(os.path.join(self.updater_folder, "config", "config.xml"), _config_document(check_url, check_soon, public_key))
        _write(os.path.join(self.updater_folder, "config", "local.xml"),
               f"<rootconfig><autoset>{autoset}</autoset></rootconfig>")
        _write(os.path.join(folder, "registry.reg"), "")
        for private in ("tmp", "run"):
            os.mkdir(os.path.join(folder, private), 0o700)

    @property
    def socket_path(self):
        return os.path.join(self.folder, "run", SOCKET_NAME)

    def page_uri(self, route):
        return f"file://{self.updater_folder}/installer/home.html#/{route}"

    def environment(self, display=None, stats_host=NOWHERE):
        """This process's environment with the suite's own folders, without proxies, and with a
        display only when `display` (":N") is given."""
        environment = {name: value for name, value in os.environ.items() if name not in _LEFT_OUT}
        environment.update({
            "VESKER_REGISTRY": os.path.join(self.folder, "registry.reg"),
            "TMPDIR": os.path.join(self.folder, "tmp"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "run"),
            "VESKER_DCS_HOST": stats_host,
            "VESKER_SUITE_HOST": stats_host,
        })
        if display:
            environment.update({"DISPLAY": display, "NO_AT_BRIDGE": "1"})
        return environment


def _write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
