"""Builds what the benchmarks run, in the project's build/ folder: the updater (with its desktop
module), the reference server, the socket client, the signing and release tools, and the helper programs of bench/ (VESKER_BUILD_BENCH)."""

import os
import subprocess

PROJECT_TARGETS = ["vesker-updater", "vesker-update-server", "vesker-pipe", "vesker-sign", "vesker-release"]
BENCH_PROGRAMS = ["bench-unpack", "bench-digest", "bench-echo-server", "bench-socket-load", "bench-webview",
                  "bench-paint-probe", "bench-http-load"]


class BuildError(Exception):
    pass


class Build:
    def __init__(self, root):
        self.root = root
        self.folder = os.path.join(root, "build")
        self.updater = os.path.join(self.folder, "src", "app", "vesker-updater")
        self.desktop_module = os.path.join(self.folder, "src", "app", "vesker-updater-desktop.so")
        self.update_server = os.path.join(self.folder, "tools", "update-server", "vesker-update-server")
        self.pipe_client = os.path.join(self.folder, "tools", "pipe-client", "vesker-pipe")
        self.sign_tool = os.path.join(self.folder, "tools", "sign", "vesker-sign")
        self.release_tool = os.path.join(self.folder, "tools", "release", "vesker-release")
        self.page_bundle = os.path.join(root, "installer")

    def program(self, name):
        return os.path.join(self.folder, "bench", name)

    def make(self):
        """Configures and builds the targets; the output goes to build/bench-build.log."""
        log_path = os.path.join(self.folder, "bench-build.log")
        os.makedirs(self.folder, exist_ok=True)
        steps = [
            ["cmake", "-S", self.root, "-B", self.folder, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DVESKER_BUILD_BENCH=ON"],
            ["cmake", "--build", self.folder, "-j2", "--target", *PROJECT_TARGETS, *BENCH_PROGRAMS],
        ]
        with open(log_path, "wb") as log:
            for step in steps:
                if subprocess.run(step, stdout=log, stderr=subprocess.STDOUT).returncode != 0:
                    raise BuildError(f"'{' '.join(step)}' failed; see {log_path}")
