"""The update service under load: check answers per second ÷ nginx serving the same answer as a
static file, for one instance on SQLite and for two instances on PostgreSQL behind nginx; and
outcome reports taken per second by one instance on SQLite, every one of them in the store.

bench-http-load keeps 64 keep-alive HTTP/1.1 connections busy with the same request. Both sides
get the same request, a POST of a check (clientinfo, 3.1.0.7, offered 3.2.0.0 at 100 %): nginx
refuses a POST to a static file (405), so its location answers that refusal with the file
(`error_page 405 =200 $uri`), the body of the service's own answer. Both sides log each request to
a file: the service its request log on standard error, nginx its access log. The service's field
store takes every check in batches; the row says how many landed, counted after a clean stop."""

import os
import signal
import sqlite3
import urllib.request

from harness.nginx import free_port, start_nginx
from harness.postgres import PostgresServer
from harness.processes import MeasureError
from harness.report import Target, pair_line, value_line, verdict
from harness.servers import start_catalogue_service
from harness.timing import interleave, median, run_timed

CONNECTIONS = 64
CHECKED_VERSION = "3.1.0.7"
OFFERED_VERSION = "3.2.0.0"
CHECK_BODY = (f'<?xml version="1.0"?><clientinfo><softwareversion>{CHECKED_VERSION}</softwareversion>'
              "<unsignedid>bench-client</unsignedid><extendParam>stable</extendParam></clientinfo>")
OUTCOME_BODY = ('{"clientId":"bench-client","installedVersion":"3.1.0.7","offeredVersion":"3.2.0.0",'
                '"channel":"stable","packageType":"full","outcome":"installed","setterExitCode":0,'
                '"bytesDownloaded":4096,"resumed":false,"stageSeconds":{"download":1.5}}')
RATIO_TARGET = Target(True, 0.5)
LATENCY_TARGET = Target(False, 20, "ms")
PEER = "nginx serving the same answer as a static file"
NAMES = {
    "sqlite": f"update checks/s, one service instance on SQLite ÷ {PEER}, {CONNECTIONS} keep-alive clients",
    "postgres": f"update checks/s, two service instances on PostgreSQL behind nginx ÷ {PEER}, "
                f"{CONNECTIONS} keep-alive clients",
}
REPORTS_NAME = (f"outcome reports taken/s (POST /report), one service instance on SQLite writing in batches, "
                f"{CONNECTIONS} keep-alive clients")


class CheckMeasure:
    def __init__(self, store):
        self.store = store
        self.name = NAMES[store]

    def measure(self, context):
        folder = context.folder(f"service-{self.store}")
        catalogue = context.input("service-catalogue", lambda made: _make_catalogue(context, made))
        body = _write(os.path.join(folder, "check.xml"), CHECK_BODY)
        postgres = PostgresServer(context.group) if self.store == "postgres" else None
        try:
            services = [start_catalogue_service(context.group, context.build, os.path.join(folder, f"instance-{i}"),
                                                catalogue, os.path.join(folder, "data"),
                                                postgres.url if postgres else None)
                        for i in range(2 if postgres else 1)]
            return self._compare(context, folder, body, services, postgres)
        finally:
            context.group.stop_all()
            if postgres:
                postgres.remove()

    def _compare(self, context, folder, body, services, postgres):
        static_root = os.path.join(folder, "static")
        os.makedirs(static_root)
        _write(os.path.join(static_root, "update"), _answer(services[0][1], "/update", CHECK_BODY))
        static_port, balancer_port = free_port(), free_port()
        sites = _static_site(static_port, static_root)
        if postgres:
            sites += _balancer_site(balancer_port, [address for _, address in services])
        start_nginx(context.group, context.folder("nginx"), sites, [static_port] + ([balancer_port] if postgres else []))
        service_address = f"127.0.0.1:{balancer_port}" if postgres else services[0][1]
        seconds = context.size(5, 2)
        answered = []

        def load(address, counted=None):
            def run():
                result = _load(context, address, "/update", body, "text/xml", seconds)
                if counted is not None:
                    counted.append(result["all"])
                return result
            return run

        service_runs, nginx_runs = interleave(load(service_address, answered), load(f"127.0.0.1:{static_port}"),
                                              context.runs, f"service {self.store}", context.verbose, value=_rate)
        for process, _ in services:
            _stop_cleanly(context, process)
        counted = _checks_in_store(folder, postgres)
        # The answer fetched for the static file was a check too.
        return _check_line(self.name, service_runs, nginx_runs, counted, 1 + sum(int(n) for n in answered))


def measure_reports(context):
    folder = context.folder("service-reports")
    catalogue = context.input("service-catalogue", lambda made: _make_catalogue(context, made))
    body = _write(os.path.join(folder, "outcome.json"), OUTCOME_BODY)
    data = os.path.join(folder, "data")
    process, address = start_catalogue_service(context.group, context.build, os.path.join(folder, "instance"),
                                               catalogue, data)
    results = []
    for _ in range(context.runs):
        results.append(_load(context, address, "/report", body, "application/json", context.size(5, 2)))
    _stop_cleanly(context, process)
    taken = sum(int(result["all"]) for result in results)
    landed = _count(os.path.join(data, "field.sqlite3"), "SELECT COUNT(*) FROM outcomes")
    rate = median([_rate(result) for result in results])
    p99 = median([float(result["p99_ms"]) for result in results])
    detail = (f"p50 {median([float(result['p50_ms']) for result in results]):.2f} ms, p99 {p99:.2f} ms; "
              f"{taken:,} taken, {landed:,} rows in the store")
    return value_line(REPORTS_NAME, rate, "/s", "every report taken lands in the store", detail, met=landed == taken)


def _check_line(name, service_runs, nginx_runs, counted, answered):
    service_rate, nginx_rate = median([_rate(r) for r in service_runs]), median([_rate(r) for r in nginx_runs])
    service_p99 = median([float(r["p99_ms"]) for r in service_runs])
    nginx_p99 = median([float(r["p99_ms"]) for r in nginx_runs])
    body_bytes = service_runs[0]["body_bytes"]
    line = pair_line(f"{name} ({body_bytes}-byte answer)", ("service", service_rate, "/s"),
                     ("nginx", nginx_rate, "/s"), service_rate / nginx_rate, RATIO_TARGET)
    line += (f"; service p99 {service_p99:.2f} ms (nginx {nginx_p99:.2f} ms), target {LATENCY_TARGET}, "
             f"{verdict(LATENCY_TARGET.met_by(service_p99))}")
    return line + f"; {counted:,} of {answered:,} checks counted in the store"


def _rate(result):
    return float(result["per_second"])


def _load(context, address, path, body, content_type, seconds):
    """One run of bench-http-load; its fields. A connection error or a non-2xx answer fails it."""
    _, output = run_timed([context.build.program("bench-http-load"), address, "POST", path, str(CONNECTIONS),
                           str(seconds), body, content_type], timeout=seconds + 60)
    return dict(field.split("=", 1) for field in output.split())


def _make_catalogue(context, folder):
    """A catalogue of 3.2.0.0 at 100 %, a 40 kB package signed with a key of its own."""
    key = os.path.join(folder, "vendor.key")
    package = os.path.join(folder, f"vesker-{OFFERED_VERSION}.zip")
    with open(package, "wb") as file:
        file.write(os.urandom(40 * 1024))
    catalogue = os.path.join(folder, "catalogue")
    run_timed([context.build.sign_tool, "generate-key", key])
    run_timed([context.build.release_tool, "init", catalogue])
    run_timed([context.build.release_tool, "add", catalogue, "--version", OFFERED_VERSION, "--package", package,
               "--key", key, "--rollout", "100"])
    return catalogue


def _answer(address, path, body):
    request = urllib.request.Request(f"http://{address}{path}", data=body.encode(), method="POST",
                                     headers={"Content-Type": "text/xml"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        text = answer.read()
    if b"UpdateFile" not in text:
        raise MeasureError(f"the service offered nothing: {text[:200]!r}")
    return text


def _static_site(port, root):
    return (f"  server {{\n    listen 127.0.0.1:{port};\n    root {root};\n"
            f"    location = /update {{\n      default_type \"text/xml; charset=utf-8\";\n"
            f"      error_page 405 =200 $uri;\n    }}\n  }}\n")


def _balancer_site(port, addresses):
    servers = "".join(f"    server {address};\n" for address in addresses)
    return (f"  upstream service {{\n{servers}    keepalive {CONNECTIONS};\n  }}\n"
            f"  server {{\n    listen 127.0.0.1:{port};\n    location / {{\n      proxy_pass http://service;\n"
            f"      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
            f"      proxy_set_header Host $http_host;\n    }}\n  }}\n")


def _stop_cleanly(context, process):
    """SIGTERM, so that the service writes what its recorder still holds; then the group forgets it."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except Exception as error:
        raise MeasureError("the service did not stop within 30 s") from error
    context.group.stop(process)


def _checks_in_store(folder, postgres):
    sql = "SELECT COALESCE(SUM(checks), 0) FROM check_counts"
    if postgres:
        return int(postgres.query(sql))
    return _count(os.path.join(folder, "data", "field.sqlite3"), sql)


def _count(database, sql):
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as connection:
        return int(connection.execute(sql).fetchone()[0])


def _write(path, content):
    with open(path, "wb") as file:
        file.write(content if isinstance(content, bytes) else content.encode())
    return path


MEASURES = [CheckMeasure("sqlite"), CheckMeasure("postgres")]
