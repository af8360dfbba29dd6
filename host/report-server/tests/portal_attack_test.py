"""Attacks on report-server over loopback, one test each: bodies made to
crash the JSON reader, malformed input meant to reach the databases, sign-in
guesses sent all at once, a free SQL condition that tries to leave the
caller's office, formulas planted in the audit trail, pages framed, sniffed
or cached where others can read them, connections held open by clients
that send their header a byte at a time."""
import concurrent.futures
import http.client
import itertools
import json
import os
import re
import socket
import subprocess
import time
import unittest

from portal_support import BIN, Portal, TempDir, add_user, seed_database

PASSWORD = "senha-do-admin-1"
MODULE = {}
STORES = itertools.count()


def setUpModule():
    MODULE["temp"] = TempDir()
    MODULE["dir"] = MODULE["temp"].__enter__()
    MODULE["database"] = seed_database(MODULE["dir"])


def tearDownModule():
    MODULE["temp"].__exit__(None, None, None)


def portal_with(accounts, *options):
    """A portal on the module's database with a store of its own holding
    `accounts`, each (name, role, offices) with PASSWORD; none: open mode."""
    store = os.path.join(MODULE["dir"], "store-%d.fdb" % next(STORES))
    for name, role, offices in accounts:
        result = add_user(store, name, PASSWORD, role, offices)
        assert result.returncode == 0, result.stderr
    return Portal(MODULE["database"], *options, store=store)


def nested(depth):
    """A list `depth` levels deep, as JSON text."""
    return "[" * depth + '"x"' + "]" * depth


class OpenPortalTest(unittest.TestCase):
    """What any signed-in person could send, on an open-mode portal (every
    request acts as its administrator)."""

    @classmethod
    def setUpClass(cls):
        cls.portal = portal_with([])

    @classmethod
    def tearDownClass(cls):
        cls.portal.stop()

    def post(self, path, raw):
        return self.portal.request("POST", path, headers={"Content-Type": "application/json"}, raw=raw)

    def test_deep_bodies_are_refused_and_the_server_lives(self):
        deep = nested(10000)
        bodies = [
            ("/api/favourites", '{"report": "KeyReceiptReport", "name": "f", "params": %s}' % deep),
            ("/api/schedules", '{"report": "KeyReceiptReport", "params": %s}' % deep),
            ("/api/reports/KeyReceiptReport/runs", '{"params": %s}' % deep),
            ("/api/reports/KeyReceiptReport/form", '{"edits": %s}' % deep),
            ("/api/reports/KeyReceiptReport/check", '{"params": %s}' % deep),
            ("/api/session", '{"user": %s, "password": "x"}' % deep),
            ("/api/favourites", '{"a":' * 10000 + "1" + "}" * 10000),
            ("/api/favourites", "[" * 1000000),  # the whole 1 MiB, never closed
        ]
        for path, body in bodies:
            with self.subTest(path=path, body=body[:60]):
                status, _, payload = self.post(path, body.encode())
                self.assertEqual(status, 400, payload[:200])
                self.assertIn("error", json.loads(payload))
                self.assertEqual(self.portal.request("GET", "/api/reports")[0], 200)
        self.assertIsNone(self.portal.process.poll())

    def test_bodies_that_are_not_utf8_are_refused(self):
        for path, body in [("/api/reports/KeyReceiptReport/form", b'{"edits": [["pFiltro", "\xff"]]}'),
                           ("/api/favourites", b'{"report": "KeyReceiptReport", "name": "\xc3", "params": []}'),
                           ("/api/schedules", b'{"report": "\xed\xa0\x80"}'),
                           ("/api/session", b'{"user": "ana\xfe", "password": "x"}')]:
            with self.subTest(path=path):
                status, _, payload = self.post(path, body)
                self.assertEqual(status, 400, payload[:200])
                self.assertIn("UTF-8", json.loads(payload)["error"])


    def test_bad_input_is_400_never_500(self):
        long_name = "x" * 300
        cases = [
            ("GET", "/api/lookups/imoveis?q=%ff", None),
            ("GET", "/api/lookups/escritorios?q=S%C3", None),
            ("GET", "/api/runs?report=%ff", None),
            ("GET", "/api/runs?report=" + long_name, None),
            ("GET", "/api/audit?since=%ff", None),
            ("GET", "/reports/%ff", None),
            ("GET", "/api/runs/" + "f" * 80, None),
            ("GET", "/api/runs/" + "f" * 80 + "/events", None),
            ("GET", "/api/runs/" + "f" * 80 + "/output.pdf", None),
            ("DELETE", "/api/runs/" + "f" * 80, None),
            ("GET", "/api/schedules/" + "a" * 40, None),
            ("DELETE", "/api/keys/" + "a" * 40, None),
            ("POST", "/api/session", {"user": long_name, "password": "x"}),
            ("POST", "/api/session", {"user": ["ana"], "password": "x"}),
            ("POST", "/api/favourites", {"report": "KeyReceiptReport", "name": 5, "params": []}),
            ("POST", "/api/reports/KeyReceiptReport/runs", {"params": [["pDataMovimento", 5]]}),
            ("POST", "/api/schedules", {"report": "KeyReceiptReport", "formats": "pdf", "recipients": ["a@b.c"],
                                        "every": "day", "at": "07:00"}),
            ("POST", "/api/schedules", {"report": "KeyReceiptReport", "formats": ["pdf"], "recipients": ["a@b.c"],
                                        "every": "day", "at": 7}),
        ]
        for method, path, body in cases:
            with self.subTest(method=method, path=path[:60], body=body):
                status, headers, payload = self.portal.request(method, path, body)
                self.assertEqual(status, 400, payload[:200])
                if path.startswith("/api/"):
                    self.assertIn("error", json.loads(payload))
                else:
                    self.assertTrue(headers["Content-Type"].startswith("text/html"))
        for raw in (b"user=%ff&password=x", b"user=" + b"x" * 300 + b"&password=x"):
            with self.subTest(form=raw[:20]):
                status, _, _ = self.portal.request("POST", "/login", raw=raw,
                                                   headers={"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 400)

    def test_pages_documents_and_answers_carry_their_guards(self):
        run = self.portal.run_to_end("KeyReceiptReport", [["pCodigoEscrit", "1"], ["pDataMovimento", "20/12/2024"]])
        self.assertEqual(run["state"], "done", run)
        pages = ["/", "/login", "/reports/KeyReceiptReport", "/runs", "/runs/" + run["id"], "/schedules", "/audit",
                 "/nada"]
        for path in pages:
            with self.subTest(page=path):
                _, headers, html = self.portal.request("GET", path)
                policy = headers.get("Content-Security-Policy", "")
                self.assertIn("default-src 'self'", policy)
                self.assertIn("frame-ancestors 'self'", policy)
                self.assertNotIn("unsafe-inline", policy)
                self.assertEqual(headers.get("X-Content-Type-Options"), "nosniff")
                self.assertEqual(headers.get("Referrer-Policy"), "same-origin")
                self.assertEqual(headers.get("Cache-Control"), "no-store")
                # Nothing the policy would stop: no inline script, style or handler.
                text = html.decode()
                self.assertIsNone(re.search(r"<script(?![^>]*\bsrc=)|<style|\sstyle=|\son[a-z]+=", text), path)
        personal = ["/api/runs", "/api/runs/" + run["id"], "/api/audit?since=2000-01-01",
                    "/api/lookups/imoveis?q=1"] + ["/api/runs/%s/output.%s" % (run["id"], ext)
                                                   for ext in ("html", "pdf", "txt", "jsonl", "xlsx", "csv")]
        for path in personal:
            with self.subTest(answer=path):
                status, headers, _ = self.portal.request("GET", path)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Cache-Control"), "no-store")
                self.assertEqual(headers.get("X-Content-Type-Options"), "nosniff")
        status, headers, _ = self.portal.request("GET", "/api/runs/%s/events" % run["id"])
        self.assertEqual((status, headers.get("Cache-Control"), headers.get("X-Accel-Buffering")),
                         (200, "no-cache", "no"))


class SlowClientTest(unittest.TestCase):
    def test_clients_trickling_headers_neither_lock_others_out_nor_stay(self):
        # More connections than the portal has workers, from nine addresses,
        # each with a header begun and never finished: a new request from
        # another address is answered, the slow ones are closed, and one
        # address cannot hold more than its share.
        portal = portal_with([])
        held = []
        try:
            for i in range(520):
                sock = socket.create_connection(("127.0.0.1", portal.port), timeout=5,
                                                source_address=("127.0.0.%d" % (2 + i % 9), 0))
                sock.sendall(b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a")
                held.append(sock)
            connection = http.client.HTTPConnection("127.0.0.1", portal.port, timeout=10)
            connection.request("GET", "/login")
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()
            # Past the bound on a header every slow connection reads its end.
            time.sleep(6)
            ended = 0
            for sock in held:
                try:
                    sock.sendall(b"a")
                    ended += sock.recv(1) == b""
                except OSError:
                    ended += 1
            self.assertEqual(ended, len(held))
            # One address beyond its share: the connection is closed at once.
            crowd = [socket.create_connection(("127.0.0.1", portal.port), timeout=5,
                                              source_address=("127.0.0.20", 0)) for _ in range(65)]
            held.extend(crowd)
            self.assertEqual(crowd[-1].recv(1), b"")
            status = portal.request("GET", "/metrics")[2].decode()
            self.assertRegex(status, r'agency_reports_connections_closed_total\{reason="slow-header"\} 5[0-9][0-9]')
            self.assertIn('agency_reports_connections_closed_total{reason="address-full"} 1', status)
        finally:
            for sock in held:
                sock.close()
            portal.stop()


class SignInTest(unittest.TestCase):
    def test_parallel_guesses_check_at_most_five(self):
        portal = portal_with([("ana", "atendente", "2")])
        try:
            with concurrent.futures.ThreadPoolExecutor(40) as pool:
                statuses = list(pool.map(lambda i: portal.sign_in("ana", "errada-%d" % i)[0], range(40)))
            self.assertLessEqual(statuses.count(401), 5, statuses)
            self.assertEqual(statuses.count(401) + statuses.count(429), 40, statuses)
            self.assertEqual(portal.sign_in("ana", PASSWORD)[0], 429)
        finally:
            portal.stop()
        audit = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", portal.store],
                               stdout=subprocess.PIPE, text=True, check=True, timeout=60).stdout
        self.assertLessEqual(audit.count("senha incorreta"), 5)

    def test_parallel_guesses_across_two_instances_check_at_most_five(self):
        first = portal_with([("ana", "atendente", "2")])
        second = Portal(MODULE["database"], store=first.store)
        try:
            portals = (first, second)
            with concurrent.futures.ThreadPoolExecutor(40) as pool:
                statuses = list(pool.map(lambda i: portals[i % 2].sign_in("ana", "errada-%d" % i)[0],
                                         range(40)))
            self.assertEqual(statuses.count(401) + statuses.count(429), 40, statuses)
            self.assertLessEqual(statuses.count(401), 5, statuses)
            self.assertEqual([p.sign_in("ana", PASSWORD)[0] for p in portals], [429, 429])
        finally:
            first.stop()
            second.stop()
        audit = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", first.store],
                               stdout=subprocess.PIPE, text=True, check=True, timeout=60).stdout
        self.assertLessEqual(audit.count("senha incorreta"), 5)
        self.assertGreaterEqual(audit.count("senha incorreta"), 1)


    def test_formulas_in_names_stay_text_in_the_audit_csv(self):
        portal = portal_with([("ana", "atendente", "2")])
        planted = ['=HYPERLINK("http://x.example/","ver")', "+5511999", "-1+2", "@SUM(A1)"]
        try:
            for name in planted:
                self.assertEqual(portal.sign_in(name, "x")[0], 401)
        finally:
            portal.stop()
        audit = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", portal.store],
                               stdout=subprocess.PIPE, text=True, check=True, timeout=60).stdout
        cells = [cell.strip('"') for line in audit.splitlines()[1:] for cell in line.split(";")]
        for name in planted:
            with self.subTest(name=name):
                self.assertNotIn(name, cells)
                self.assertIn("'" + name.replace('"', '""'), audit)


class FreeSqlTest(unittest.TestCase):
    def test_an_or_in_the_condition_stays_in_the_callers_office(self):
        portal = portal_with([("gil", "gerente", "2")], "--allow-free-sql")
        try:
            _, cookie = portal.sign_in("gil", PASSWORD)
            gil = {"Cookie": cookie}
            printed = {}
            for condition in ["1=0", "1=0 or CHM.CODIGOESCRIT = 1"]:
                run = portal.run_to_end("KeyReceiptReport", [["pFiltro", condition]], headers=gil)
                self.assertEqual(run["state"], "done", run)
                status, _, jsonl = portal.request("GET", "/api/runs/%s/output.jsonl" % run["id"], headers=gil)
                self.assertEqual(status, 200)
                printed[condition] = jsonl
            # What an "or" adds is only what the office and the day already allow.
            self.assertEqual(printed["1=0 or CHM.CODIGOESCRIT = 1"], printed["1=0"])
            status, answer = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                         {"params": [["pFiltro", "1=0) or (CHM.CODIGOESCRIT = 1"]]}, headers=gil)
            self.assertEqual(status, 400, answer)
        finally:
            portal.stop()


if __name__ == "__main__":
    unittest.main()
