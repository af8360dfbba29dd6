"""The portal as an agency's IT runs it, driven by scripts/server-tests.

  portal_ops_check.py proxy FIRST SECOND CAFILE INSTANCE OUT [EXPECTED]
      FIRST and SECOND: nginx (https) in front of two instances on one store,
      INSTANCE: the first instance itself (http), whose trusted proxy is
      127.0.0.254; EXPECTED: the country list's jsonl as report-host prints it.
  portal_ops_check.py tls URL CAFILE OUT
      URL: an instance serving its own TLS.

Each check prints "ok   WHAT" or "FAIL WHAT" (the exit status is not 0 only
when the checks could not go on); OUT receives what the caller
checks the logs against: request-ids, runs, secrets (one a line).
"""
import http.client
import json
import os
import ssl
import sys
import time
import urllib.parse

ADMIN = ("admin", "senha-do-servidor-1")
ANA = ("ana", "senha-da-ana-123")
# Keeps the server inside its query well past the few seconds a check reads.
SLOW_FILTER = " + ".join(["CHAR_LENGTH(REPLACE(REPLACE(REPLACE(REPLACE(LPAD(CHM.CODIGOCHAVE, 32000, 'a'), "
                          "'a', 'b'), 'b', 'a'), 'a', 'b'), 'b', 'a'))"] * 400) + " < 0"

request_ids = []
secrets = [ADMIN[1], ANA[1]]
runs = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)


class Site:
    def __init__(self, url, cafile=None):
        parts = urllib.parse.urlsplit(url)
        self.https = parts.scheme == "https"
        self.host, self.port = parts.hostname, parts.port
        self.context = ssl.create_default_context(cafile=cafile) if self.https else None

    def connect(self, source=None, timeout=30):
        address = (source, 0) if source else None
        if self.https:
            return http.client.HTTPSConnection(self.host, self.port, context=self.context,
                                               source_address=address, timeout=timeout)
        return http.client.HTTPConnection(self.host, self.port, source_address=address, timeout=timeout)

    def open(self, method, path, body=None, headers=None, source=None, timeout=30):
        connection = self.connect(source, timeout)
        headers = dict(headers or {})
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        connection.request(method, path, body=data, headers=headers)
        answer = connection.getresponse()
        if answer.getheader("X-Request-Id"):
            request_ids.append(answer.getheader("X-Request-Id"))
        return answer

    def call(self, method, path, body=None, headers=None, source=None):
        answer = self.open(method, path, body, headers, source)
        return answer.status, answer.getheader("Set-Cookie") or "", answer.read()

    def sign_in(self, account, source=None):
        status, cookie, _ = self.call("POST", "/api/session", {"user": account[0], "password": account[1]},
                                      source=source)
        value = cookie.split(";")[0]
        if value:
            secrets.append(value.split("=", 1)[1])
        return status, cookie, {"Cookie": value}

    def json(self, method, path, body=None, headers=None, source=None):
        status, _, text = self.call(method, path, body, headers, source)
        return status, json.loads(text) if text else None


def read_events(answer, until=None):
    """(arrival time, block) for each event-stream block; stops at the end
    event, or at `until` seconds from now."""
    blocks, block = [], ""
    stop = time.monotonic() + until if until else None
    while stop is None or time.monotonic() < stop:
        try:
            line = answer.readline().decode()
        except TimeoutError:
            break
        if not line:
            break
        block += line
        if line == "\n":
            blocks.append((time.monotonic(), block))
            if block.startswith("event: end"):
                break
            block = ""
    return blocks


def start_run(site, headers, report, params):
    status, answer = site.json("POST", "/api/reports/%s/runs" % report, {"params": params}, headers)
    if status != 202:
        return None
    runs.append(answer["id"])
    return answer["id"]


def wait_done(site, headers, run):
    for _ in range(600):
        status, state = site.json("GET", "/api/runs/" + run, headers=headers)
        if status != 200 or state["state"] not in ("queued", "running"):
            return state
        time.sleep(0.1)
    return state


def progress_through_proxy(first, second, ana):
    run = start_run(first, ana, "CountryListReport", [])
    answer = first.open("GET", "/api/runs/%s/events" % run, headers=ana, timeout=5)
    blocks = read_events(answer)
    progress = [b for _, b in blocks if b.startswith("event: progress")]
    end = blocks[-1][1] if blocks else ""
    check(answer.status == 200 and len(progress) >= 1 and end.startswith("event: end") and '"done"' in end,
          "a run's progress events and its end through nginx (%d progress events)" % len(progress))
    # A long run: what the stream sends reaches the browser as it is sent,
    # not when a buffer fills.
    slow = start_run(first, ana, "KeyReceiptReport", [["pFiltro", SLOW_FILTER]])
    if not slow:
        return check(False, "the long run was not accepted") or run
    opened = time.monotonic()
    answer = first.open("GET", "/api/runs/%s/events" % slow, headers=ana, timeout=5)
    early = read_events(answer, until=3)
    second.call("DELETE", "/api/runs/" + slow, headers=ana)
    late = read_events(answer, until=30)
    # After the first piece (the connection's set-up comes before it), each
    # within a second of the last: the server sends something every half second.
    times = [t for t, _ in early]
    gaps = [b - a for a, b in zip(times, times[1:])] or [-1]
    ended = late and late[-1][1].startswith("event: end") and '"cancelled"' in late[-1][1]
    check(len(early) >= 3 and max(gaps) < 1.0 and ended,
          "a long run's stream through nginx arrives piece by piece (%d in 3 s, first after %.2f s, gaps %s), "
          "its end after a cancel on the other instance"
          % (len(early), times[0] - opened if times else -1, " ".join("%.2f" % g for g in gaps)))
    return run


def proxy(first_url, second_url, cafile, instance_url, out, expected=None):
    first, second, instance = Site(first_url, cafile), Site(second_url, cafile), Site(instance_url)
    status, cookie, ana = first.sign_in(ANA, source="127.0.0.40")
    check(status == 200 and "Secure" in cookie, "ana signs in over https through nginx (cookie %r)"
          % cookie.split(";", 1)[-1])
    run = progress_through_proxy(first, second, ana)
    status, _, document = second.call("GET", "/api/runs/%s/output.jsonl" % run, headers=ana)
    same = expected is None or document == open(expected, "rb").read()
    check(status == 200 and document and same, "the run's document downloaded through the other instance")

    # Wrong passwords from 21 addresses: each address is counted alone.
    refused = [first.call("POST", "/api/session", {"user": "intruso%d" % i, "password": "errada-%d" % i},
                          source="127.0.0.%d" % (i + 2))[0] for i in range(21)]
    secrets.extend("errada-%d" % i for i in range(21))
    status, _, _ = first.sign_in(ANA, source="127.0.0.23")
    check(refused == [401] * 21 and status == 200,
          "21 wrong passwords from 21 addresses: each 401, then ana signs in (%d)" % status)
    status, _, _ = first.call("POST", "/api/session", {"user": "eva", "password": "errada-eva"},
                              headers={"X-Forwarded-For": "10.9.9.9"}, source="127.0.0.30")
    check(status == 401, "a wrong password with a client-written X-Forwarded-For: 401")
    refused_id = request_ids[-1]

    # /metrics: this machine, or an administrador's key.
    _, _, admin = first.sign_in(ADMIN, source="127.0.0.41")
    keys = {}
    for name, headers in (("admin", admin), ("ana", ana)):
        status, made = first.json("POST", "/api/keys", {}, headers)
        keys[name] = {"Authorization": "Bearer " + made["key"]}
        secrets.append(made["key"])
    far = {"X-Forwarded-For": "203.0.113.5"}
    statuses = [instance.call("GET", "/metrics", headers=dict(far, **extra), source="127.0.0.254")[0]
                for extra in ({}, keys["ana"], keys["admin"])]
    status = instance.call("GET", "/metrics")[0]
    check(statuses == [403, 403, 200] and status == 200,
          "/metrics from afar: 403, 403 with an atendente's key, 200 with an administrador's; "
          "200 on this machine")
    # The audit row of a request keeps its X-Request-Id (the audit page shows it).
    status, _, page = first.call("GET", "/audit", headers=admin)
    check(status == 200 and refused_id.encode() in page, "the audit page shows the refused sign-in's request id")
    # Signed out at the end, so that the session ids in the log would be dead anyway.
    first.call("DELETE", "/api/session", headers=ana)


def own_tls(url, cafile, out):
    site = Site(url, cafile)
    status, cookie, ana = site.sign_in(ANA)
    check(status == 200 and "Secure" in cookie, "signs in over the portal's own TLS (Secure cookie)")
    answer = site.open("GET", "/api/session", headers=ana)
    answer.read()
    hsts = answer.getheader("Strict-Transport-Security") or ""
    check("max-age=" in hsts, "Strict-Transport-Security: " + hsts)
    run = start_run(site, ana, "CountryListReport", [])
    state = wait_done(site, ana, run) if run else {}
    status, _, document = site.call("GET", "/api/runs/%s/output.jsonl" % run, headers=ana)
    check(state.get("state") == "done" and status == 200 and document, "a run downloaded over the portal's TLS")


def write_out(out):
    for name, lines in (("request-ids", request_ids), ("runs", runs), ("secrets", secrets)):
        with open(os.path.join(out, name), "w") as f:
            f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    try:
        {"proxy": proxy, "tls": own_tls}[command](*arguments)
    finally:
        write_out(arguments[4] if command == "proxy" else arguments[2])
