"""nginx in the foreground with a configuration of the benchmark's own: the static peer of the
update service, and the load balancer in front of its instances."""

import os
import socket

from harness.processes import MeasureError, wait_for

NGINX = "/usr/sbin/nginx"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_nginx(group, folder, http_block, ports):
    """Starts nginx with `http_block` inside its http block (server blocks, upstreams) and waits
    until it listens on each of `ports`. Its pid file, logs (each request in access.log) and
    temporary folders are in `folder`; one worker per core, and up to 10,000 requests on a
    keep-alive connection, as the update service keeps them."""
    if not os.access(NGINX, os.X_OK):
        raise MeasureError("nginx not found (scripts/install-deps.sh installs it)")
    # Run by root, the workers would otherwise drop to a user that cannot read the scratch folder.
    user = "user root;\n" if os.getuid() == 0 else ""
    configuration = (f"{user}daemon off;\nworker_processes auto;\npid {folder}/nginx.pid;\n"
                     f"error_log {folder}/error.log;\nevents {{ worker_connections 1024; }}\n"
                     f"http {{\n  access_log {folder}/access.log;\n  client_body_temp_path {folder}/body;\n"
                     f"  proxy_temp_path {folder}/proxy;\n  keepalive_requests 10000;\n{http_block}}}\n")
    path = os.path.join(folder, "nginx.conf")
    with open(path, "w", encoding="utf-8") as file:
        file.write(configuration)
    with open(os.path.join(folder, "output.txt"), "wb") as output:
        nginx = group.start([NGINX, "-c", path, "-p", folder], stdout=output, stderr=output)
    for port in ports:
        wait_for(lambda: _listens(port) or nginx.poll() is not None, 10, "nginx did not start")
        if nginx.poll() is not None:
            with open(os.path.join(folder, "output.txt"), encoding="utf-8", errors="replace") as output:
                raise MeasureError(f"nginx did not start: {output.read().strip()}")
    return nginx


def _listens(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False
