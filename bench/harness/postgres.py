"""A PostgreSQL 15 server of the benchmark's own on a free port of 127.0.0.1, with trust
authentication, in a folder of its own outside the private scratch folder (run by the postgres
user when the harness runs as root, as the server refuses root)."""

import os
import pwd
import shutil
import subprocess
import tempfile

from harness.nginx import free_port
from harness.processes import MeasureError, wait_for

BINARIES = "/usr/lib/postgresql/15/bin"


class PostgresServer:
    def __init__(self, group):
        if not os.access(os.path.join(BINARIES, "postgres"), os.X_OK):
            raise MeasureError(f"PostgreSQL 15 not found in {BINARIES} (scripts/install-deps.sh installs it)")
        self.folder = tempfile.mkdtemp(prefix="vesker-bench-postgres-")
        self._as_user = []
        if os.getuid() == 0:
            account = pwd.getpwnam("postgres")
            os.chown(self.folder, account.pw_uid, account.pw_gid)
            self._as_user = ["setpriv", f"--reuid={account.pw_name}", f"--regid={account.pw_name}", "--init-groups", "--"]
        self.port = free_port()
        self.url = f"postgresql://postgres@127.0.0.1:{self.port}/postgres"
        try:
            self._start(group)
        except BaseException:
            self.remove()
            raise

    def _start(self, group):
        data = os.path.join(self.folder, "data")
        initdb = subprocess.run([*self._as_user, f"{BINARIES}/initdb", "-D", data, "-U", "postgres", "-A", "trust",
                                 "-E", "UTF8", "--locale=C"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if initdb.returncode != 0:
            raise MeasureError(f"initdb failed: {initdb.stdout.decode(errors='replace').strip()[-300:]}")
        log = os.path.join(self.folder, "server.log")
        with open(log, "wb") as output:
            server = group.start([*self._as_user, f"{BINARIES}/postgres", "-D", data, "-p", str(self.port),
                                  "-k", self.folder, "-c", "listen_addresses=127.0.0.1"],
                                 stdout=output, stderr=output)
        wait_for(lambda: self._ready() or server.poll() is not None, 60, "PostgreSQL did not start")
        if server.poll() is not None:
            raise MeasureError("PostgreSQL did not start; see its log")

    def _ready(self):
        return subprocess.run([f"{BINARIES}/pg_isready", "-q", "-h", "127.0.0.1", "-p", str(self.port)]).returncode == 0

    def query(self, sql):
        """The single value `sql` selects."""
        result = subprocess.run([f"{BINARIES}/psql", "-At", "-c", sql, self.url], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise MeasureError(f"psql failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode().strip()

    def remove(self):
        """Removes its folder; the server must have been stopped."""
        shutil.rmtree(self.folder, ignore_errors=True)
