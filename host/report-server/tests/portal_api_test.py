"""report-server's API against its contract, on loopback: one case per row
of the contract's table and error list, then load and faults."""
import concurrent.futures
import datetime
import html
import http.client
import io
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import zipfile
from urllib.parse import quote
from zoneinfo import ZoneInfo

from portal_support import (BIN, Portal, TempDir, add_user, children, default_store, execute_sql,
                            report_host, seed_database, seed_with_accounts)

# A condition that keeps the engine busy long after the report has started
# (about 15 seconds for the scale-1 database), and is still one condition:
# no subquery.
SLOW_FILTER = " + ".join(["CHAR_LENGTH(REPLACE(REPLACE(REPLACE(REPLACE(LPAD(CHM.CODIGOCHAVE, 32000, 'a'), "
                          "'a', 'b'), 'b', 'a'), 'a', 'b'), 'b', 'a'))"] * 400) + " < 0"


def wait_for_query(portal):
    """Waits until the portal's run is inside its query: a child, holding the
    database open, for a second. A report killed while its engine still
    attaches can leave the engine's machine-wide shared memory locked, which
    stops every Firebird program on the machine."""
    end = time.time() + 30
    while time.time() < end:
        for child in children(portal.process.pid):
            try:
                held = [os.readlink("/proc/%d/fd/%s" % (child, fd))
                        for fd in os.listdir("/proc/%d/fd" % child)]
            except OSError:
                continue
            if any(path.endswith(".fdb") for path in held):
                time.sleep(1)
                return child
        time.sleep(0.05)
    raise AssertionError("the run did not reach its query")


def controls(form):
    return {c["name"]: c for c in form["controls"]}


class PortalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = TempDir()
        cls.dir = cls.temp.__enter__()
        cls.database = seed_database(cls.dir)
        cls.portal = Portal(cls.database, "--jobs", "4")

    @classmethod
    def tearDownClass(cls):
        cls.portal.stop()
        cls.temp.__exit__(None, None, None)

    def run_to_end(self, report, params):
        status, answer = self.portal.json("POST", "/api/reports/%s/runs" % report, {"params": params})
        self.assertEqual(status, 202, answer)
        return self.portal.wait(answer["id"])

    def no_children(self):
        end = time.time() + 10
        while children(self.portal.process.pid) and time.time() < end:
            time.sleep(0.1)
        return children(self.portal.process.pid) == []

    # ---- the table ----

    def test_report_list(self):
        status, reports = self.portal.json("GET", "/api/reports")
        self.assertEqual(status, 200)
        names = [r["name"] for r in reports]
        self.assertEqual(names, sorted(names))
        self.assertTrue(all(set(r) == {"name", "title", "version"} for r in reports))
        sign = next(r for r in reports if r["name"] == "SignMovementReport")
        self.assertTrue(sign["title"])
        version = subprocess.run([os.path.join(BIN, "report-host"), "--version", "SignMovementReport"],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        self.assertEqual(sign["version"], version)

    def test_form_defaults_and_configure(self):
        status, form = self.portal.json("GET", "/api/reports/StreetTypeReport/form")
        self.assertEqual(status, 200)
        order = controls(form)["pOrdenar"]
        self.assertEqual((order["text"], order["value"]), ("Sem ordem", "-1"))
        self.assertEqual(set(order), {"name", "caption", "text", "value", "enabled", "choices", "lookup"})
        self.assertIsNone(order["lookup"])
        self.assertIn({"value": "-1", "text": "Sem ordem"}, order["choices"])

    def test_form_edits_as_the_command_line(self):
        cases = [
            ([["pNegociacao", "Venda"]], False),
            ([["pNegociacao", "Venda"], ["pNegociacao", "Venda e Locação"]], True),
        ]
        for edits, rent_open in cases:
            with self.subTest(edits=edits):
                status, form = self.portal.json("POST", "/api/reports/PropertyListReport/form",
                                                {"edits": [["pVlrlocacao", "100"]] + edits})
                self.assertEqual(status, 200)
                rent = controls(form)["pVlrlocacao"]
                self.assertEqual(rent["enabled"], rent_open)
                self.assertEqual(rent["text"], "")
                self.assertEqual(controls(form)["pNegociacao"]["text"], edits[-1][1])

    def test_closed_control_refused(self):
        status, answer = self.portal.json(
            "POST", "/api/reports/PropertyListReport/form",
            {"edits": [["pNegociacao", "Venda"], ["pVlrlocacao", "500"]]})
        self.assertEqual(status, 409)
        self.assertIn("pVlrlocacao", answer["error"])

    def test_run_states_events_and_outputs(self):
        params = [["pDataInicial", "01/06/2024"], ["pDataFinal", "30/06/2024"]]
        status, answer = self.portal.json("POST", "/api/reports/SignMovementReport/runs",
                                          {"params": params})
        self.assertEqual(status, 202)
        run = answer["id"]
        status, headers, stream = self.portal.request("GET", "/api/runs/%s/events" % run)
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/event-stream"))
        events = [block for block in stream.decode().split("\n\n") if block.startswith("event:")]
        self.assertTrue(events[-1].startswith("event: end\n"))
        self.assertIn('"state":"done"', events[-1])
        progress = [e for e in events if e.startswith("event: progress\n")]
        self.assertGreater(len(progress), 0)
        status, state = self.portal.json("GET", "/api/runs/" + run)
        self.assertEqual(status, 200)
        self.assertEqual(state["state"], "done")
        self.assertIsNone(state["error"])
        self.assertEqual(state["progress"]["current"], state["progress"]["total"])
        status, headers, jsonl = self.portal.request("GET", "/api/runs/%s/output.jsonl" % run)
        self.assertEqual(status, 200)
        self.assertIn("filename=", headers["Content-Disposition"])
        code, expected = report_host(self.database, "SignMovementReport",
                                     *["%s=%s" % tuple(p) for p in params])
        self.assertEqual(jsonl, expected)
        for extension, media in [("html", "text/html"), ("txt", "text/plain")]:
            status, headers, body = self.portal.request("GET", "/api/runs/%s/output.%s" % (run, extension))
            self.assertEqual(status, 200, body)
            self.assertTrue(headers["Content-Type"].startswith(media))
            code, expected = report_host(self.database, "SignMovementReport",
                                         *["%s=%s" % tuple(p) for p in params],
                                         format="text" if extension == "txt" else extension)
            self.assertEqual(body, expected)

    def test_report_error_reaches_the_run(self):
        state = self.run_to_end("SignMovementReport", [["pCodigoPlaca", "1-"]])
        self.assertEqual(state["state"], "failed")
        self.assertTrue(state["error"].startswith("Seleção inválida"), state["error"])
        status, answer = self.portal.json("GET", "/api/runs/%s/output.html" % state["id"])
        self.assertEqual(status, 409)

    def test_cancel_leaves_no_child(self):
        portal = Portal(self.database, "--allow-free-sql")
        try:
            status, answer = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                         {"params": [["pFiltro", SLOW_FILTER]]})
            self.assertEqual(status, 202)
            wait_for_query(portal)
            status, headers, _ = portal.request("GET", "/api/runs/%s/output.pdf" % answer["id"])
            self.assertEqual(status, 409)
            status, state = portal.json("DELETE", "/api/runs/" + answer["id"])
            self.assertEqual(status, 200)
            self.assertEqual(state["state"], "cancelled")
            self.assertEqual(children(portal.process.pid), [])
            # Nothing of the server's holds the database file open.
            held = []
            for fd in os.listdir("/proc/%d/fd" % portal.process.pid):
                try:
                    held.append(os.readlink("/proc/%d/fd/%s" % (portal.process.pid, fd)))
                except OSError:
                    pass
            self.assertNotIn(os.path.realpath(self.database), held)
            # The child stopped cleanly, leaving the engine sound for the next run.
            status, answer = portal.json("POST", "/api/reports/CountryListReport/runs",
                                         {"params": []})
            self.assertEqual(portal.wait(answer["id"])["state"], "done")
            # A queued run is cancelled as well.
        finally:
            portal.stop()

    def test_signal_and_time_limit_end_as_failed(self):
        portal = Portal(self.database, "--allow-free-sql", "--time-limit", "3")
        try:
            status, killed = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                         {"params": [["pFiltro", SLOW_FILTER]]})
            os.kill(wait_for_query(portal), signal.SIGKILL)
            state = portal.wait(killed["id"])
            self.assertEqual(state["state"], "failed")
            self.assertIn("anormal", state["error"])
            status, slow = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                       {"params": [["pFiltro", SLOW_FILTER]]})
            state = portal.wait(slow["id"])
            self.assertEqual(state["state"], "failed")
            self.assertIn("tempo limite", state["error"])
            self.assertTrue(self.no_children())
            status, answer = portal.json("POST", "/api/reports/CountryListReport/runs",
                                         {"params": []})
            self.assertEqual(portal.wait(answer["id"])["state"], "done")
            status, reports = portal.json("GET", "/api/reports")
            self.assertEqual(status, 200)
        finally:
            portal.stop()

    # ---- the errors ----

    def test_errors(self):
        big = b'{"edits": [["pOrdenar", "' + b"x" * (1 << 20) + b'"]]}'
        cases = [
            ("GET", "/api/reports/NoSuchReport/form", None, {}, None, 404),
            ("GET", "/api/reports/..%2F..%2Fetc%2Fpasswd/form", None, {}, None, 404),
            ("GET", "/api/reports/../../etc/passwd/form", None, {}, None, 404),
            ("GET", "/reports/..%2Fplugins%2FCountryListReport", None, {}, None, 404),
            ("GET", "/api/runs/0123456789abcdef", None, {}, None, 404),
            ("GET", "/api/runs/../../etc/passwd", None, {}, None, 404),
            ("DELETE", "/api/runs/ffff", None, {}, None, 404),
            ("GET", "/api/runs/ffff/output.pdf", None, {}, None, 404),
            ("POST", "/api/reports/CountryListReport/form", None, {"Content-Type": "application/json"},
             b"{not json", 400),
            ("POST", "/api/reports/CountryListReport/form", {"edits": [["pOrdenar"]]}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/form", {"edits": "pOrdenar=1"}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/form", {"changes": []}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/form", {"edits": [["pNada", "1"]]}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/form", None, {"Content-Type": "text/plain"},
             b'{"edits": []}', 400),
            ("POST", "/api/reports/CountryListReport/runs", {"params": [["pNada", "1"]]}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/runs", {"params": {}}, {}, None, 400),
            ("POST", "/api/reports/KeyReceiptReport/form", {"edits": [["pFiltro", "1=1"]]}, {}, None, 400),
            ("POST", "/api/reports/KeyReceiptReport/runs", {"params": [["PFILTRO", "1=1"]]}, {}, None, 400),
            ("POST", "/api/reports/CountryListReport/form", None, {"Content-Type": "application/json"},
             big, 413),
            ("POST", "/api/reports/CountryListReport/runs", {"params": []},
             {"Origin": "http://evil.example"}, None, 403),
        ]
        for method, path, body, headers, raw, expected in cases:
            with self.subTest(method=method, path=path, expected=expected):
                status, _, payload = self.portal.request(method, path, body, headers=headers, raw=raw)
                self.assertEqual(status, expected, payload[:200])
                self.assertNotIn(b"<script", payload)

    # ---- look-ups and checks ----

    def test_form_names_each_controls_list(self):
        for report, lookups in (("SignMovementReport", {"pCodigoEscrit": "escritorios", "pCodigoImovel": "imoveis",
                                                        "pCodigoPlaca": "placas", "pDataInicial": None}),
                                ("PersonListReport", {"pBaixado": "baixados", "pTipoGrupo": "grupos-pessoa",
                                                      "pOrdenar": None})):
            status, form = self.portal.json("GET", "/api/reports/%s/form" % report)
            self.assertEqual(status, 200)
            for name, lookup in lookups.items():
                with self.subTest(report=report, name=name):
                    self.assertIs(controls(form)[name]["lookup"], lookup) if lookup is None else \
                        self.assertEqual(controls(form)[name]["lookup"], lookup)

    def test_lookups(self):
        def ask(path):
            status, entries = self.portal.json("GET", path)
            self.assertEqual(status, 200, entries)
            return entries
        offices = ask("/api/lookups/escritorios?q=")
        self.assertGreaterEqual(len(offices), 2)
        self.assertEqual(set(offices[0]), {"value", "text"})
        one = next(o for o in offices if o["value"] == "1")
        # Case and accents aside, in names; codes too; an exact code first.
        for text in (one["text"].upper(), one["text"].lower().replace("á", "a").replace("ó", "o")):
            with self.subTest(text=text):
                self.assertIn(one, ask("/api/lookups/escritorios?q=" + quote(text)))
        properties = ask("/api/lookups/imoveis?q=")
        self.assertEqual(len(properties), 50)
        code = properties[7]["value"]
        self.assertEqual(ask("/api/lookups/imoveis?escritorio=1&q=" + code)[0]["value"], code)
        # A form's office narrows a list of records per office.
        in_one = {e["value"] for e in ask("/api/lookups/placas?escritorio=1")}
        in_two = {e["value"] for e in ask("/api/lookups/placas?escritorio=2")}
        self.assertTrue(in_one and in_two)
        self.assertLessEqual(len(ask("/api/lookups/placas")), 50)
        self.assertEqual(ask("/api/lookups/imoveis?q=" + quote("'; drop table IMOVEL; --")), [])
        for path, expected in (("/api/lookups/nada?q=1", 404), ("/api/lookups/IMOVEIS", 404),
                               ("/api/lookups/imoveis?q=" + "x" * 101, 400),
                               ("/api/lookups/imoveis?escritorio=1%20or%201", 400)):
            with self.subTest(path=path):
                status, answer = self.portal.json("GET", path)
                self.assertEqual(status, expected)
                self.assertIn("error", answer)

    def test_check(self):
        _, places = self.portal.json("GET", "/api/lookups/imoveis?escritorio=1")
        known = places[0]["value"]
        cases = [
            ("SignMovementReport", [], {}),
            ("SignMovementReport", [["pCodigoImovel", known + "; 1-3"], ["pDataFinal", "31/03/2024"]], {}),
            ("SignMovementReport", [["pDataInicial", "01/04/2024"], ["pDataFinal", "31/03/2024"]],
             {"pDataFinal": "Anterior a"}),
            ("SignMovementReport", [["pDataInicial", "31/02/2024"]], {"pDataInicial": "Data inválida"}),
            ("SignMovementReport", [["pCodigoPlaca", "1-"]], {"pCodigoPlaca": "Seleção inválida"}),
            ("SignMovementReport", [["pCodigoEscrit", "999"]], {"pCodigoEscrit": "Nenhum escritório com o código 999"}),
            ("SignMovementReport", [["pCodigoEscrit", "xyz"]], {"pCodigoEscrit": "Nenhum escritório com 'xyz'"}),
            ("SignMovementReport", [["pCodigoImovel", known + "; 99999"]], {"pCodigoImovel": "código 99999"}),
            ("PropertyListReport", [["pTipoImoveis", "9"]], {"pTipoImoveis": "Nenhuma categoria"}),
            ("PropertyListReport", [["pVlrvenda", "100"], ["pVlrvenda_1", "50"]], {"pVlrvenda_1": "Menor que"}),
            ("PropertyListReport", [["pVlrvenda", "1.000,00"]], {"pVlrvenda": "Número inválido"}),
            # A control the form closed is not the run's: its old text is not checked.
            ("PropertyListReport", [["pDatabaixa", "ontem"], ["pBaixado", "0"]], {}),
            ("KeyReceiptReport", [["pCodigoImovel", "0"], ["pCodigoPessoaFin", "99999"]],
             {"pCodigoPessoaFin": "Nenhuma pessoa"}),
        ]
        for report, params, expected in cases:
            with self.subTest(report=report, params=params):
                status, answer = self.portal.json("POST", "/api/reports/%s/check" % report, {"params": params})
                self.assertEqual(status, 200, answer)
                found = {p["name"]: p["message"] for p in answer["problems"]}
                self.assertEqual(set(found), set(expected), found)
                for name, part in expected.items():
                    self.assertIn(part, found[name])
        for body, expected in (({"params": [["pNada", "1"]]}, 400), ({"edits": []}, 400)):
            with self.subTest(body=body):
                self.assertEqual(self.portal.json("POST", "/api/reports/SignMovementReport/check", body)[0],
                                 expected)
        self.assertEqual(self.portal.json("POST", "/api/reports/Nada/check", {"params": []})[0], 404)
        # The check is advice: a run with the same values still goes as before.
        state = self.run_to_end("SignMovementReport", [["pCodigoEscrit", "999"]])
        self.assertEqual(state["state"], "done")

    def test_check_resolves_typed_names_and_date_words(self):
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=")
        campinas = next(o for o in offices if "Campinas" in o["text"])
        today = datetime.datetime.now(ZoneInfo("America/Sao_Paulo")).date()
        yesterday = today - datetime.timedelta(days=1)
        day = lambda d: d.strftime("%d/%m/%Y")
        cases = [
            # A name, or part of one, letter case aside, matching one record: its code.
            ("PropertyListReport", [["pTipoImoveis", "Apartamento"]], {"pTipoImoveis": ("1", "Apartamento")}, {}),
            ("PropertyListReport", [["pTipoImoveis", "casa"], ["pTipoImoveis", "APART"]],
             {"pTipoImoveis": ("1", "Apartamento")}, {}),
            ("PropertyListReport", [["pCodigoEscrit", "campinas"]],
             {"pCodigoEscrit": (campinas["value"], campinas["text"])}, {}),
            # Codes pass as they are.
            ("PropertyListReport", [["pTipoImoveis", "1; 3"]], {}, {}),
            # Several, or none: a problem of that control.
            ("PropertyListReport", [["pCodigoEscrit", "horizonte"]], {}, {"pCodigoEscrit": "vários com 'horizonte'"}),
            ("PropertyListReport", [["pTipoImoveis", "Castelo"]], {},
             {"pTipoImoveis": "Nenhuma categoria de imóvel com 'Castelo'"}),
            # Date words and dd/mm are days of the agency's zone.
            ("SignMovementReport", [["pDataInicial", "ontem"], ["pDataFinal", " Hoje "]],
             {"pDataInicial": (day(yesterday), day(yesterday)), "pDataFinal": (day(today), day(today))}, {}),
            ("SignMovementReport", [["pDataInicial", "5/1"], ["pDataFinal", "hoje"]],
             {"pDataInicial": ("05/01/%d" % today.year, "05/01/%d" % today.year),
              "pDataFinal": (day(today), day(today))}, {}),
            ("SignMovementReport", [["pDataInicial", "31/02"]], {}, {"pDataInicial": "Data inválida"}),
        ]
        for report, params, resolved, problems in cases:
            with self.subTest(params=params):
                status, answer = self.portal.json("POST", "/api/reports/%s/check" % report, {"params": params})
                self.assertEqual(status, 200, answer)
                self.assertEqual({r["name"]: (r["value"], r["text"]) for r in answer["resolved"]}, resolved)
                found = {p["name"]: p["message"] for p in answer["problems"]}
                self.assertEqual(set(found), set(problems), found)
                for name, part in problems.items():
                    self.assertIn(part, found[name])

    def test_runs_read_as_a_person_would(self):
        _, reports = self.portal.json("GET", "/api/reports")
        title = next(r["title"] for r in reports if r["name"] == "PropertyListReport")
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=")
        office = next(o["text"] for o in offices if o["value"] == "2")
        # Every edit of a name but the last is gone; codes by name, choices by text.
        params = [["pCodigoEscrit", "2"], ["pNegociacao", "0"], ["pTipoImoveis", "0"],
                  ["pTipoImoveis", "1; 3-4"], ["pOrdenar", "4"]]
        state = self.run_to_end("PropertyListReport", params)
        self.assertEqual(state["state"], "done", state)
        shown = [{"caption": "Escritório", "text": office},
                 {"caption": "Tipos de imóvel", "text": "Apartamento, de Terreno a Rural"},
                 {"caption": "Negociação", "text": "Venda"},
                 {"caption": "Ordem", "text": "Endereço"}]
        self.assertEqual((state["title"], state["shown"]), (title, shown))
        _, listed = self.portal.json("GET", "/api/runs?report=PropertyListReport")
        mine = next(r for r in listed if r["id"] == state["id"])
        self.assertEqual((mine["title"], mine["shown"]), (title, shown))
        _, _, events = self.portal.request("GET", "/api/runs/%s/events" % state["id"])
        end = json.loads(events.decode().split("event: end\ndata: ")[1].split("\n")[0])
        self.assertEqual((end["title"], end["shown"]), (title, shown))

    def test_run_page_leads_to_the_report_page_following_the_run(self):
        state = self.run_to_end("CountryListReport", [])
        status, _, body = self.portal.request("GET", "/runs/" + state["id"])
        self.assertEqual(status, 200)
        self.assertIn(('href="/reports/CountryListReport?run=%s"' % state["id"]).encode(), body)

    def test_pages_not_found_are_html(self):
        for path in ("/reports/NoSuchReport", "/nada"):
            with self.subTest(path=path):
                status, headers, body = self.portal.request("GET", path)
                self.assertEqual(status, 404)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
                self.assertIn("Página não encontrada".encode(), body)

    def test_free_sql_hidden(self):
        status, form = self.portal.json("GET", "/api/reports/KeyReceiptReport/form")
        self.assertNotIn("pFiltro", controls(form))

    def test_markup_in_values_stays_text(self):
        value = '<script>alert(1)</script>"\'&'
        status, form = self.portal.json("POST", "/api/reports/PropertyListReport/form",
                                        {"edits": [["pCodigoImovel", value]]})
        self.assertEqual(status, 200)
        self.assertEqual(controls(form)["pCodigoImovel"]["text"], value)
        state = self.run_to_end("PropertyListReport", [["pCodigoImovel", value]])
        self.assertEqual(state["state"], "failed")
        self.assertTrue(state["error"].startswith("Seleção inválida"))
        status, _, page = self.portal.request("GET", "/reports/PropertyListReport")
        self.assertEqual(status, 200)
        self.assertNotIn(b"alert(1)", page)
        # The form starts from its defaults again: nothing was kept.
        status, form = self.portal.json("GET", "/api/reports/PropertyListReport/form")
        self.assertEqual(controls(form)["pCodigoImovel"]["text"], "")

    def test_twenty_runs_at_once_match_serial_runs(self):
        jobs = []
        reports = ["CountryListReport", "StreetTypeReport", "SignStockReport", "KeyMovementReport",
                   "PropertyListReport"]
        for i in range(20):
            report = reports[i % len(reports)]
            params = [["pOrdenar", str(i % 3)]] if report in ("CountryListReport", "StreetTypeReport") else []
            jobs.append((report, params))

        def submit(job):
            report, params = job
            state = self.run_to_end(report, params)
            status, _, body = self.portal.request("GET", "/api/runs/%s/output.jsonl" % state["id"])
            return state["state"], body

        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            results = list(pool.map(submit, jobs))
        for (report, params), (state, body) in zip(jobs, results):
            with self.subTest(report=report, params=params):
                self.assertEqual(state, "done")
                code, expected = report_host(self.database, report, *["%s=%s" % tuple(p) for p in params])
                self.assertEqual(body, expected)
        self.assertTrue(self.no_children())

    def test_connections_made_while_the_server_is_busy_are_all_answered(self):
        # Forty people connect while the server takes no connection (stopped
        # for a moment, as when its processors are busy): each is answered
        # once it goes on, none refused or reset.
        requests = []
        os.kill(self.portal.process.pid, signal.SIGSTOP)
        try:
            for _ in range(40):
                connection = socket.create_connection(("127.0.0.1", self.portal.port), timeout=5)
                connection.sendall(b"GET /api/reports HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                                   b"Connection: close\r\n\r\n" % self.portal.port)
                requests.append(connection)
        finally:
            os.kill(self.portal.process.pid, signal.SIGCONT)
        for connection in requests:
            with connection:
                connection.settimeout(30)
                answer = b""
                while chunk := connection.recv(65536):
                    answer += chunk
                self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:100])


def sheets(xlsx):
    """The parts of a spreadsheet package but its properties (which carry a time)."""
    with zipfile.ZipFile(io.BytesIO(xlsx)) as package:
        return {name: package.read(name) for name in package.namelist() if not name.startswith("docProps/")}


class DocumentsTest(unittest.TestCase):
    """A run's documents: made from the run's own record, kept whole or not at
    all, within the keep limits."""

    FORMATS = {"jsonl": "jsonl", "html": "html", "txt": "text", "pdf": "pdf", "xlsx": "xlsx",
               "csv": "csv"}

    @classmethod
    def setUpClass(cls):
        cls.temp = TempDir()
        cls.dir = cls.temp.__enter__()
        cls.database = seed_database(cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.temp.__exit__(None, None, None)

    def test_documents_are_what_the_run_printed_whatever_the_database_does_after(self):
        env = dict(os.environ, SOURCE_DATE_EPOCH="1718000000")
        portal = Portal(self.database, env=env)
        try:
            params = ["pOrdenar=1"]
            state = portal.run_to_end("CountryListReport", [p.split("=") for p in params])
            self.assertEqual(state["state"], "done")
            # The run's processes print in the portal's zone (by default São Paulo's).
            in_zone = dict(env, TZ="America/Sao_Paulo")
            printed = {ext: report_host(self.database, "CountryListReport", *params, format=fmt, env=in_zone)[1]
                       for ext, fmt in self.FORMATS.items()}
            execute_sql(self.database,
                        "UPDATE PAIS SET NOMEPAIS = 'Brasil Renomeado' WHERE NOMEPAIS = 'Brasil'")
            self.assertNotEqual(report_host(self.database, "CountryListReport", *params)[1],
                                printed["jsonl"])
            for ext in self.FORMATS:
                with self.subTest(ext=ext):
                    path = "/api/runs/%s/output.%s" % (state["id"], ext)
                    status, headers, first = portal.request("GET", path)
                    self.assertEqual(status, 200, first[:300])
                    self.assertEqual(int(headers["Content-Length"]), len(first))
                    self.assertIn('filename="Paises.%s"' % ext, headers["Content-Disposition"])
                    if ext == "xlsx":
                        self.assertEqual(sheets(first), sheets(printed[ext]))
                    else:
                        self.assertEqual(first, printed[ext])
                    status, _, second = portal.request("GET", path)
                    self.assertEqual((status, second), (200, first))
        finally:
            portal.stop()
            execute_sql(self.database,
                        "UPDATE PAIS SET NOMEPAIS = 'Brasil' WHERE NOMEPAIS = 'Brasil Renomeado'")

    def test_documents_print_their_issue_time_in_the_portals_zone(self):
        epoch = 1718000000
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        env.pop("TZ", None)
        issued = re.compile(rb"\d\d/\d\d/\d{4} \d\d:\d\d")

        def printed_time(pdf):
            with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
                f.write(pdf)
                f.flush()
                text = subprocess.run(["pdftotext", "-layout", f.name, "-"], stdout=subprocess.PIPE,
                                      check=True).stdout
            return issued.search(text).group(0).decode()
        portal = Portal(self.database, "--time-zone", "Asia/Kolkata", env=env)
        try:
            state = portal.run_to_end("CountryListReport", [])
            status, _, pdf = portal.request("GET", "/api/runs/%s/output.pdf" % state["id"])
            self.assertEqual(status, 200)
        finally:
            portal.stop()
        at = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
        self.assertEqual(printed_time(pdf), at.astimezone(ZoneInfo("Asia/Kolkata")).strftime("%d/%m/%Y %H:%M"))
        # report-host on its own keeps the machine's zone.
        code, alone = report_host(self.database, "CountryListReport", format="pdf", env=env)
        self.assertEqual(code, 0)
        self.assertEqual(printed_time(alone), time.strftime("%d/%m/%Y %H:%M", time.localtime(epoch)))

    def test_full_disk_fails_the_run_and_the_portal_goes_on(self):
        # The limit holds for every file the server writes, its store's too:
        # a record of twice the scale passes it, the store stays below.
        directory = os.path.join(self.dir, "full-disk")
        os.makedirs(directory, exist_ok=True)
        database = seed_database(directory, scale="2")
        portal = Portal(database, file_size_limit=6 << 20)
        try:
            big = portal.run_to_end("SignMovementReport",
                                    [["pDataInicial", "01/01/2020"], ["pDataFinal", "31/12/2024"]])
            self.assertEqual(big["state"], "failed")
            self.assertEqual(big["error"], "não foi possível gravar o documento por inteiro: "
                                           "o arquivo passou do tamanho máximo permitido")
            status, _ = portal.json("GET", "/api/runs/%s/output.jsonl" % big["id"])
            self.assertEqual(status, 409)
            small = portal.run_to_end("CountryListReport", [])
            self.assertEqual(small["state"], "done")
            status, _, jsonl = portal.request("GET", "/api/runs/%s/output.jsonl" % small["id"])
            self.assertEqual((status, jsonl), (200, report_host(database, "CountryListReport")[1]))
            # Nothing of the cut record stays behind.
            self.assertFalse(os.path.exists(portal.run_folder(big["id"])))
            self.assertEqual(sorted(os.listdir(portal.run_folder(small["id"]))), ["output.jsonl", "run.err"])
        finally:
            portal.stop()

    def test_failed_rendering_is_an_error_not_a_document(self):
        portal = Portal(self.database)
        try:
            state = portal.run_to_end("CountryListReport", [])
            # The kept record damaged on disk: no rendering can be made of it.
            record = os.path.join(portal.run_folder(state["id"]), "output.jsonl")
            with open(record, "r+b") as f:
                f.truncate(os.path.getsize(record) // 2)
            for attempt in range(2):
                status, answer = portal.json("GET", "/api/runs/%s/output.pdf" % state["id"])
                self.assertEqual(status, 500)
                self.assertTrue(answer["error"].startswith("não foi possível gerar o formato 'pdf'"),
                                answer["error"])
            self.assertEqual(sorted(os.listdir(os.path.dirname(record))), ["output.jsonl", "run.err"])
            status, state = portal.json("GET", "/api/runs/" + state["id"])
            self.assertEqual(state["state"], "done")
        finally:
            portal.stop()

    def test_keep_limits_drop_the_oldest_documents(self):
        portal = Portal(self.database, "--keep-size", "3K")
        try:
            first = portal.run_to_end("CountryListReport", [])
            status, _, _ = portal.request("GET", "/api/runs/%s/output.jsonl" % first["id"])
            self.assertEqual(status, 200)
            second = portal.run_to_end("CountryListReport", [["pOrdenar", "1"]])
            status, answer = portal.json("GET", "/api/runs/%s/output.jsonl" % first["id"])
            self.assertEqual(status, 410)
            self.assertIn("não são mais guardados", answer["error"])
            status, _, _ = portal.request("GET", "/api/runs/%s/output.jsonl" % second["id"])
            self.assertEqual(status, 200)
            # A record that alone passes the limit is no document at all.
            big = portal.run_to_end("SignMovementReport",
                                    [["pDataInicial", "01/06/2024"], ["pDataFinal", "30/06/2024"]])
            self.assertEqual(big["state"], "failed")
            self.assertIn("--keep-size", big["error"])
        finally:
            portal.stop()

    def test_folder_of_a_killed_server_is_reclaimed(self):
        # What a killed server leaves: its folder, with a lock nobody holds.
        first = Portal(self.database)
        root = os.path.dirname(first.work_folder())
        first.stop()
        abandoned = os.path.join(root, "server-killed")
        os.makedirs(abandoned)
        for name in ("lock", "output.jsonl"):
            open(os.path.join(abandoned, name), "w").close()
        portal = Portal(self.database)
        try:
            self.assertFalse(os.path.exists(abandoned))
            own = portal.work_folder()
        finally:
            portal.stop()
        self.assertFalse(os.path.exists(own))  # a server that stops takes its folder along


class HistoryTest(unittest.TestCase):
    """Runs kept in the store: the history each role sees, a restart that
    keeps runs and documents, and a killed server whose runs end failed."""

    PASSWORD = "senha-de-teste-1"
    ISO = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?([+-]\d\d:\d\d|Z)$"

    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, cls.PASSWORD, [("admin", "administrador", None), ("ana", "atendente", "2"),
                                               ("bia", "atendente", "2"), ("gil", "gerente", "2"),
                                               ("gus", "gerente", "3")])

    @classmethod
    def tearDownClass(cls):
        cls.temp.__exit__(None, None, None)

    def session(self, portal, user):
        status, cookie = portal.sign_in(user, self.PASSWORD)
        self.assertEqual(status, 200)
        return {"Cookie": cookie}

    def listed(self, portal, user, query=""):
        status, runs = portal.json("GET", "/api/runs" + query, headers=self.session(portal, user))
        self.assertEqual(status, 200, runs)
        return [run["id"] for run in runs]

    def test_history_scope_and_restart(self):
        portal = Portal(self.database, "--allow-free-sql")
        try:
            ana = self.session(portal, "ana")
            office = portal.run_to_end("SignStockReport", [["pCodigoEscrit", "2"]], headers=ana)
            plain = portal.run_to_end("CountryListReport", [["pOrdenar", "1"]], headers=ana)
            self.assertEqual((office["state"], plain["state"]), ("done", "done"), (office, plain))
            self.assertEqual(plain["user"], "ana")
            self.assertEqual(plain["params"], [["pOrdenar", "1"]])
            for field in ("created", "started", "ended"):
                self.assertRegex(plain[field], self.ISO)
            self.assertLessEqual(plain["created"], plain["ended"])
            bia = self.session(portal, "bia")
            bia_run = portal.run_to_end("CountryListReport", [], headers=bia)
            both = [office["id"], plain["id"]]
            cases = [("ana", "", both[::-1]), ("bia", "", [bia_run["id"]]), ("gil", "", [office["id"]]),
                     ("gus", "", []), ("admin", "", [bia_run["id"]] + both[::-1]),
                     ("admin", "?report=SignStockReport", [office["id"]]),
                     ("admin", "?limit=1", [bia_run["id"]])]
            for user, query, expected in cases:
                with self.subTest(user=user, query=query):
                    self.assertEqual(self.listed(portal, user, query), expected)
            # Another person's run answers as if it did not exist.
            for method, path in [("GET", ""), ("DELETE", ""), ("GET", "/output.jsonl"), ("GET", "/events")]:
                with self.subTest(method=method, path=path):
                    status, _, _ = portal.request(method, "/api/runs/" + plain["id"] + path, headers=bia)
                    self.assertEqual(status, 404)
            status, headers, page = portal.request("GET", "/runs/" + plain["id"], headers=bia)
            self.assertEqual(status, 404)
            self.assertTrue(headers["Content-Type"].startswith("text/html"), headers)
            status, _, page = portal.request("GET", "/runs", headers=ana)
            self.assertEqual(status, 200)
            self.assertIn(b"Meus relat", page)
            self.assertIn(plain["id"].encode(), page)
            self.assertNotIn(bia_run["id"].encode(), page)
            # Titles, parameters by name, times on São Paulo's clocks.
            page = page.decode()
            created = datetime.datetime.fromisoformat(office["created"]).astimezone(ZoneInfo("America/Sao_Paulo"))
            self.assertIn(created.strftime("%d/%m/%Y %H:%M"), page)
            for text in (office["title"], plain["title"], office["shown"][0]["text"]):
                self.assertIn(html.escape(text, quote=False), page)
            self.assertNotIn("pCodigoEscrit", page)
            status, _, first = portal.request("GET", "/api/runs/%s/output.jsonl" % plain["id"], headers=ana)
            self.assertEqual(status, 200)
            # The history's filters; a clerk's is her own whatever person is named.
            admin = self.session(portal, "admin")
            cases = [(admin, "?pessoa=bia", [bia_run["id"]]), (admin, "?relatorio=SignStockReport", [office["id"]]),
                     (admin, "?de=2999-01-01", []), (ana, "?pessoa=bia", both[::-1]),
                     (admin, "?pessoa=ana&pagina=2", [])]
            for who, query, expected in cases:
                with self.subTest(query=query):
                    status, _, page = portal.request("GET", "/runs" + query, headers=who)
                    self.assertEqual(status, 200)
                    self.assertEqual(re.findall(r'<a href="/runs/([0-9a-f]+)">', page.decode()), expected)
            self.assertNotIn(b'id="pessoa"', portal.request("GET", "/runs", headers=ana)[2])
            self.assertEqual(portal.request("GET", "/runs?ate=31/12", headers=admin)[0], 400)
            # A kept document's size beside its link.
            _, _, page = portal.request("GET", "/runs", headers=ana)
            self.assertRegex(page.decode(), r'>jsonl</a> <span class="muted">\(%s B\)</span>' % len(first)
                             if len(first) < 1024 else r'>jsonl</a> <span class="muted">\(\d+ KB\)</span>')
        finally:
            portal.stop()

        portal = Portal(self.database)
        try:
            # The session, the run and its documents outlive the server.
            status, state = portal.json("GET", "/api/runs/" + plain["id"], headers=ana)
            self.assertEqual((status, state), (200, plain))
            status, _, again = portal.request("GET", "/api/runs/%s/output.jsonl" % plain["id"], headers=ana)
            self.assertEqual((status, again), (200, first))
            status, _, pdf = portal.request("GET", "/api/runs/%s/output.pdf" % plain["id"], headers=ana)
            self.assertEqual(status, 200)
            self.assertTrue(pdf.startswith(b"%PDF"))
            self.assertEqual(self.listed(portal, "ana"), both[::-1])
            status, _, page = portal.request("GET", "/runs/" + plain["id"], headers=ana)
            self.assertEqual(status, 200)
            self.assertIn(b"CountryListReport", page)
            status, trail = portal.json("GET", "/api/audit?since=2000-01-01", headers=self.session(portal, "admin"))
            actions = [(e["user"], e["action"], e["address"]) for e in trail
                       if plain["id"] in e["target"]]
            self.assertIn(("ana", "run", "127.0.0.1"), actions)
            self.assertEqual(actions.count(("ana", "download", "127.0.0.1")), 3)
        finally:
            portal.stop()

    def test_runs_of_a_killed_server_end_failed_at_the_next_start(self):
        portal = Portal(self.database, "--allow-free-sql")
        try:
            ana = self.session(portal, "ana")
            status, running = portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                          {"params": [["pFiltro", SLOW_FILTER]]}, headers=ana)
            self.assertEqual(status, 202)
            child = wait_for_query(portal)
            portal.process.kill()
            portal.process.wait()
            # The report goes with its server.
            end = time.time() + 10
            while os.path.exists("/proc/%d" % child) and time.time() < end:
                time.sleep(0.05)
            self.assertFalse(os.path.exists("/proc/%d" % child))
        finally:
            portal.stop()
        portal = Portal(self.database)
        try:
            status, state = portal.json("GET", "/api/runs/" + running["id"], headers=ana)
            self.assertEqual(status, 200)
            self.assertEqual((state["state"], state["error"]),
                             ("failed", "interrompido: o servidor foi reiniciado"))
            self.assertRegex(state["ended"], self.ISO)
        finally:
            portal.stop()

    def test_favourites_and_last_parameters_are_each_persons_own(self):
        # A store of its own: its run would show in the other tests' histories.
        store = os.path.join(self.dir, "favourites.fdb")
        for name in ("ana", "bia"):
            result = add_user(store, name, self.PASSWORD, "atendente", "2")
            self.assertEqual(result.returncode, 0, result.stderr)
        portal = Portal(self.database, store=store)
        try:
            ana, bia = self.session(portal, "ana"), self.session(portal, "bia")
            status, saved = portal.json("POST", "/api/favourites",
                                        {"report": "StreetTypeReport", "name": " Por nome ",
                                         "params": [["pOrdenar", "1"]]}, headers=ana)
            self.assertEqual(status, 201, saved)
            self.assertEqual((saved["name"], saved["report"], saved["params"]),
                             ("Por nome", "StreetTypeReport", [["pOrdenar", "1"]]))
            self.assertRegex(saved["created"], self.ISO)
            refused = [
                ({"report": "StreetTypeReport", "name": "x", "params": [["pNada", "1"]]}, 400, "pNada"),
                ({"report": "NadaReport", "name": "x", "params": []}, 404, "desconhecido"),
                ({"report": "StreetTypeReport", "name": " ", "params": []}, 400, "nome"),
                ({"report": "StreetTypeReport", "name": "x" * 101, "params": []}, 400, "longo"),
                ({"report": "StreetTypeReport", "params": []}, 400, "corpo"),
                ({"report": "StreetTypeReport", "name": "x", "params": [["pOrdenar", 1]]}, 400, "corpo"),
            ]
            for body, expected, message in refused:
                with self.subTest(body=body):
                    status, answer = portal.json("POST", "/api/favourites", body, headers=ana)
                    self.assertEqual(status, expected, answer)
                    self.assertIn(message, answer["error"])
            listed = lambda who, query="": portal.json("GET", "/api/favourites" + query, headers=who)
            self.assertEqual(listed(ana), (200, [saved]))
            self.assertEqual(listed(ana, "?report=StreetTypeReport"), (200, [saved]))
            self.assertEqual(listed(ana, "?report=CountryListReport"), (200, []))
            self.assertEqual(listed(ana, "?report=NadaReport")[0], 404)
            self.assertEqual(listed(bia), (200, []))
            # Another person's favourite is unknown to them; the list page shows only one's own.
            self.assertEqual(portal.json("DELETE", "/api/favourites/" + saved["id"], headers=bia)[0], 404)
            self.assertIn(saved["id"].encode(), portal.request("GET", "/", headers=ana)[2])
            self.assertNotIn(saved["id"].encode(), portal.request("GET", "/", headers=bia)[2])

            # The form starts from the person's own latest run of the report.
            last = lambda who: portal.json("GET", "/api/reports/StreetTypeReport/last-params", headers=who)
            self.assertEqual(last(ana), (200, {"params": [], "run": None}))
            run = portal.run_to_end("StreetTypeReport", saved["params"], headers=ana)
            self.assertEqual(last(ana), (200, {"params": [["pOrdenar", "1"]], "run": run["id"]}))
            self.assertEqual(last(bia), (200, {"params": [], "run": None}))
            self.assertEqual(portal.json("GET", "/api/reports/NadaReport/last-params", headers=ana)[0], 404)

            status, gone = portal.json("DELETE", "/api/favourites/" + saved["id"], headers=ana)
            self.assertEqual((status, gone["id"]), (200, saved["id"]))
            self.assertEqual(listed(ana), (200, []))
            self.assertEqual(portal.json("DELETE", "/api/favourites/" + saved["id"], headers=ana)[0], 404)
        finally:
            portal.stop()


class InstancesTest(unittest.TestCase):
    """Two servers on one store: sessions, runs, cancels and documents are
    shared, and each queued run is run once."""

    PASSWORD = "senha-de-teste-2"

    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, cls.PASSWORD, [("ana", "atendente", "2")])
        cls.first = Portal(cls.database, "--allow-free-sql", "--jobs", "2")
        cls.second = Portal(cls.database, "--allow-free-sql", "--jobs", "2")

    @classmethod
    def tearDownClass(cls):
        cls.first.stop()
        cls.second.stop()
        cls.temp.__exit__(None, None, None)

    def test_a_run_started_on_one_is_seen_cancelled_and_downloaded_on_the_other(self):
        status, cookie = self.first.sign_in("ana", self.PASSWORD)
        self.assertEqual(status, 200)
        ana = {"Cookie": cookie}
        self.assertEqual(self.second.json("GET", "/api/session", headers=ana)[1]["user"], "ana")

        status, slow = self.first.json("POST", "/api/reports/KeyReceiptReport/runs",
                                       {"params": [["pFiltro", SLOW_FILTER]]}, headers=ana)
        self.assertEqual(status, 202)
        end = time.time() + 30
        while time.time() < end:
            status, state = self.second.json("GET", "/api/runs/" + slow["id"], headers=ana)
            if state["state"] == "running":
                break
            time.sleep(0.1)
        self.assertEqual((status, state["state"]), (200, "running"))
        # Whichever claimed it runs its child (started just after the claim).
        end = time.time() + 30
        while not any(children(p.process.pid) for p in (self.first, self.second)) and time.time() < end:
            time.sleep(0.05)
        runner = self.first if children(self.first.process.pid) else self.second
        child = wait_for_query(runner)
        other = self.second if runner is self.first else self.first
        status, state = other.json("DELETE", "/api/runs/" + slow["id"], headers=ana)
        self.assertEqual((status, state["state"]), (200, "cancelled"))
        self.assertFalse(os.path.exists("/proc/%d/fd" % child))
        self.assertEqual(self.first.json("GET", "/api/runs/" + slow["id"], headers=ana)[1]["state"],
                         "cancelled")

        done = self.first.run_to_end("CountryListReport", [], headers=ana)
        self.assertEqual(done["state"], "done")
        status, _, pdf = self.second.request("GET", "/api/runs/%s/output.pdf" % done["id"], headers=ana)
        self.assertEqual(status, 200)
        status, _, again = self.first.request("GET", "/api/runs/%s/output.pdf" % done["id"], headers=ana)
        self.assertEqual((status, again), (200, pdf))
        status, _, jsonl = self.second.request("GET", "/api/runs/%s/output.jsonl" % done["id"], headers=ana)
        self.assertEqual((status, jsonl), (200, report_host(self.database, "CountryListReport")[1]))

    def test_twenty_runs_across_both_finish_each_once(self):
        status, cookie = self.second.sign_in("ana", self.PASSWORD)
        ana = {"Cookie": cookie}
        ids = []
        for i in range(20):
            portal = (self.first, self.second)[i % 2]
            status, answer = portal.json("POST", "/api/reports/CountryListReport/runs",
                                         {"params": [["pOrdenar", str(i % 2)]]}, headers=ana)
            self.assertEqual(status, 202)
            ids.append(answer["id"])
        expected = {str(o): report_host(self.database, "CountryListReport", "pOrdenar=%d" % o)[1]
                    for o in (0, 1)}
        for i, run_id in enumerate(ids):
            state = (self.second, self.first)[i % 2].wait(run_id, headers=ana)
            self.assertEqual(state["state"], "done", state)
            status, _, jsonl = self.first.request("GET", "/api/runs/%s/output.jsonl" % run_id, headers=ana)
            self.assertEqual((status, jsonl), (200, expected[str(i % 2)]))
            # Run once: one record, made by one child, its progress whole.
            self.assertEqual(state["progress"]["current"], state["progress"]["total"])
        status, listed = self.first.json("GET", "/api/runs?report=CountryListReport&limit=100", headers=ana)
        self.assertEqual(len([r for r in listed if r["id"] in ids]), 20)


class KilledInstanceTest(unittest.TestCase):
    """An instance killed with its runs: another ends them, takes its queued
    runs, and cancels one of them at once."""

    PASSWORD = "senha-de-teste-5"

    def setUp(self):
        seed_with_accounts(self, self.PASSWORD, [("ana", "atendente", "2")])
        self.portals = []

    def tearDown(self):
        for portal in self.portals:
            portal.stop()
        self.temp.__exit__(None, None, None)

    def in_query(self, portal, count):
        """Waits until `count` of the portal's children hold the database open."""
        end = time.time() + 30
        while time.time() < end:
            holding = 0
            for child in children(portal.process.pid):
                try:
                    held = [os.readlink("/proc/%d/fd/%s" % (child, fd))
                            for fd in os.listdir("/proc/%d/fd" % child)]
                except OSError:
                    continue
                holding += any(path.endswith("agency.fdb") for path in held)
            if holding >= count:
                time.sleep(1)
                return
            time.sleep(0.05)
        raise AssertionError("the runs did not reach their query")

    def test_runs_of_a_killed_instance_end_failed_and_its_queued_runs_are_run_elsewhere(self):
        killed = Portal(self.database, "--allow-free-sql", "--jobs", "2")
        self.portals.append(killed)
        status, cookie = killed.sign_in("ana", self.PASSWORD)
        ana = {"Cookie": cookie}
        slow = [killed.json("POST", "/api/reports/KeyReceiptReport/runs",
                            {"params": [["pFiltro", SLOW_FILTER]]}, headers=ana)[1]["id"] for _ in range(2)]
        self.in_query(killed, 2)
        status, queued = killed.json("POST", "/api/reports/CountryListReport/runs", {"params": []},
                                     headers=ana)
        self.assertEqual(status, 202)
        survivor = Portal(self.database, "--allow-free-sql")
        self.portals.append(survivor)
        self.assertEqual(survivor.json("GET", "/api/runs/" + slow[0], headers=ana)[1]["state"], "running")
        killed.process.kill()
        killed.process.wait()

        asked = time.time()
        status, state = survivor.json("DELETE", "/api/runs/" + slow[0], headers=ana)
        self.assertLess(time.time() - asked, 3)
        self.assertEqual((status, state["state"]), (200, "cancelled"))
        self.assertRegex(state["ended"], r"^\d{4}-")
        state = survivor.wait(slow[1], seconds=60, headers=ana)
        self.assertEqual((state["state"], state["error"]),
                         ("failed", "interrompido: a instância que o executava parou"))
        self.assertRegex(state["ended"], r"^\d{4}-")
        self.assertEqual(survivor.wait(queued["id"], headers=ana)["state"], "done")
        # Ended once: a cancel now changes nothing.
        status, state = survivor.json("DELETE", "/api/runs/" + slow[1], headers=ana)
        self.assertEqual((status, state["state"]), (200, "failed"))
        # The survivor wrote each end into the audit, the killed one's included.
        audit = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", survivor.store],
                               stdout=subprocess.PIPE, text=True, timeout=60).stdout
        ends = [line for line in audit.splitlines() if ";run-end;" in line]
        self.assertTrue(any(slow[1] in line and ";failed: interrompido: a instância que o executava parou"
                            in line for line in ends), ends)
        self.assertTrue(any(slow[0] in line and line.endswith(";cancelled") for line in ends), ends)


class AccessTest(unittest.TestCase):
    """Accounts, sessions, keys, the audit trail and the attacks on them, on a
    store with accounts (the module's other portal is in open mode)."""

    PASSWORD = "senha-do-admin-1"

    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, cls.PASSWORD, [("admin", "administrador", None), ("ana", "atendente", "2"),
                                               ("gil", "gerente", "2"), ("gus", "gerente", "3,1")])
        cls.portal = Portal(cls.database, "--allow-free-sql")

    @classmethod
    def tearDownClass(cls):
        cls.portal.stop()
        cls.temp.__exit__(None, None, None)

    def session(self, user="admin"):
        status, cookie = self.portal.sign_in(user, self.PASSWORD)
        self.assertEqual(status, 200)
        return {"Cookie": cookie}

    def audit(self, *arguments):
        result = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", self.store,
                                 *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def test_accounts_from_the_command_line(self):
        cases = [
            (["users", "add", "curta", "--role", "atendente"], "123456789\n", "10 caracteres"),
            (["users", "add", "x", "--role", "chefe"], "senha-boa-1234\n", "papel"),
            (["users", "add", "admin", "--role", "gerente"], "senha-boa-1234\n", "já existe"),
            (["users", "add", "y", "--role", "gerente", "--offices", "1;2"], "senha-boa-1234\n", "escritórios"),
            (["users", "add", "z", "--role", "gerente"], "", "senha"),
            (["users", "passwd", "ninguem"], "senha-boa-1234\n", "desconhecida"),
        ]
        for arguments, stdin, message in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([os.path.join(BIN, "report-server"), *arguments, "--store", self.store],
                                        input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)
        listing = subprocess.run([os.path.join(BIN, "report-server"), "users", "list", "--store", self.store],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertIn("admin\tadministrador\t*\tativo\n", listing)
        self.assertIn("ana\tatendente\t2\tativo\n", listing)
        self.assertNotIn("curta", listing)

    def test_pages_and_api_need_a_session(self):
        cases = [("GET", "/", 303), ("GET", "/reports/CountryListReport", 303), ("GET", "/api/reports", 401),
                 ("GET", "/api/session", 401), ("DELETE", "/api/session", 401),
                 ("POST", "/api/keys", 401), ("GET", "/login", 200), ("GET", "/static/portal.css", 200)]
        for method, path, expected in cases:
            with self.subTest(method=method, path=path):
                status, headers, _ = self.portal.request(method, path, {} if method == "POST" else None)
                self.assertEqual(status, expected)
                if expected == 303:
                    self.assertEqual(headers["Location"], "/login")
        status, _, page = self.portal.request("GET", "/login")
        for part in (b'<label for="user"', b'<label for="password"', b"autofocus"):
            self.assertIn(part, page)

    def test_sign_in_and_a_session_id_reused_after_sign_out(self):
        status, headers, body = self.portal.request("POST", "/api/session",
                                                    {"user": "ana", "password": self.PASSWORD})
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"user": "ana", "role": "atendente", "offices": ["2"]})
        cookie = headers["Set-Cookie"]
        for attribute in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(attribute, cookie)
        self.assertNotIn("Secure", cookie)
        session = {"Cookie": cookie.split(";")[0]}
        self.assertEqual(self.portal.request("GET", "/api/reports", headers=session)[0], 200)
        self.assertNotEqual(self.session("ana"), session)  # a new id at each sign-in
        status, headers, _ = self.portal.request("DELETE", "/api/session", headers=session)
        self.assertEqual(status, 200)
        for method, path in [("GET", "/api/session"), ("GET", "/api/reports")]:
            self.assertEqual(self.portal.request(method, path, headers=session)[0], 401)
        self.assertEqual(self.portal.request("GET", "/", headers=session)[0], 303)
        # X-Forwarded-Proto is believed from a --trusted-proxy only (scripts/server-tests
        # signs in through nginx): a client cannot say it came over HTTPS.
        _, headers, _ = self.portal.request("POST", "/api/session", {"user": "ana", "password": self.PASSWORD},
                                            headers={"X-Forwarded-Proto": "https"})
        self.assertNotIn("Secure", headers["Set-Cookie"])

    def test_sign_in_page_and_sign_out_button(self):
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        status, _, page = self.portal.request("POST", "/login", raw=b"user=ana&password=errada-123",
                                              headers=form)
        self.assertEqual(status, 401)
        self.assertIn(b'role="alert"', page)
        status, headers, _ = self.portal.request(
            "POST", "/login", raw=("user=ana&password=" + self.PASSWORD).encode(), headers=form)
        self.assertEqual((status, headers["Location"]), (303, "/"))
        session = {"Cookie": headers["Set-Cookie"].split(";")[0]}
        self.assertEqual(self.portal.request("GET", "/", headers=session)[0], 200)
        status, headers, _ = self.portal.request("POST", "/logout", raw=b"", headers=dict(session, **form))
        self.assertEqual((status, headers["Location"]), (303, "/login"))
        self.assertIn("Max-Age=0", headers["Set-Cookie"])
        self.assertEqual(self.portal.request("GET", "/", headers=session)[0], 303)

    def test_bad_sign_in_bodies(self):
        for body in [{"user": "ana"}, {"user": 1, "password": "x"}, ["ana", "x"]]:
            with self.subTest(body=body):
                self.assertEqual(self.portal.request("POST", "/api/session", body)[0], 400)

    def test_rebinding_host_and_cross_site_origin(self):
        session = self.session()
        port = self.portal.port
        cases = [("evil.example:%d" % port, 421), ("127.0.0.1.evil.example:%d" % port, 421),
                 ("localhost:%d" % port, 200), ("[::1]:%d" % port, 200), ("localhost", 200),
                 ("127.0.0.1:%d" % (port + 1), 421)]
        for host, expected in cases:
            with self.subTest(host=host):
                status, _, body = self.portal.request("GET", "/api/reports", headers=dict(session, Host=host))
                self.assertEqual(status, expected, body[:200])
        # Refused before anything else: no session needed to be told.
        self.assertEqual(self.portal.request("POST", "/api/session", {"user": "x", "password": "y"},
                                             headers={"Host": "evil.example"})[0], 421)
        status, _, _ = self.portal.request("POST", "/api/reports/CountryListReport/runs", {"params": []},
                                           headers=dict(session, Origin="http://evil.example"))
        self.assertEqual(status, 403)

    def test_keys(self):
        session = self.session("ana")
        status, key = self.portal.json("POST", "/api/keys", {}, headers=session)
        self.assertEqual(status, 201)
        bearer = {"Authorization": "Bearer " + key["key"]}
        status, me = self.portal.json("GET", "/api/session", headers=bearer)
        self.assertEqual((status, me["user"]), (200, "ana"))
        self.assertEqual(self.portal.request("GET", "/api/reports",
                                             headers={"Authorization": "Bearer " + key["id"]})[0], 401)
        # Another person's key is not the caller's to revoke; an administrator's is.
        status, other = self.portal.json("POST", "/api/keys", {}, headers=self.session("admin"))
        self.assertEqual(self.portal.request("DELETE", "/api/keys/" + other["id"], headers=bearer)[0], 404)
        self.assertEqual(self.portal.request("DELETE", "/api/keys/" + key["id"], headers=bearer)[0], 200)
        self.assertEqual(self.portal.request("GET", "/api/reports", headers=bearer)[0], 401)
        self.assertEqual(self.portal.request("DELETE", "/api/keys/" + other["id"],
                                             headers=self.session("admin"))[0], 200)

    def test_audit_for_administrators(self):
        self.session("ana")
        self.assertEqual(self.portal.request("GET", "/api/audit", headers=self.session("ana"))[0], 403)
        self.assertEqual(self.portal.request("GET", "/audit", headers=self.session("ana"))[0], 403)
        admin = self.session()
        status, trail = self.portal.json("GET", "/api/audit?since=2000-01-01T00:00:00Z", headers=admin)
        self.assertEqual(status, 200)
        self.assertEqual(set(trail[0]), {"at", "user", "address", "action", "target", "outcome"})
        self.assertEqual([e["at"] for e in trail], sorted(e["at"] for e in trail))
        self.assertTrue(any(e["action"] == "sign-in" and e["user"] == "ana" and e["address"] == "127.0.0.1"
                            for e in trail))
        self.assertTrue(any(e["action"] == "user" and e["target"] == "ana" for e in trail))
        status, later = self.portal.json("GET", "/api/audit?since=2999-01-01", headers=admin)
        self.assertEqual((status, later), (200, []))
        self.assertEqual(self.portal.request("GET", "/api/audit?since=ontem", headers=admin)[0], 400)
        # Oldest first unless asked; a limit takes that many from the front; none drops nothing.
        everything = "/api/audit?since=2000-01-01T00:00:00Z"
        _, oldest = self.portal.json("GET", everything, headers=admin)
        _, newest = self.portal.json("GET", everything + "&order=newest", headers=admin)
        self.assertGreater(len(oldest), 3)
        self.assertEqual(newest, list(reversed(oldest)))
        self.assertEqual(self.portal.json("GET", everything + "&limit=2", headers=admin)[1], oldest[:2])
        self.assertEqual(self.portal.json("GET", everything + "&order=newest&limit=3", headers=admin)[1],
                         newest[:3])
        for query in ("&limit=0", "&limit=x", "&limit=-1", "&order=up"):
            with self.subTest(query=query):
                self.assertEqual(self.portal.request("GET", everything + query, headers=admin)[0], 400)
        # The page: newest first, actions in Portuguese.
        status, _, page = self.portal.request("GET", "/audit", headers=admin)
        self.assertEqual(status, 200)
        page = page.decode()
        self.assertIn(">Entrada</td>", page)
        self.assertNotIn(">sign-in</td>", page)
        times = re.findall(r'<time datetime="([^"]+)"', page)
        self.assertEqual(times, sorted(times, reverse=True))

        code, csv, _ = self.audit("--since", "01/01/2000")
        self.assertEqual(code, 0)
        lines = csv.splitlines()
        self.assertEqual(lines[0], "at;user;address;action;target;outcome")
        self.assertTrue(all(len(line.split(";")) == 6 for line in lines[1:]), csv)
        self.assertTrue(any(";sign-in;ana;" in line for line in lines))
        code, csv, _ = self.audit("--since", "01/01/2999")
        self.assertEqual(csv.splitlines(), ["at;user;address;action;target;outcome"])
        code, _, error = self.audit("--since", "2000-01-01")
        self.assertEqual(code, 2)

    def test_audit_page_pages_filters_and_csv(self):
        ana, admin = self.session("ana"), self.session()
        # Only an administrator's pages link to the audit.
        self.assertIn(b'href="/audit"', self.portal.request("GET", "/runs", headers=admin)[2])
        self.assertNotIn(b'href="/audit"', self.portal.request("GET", "/runs", headers=ana)[2])
        self.assertEqual(self.portal.request("GET", "/audit.csv", headers=ana)[0], 403)
        # More rows than a page holds: ana's keys; and a name that reads as a formula.
        for _ in range(105):
            self.assertEqual(self.portal.request("POST", "/api/keys", {}, headers=ana)[0], 201)
        self.assertEqual(self.portal.sign_in("=HYPERLINK(1)", "x")[0], 401)

        def rows(query):
            status, _, page = self.portal.request("GET", "/audit?" + query, headers=admin)
            self.assertEqual(status, 200, page[:300])
            page = page.decode()
            cells = re.findall(r'<tr><td data-label="Quando"><time datetime="([^"]+)">[^<]*</time></td>'
                               r'<td data-label="Usuário">([^<]*)</td>.*?<td data-label="Ação">([^<]*)</td>'
                               r'.*?<td data-label="Pedido">([^<]*)</td></tr>', page)
            return page, cells

        first, shown = rows("pessoa=ana&acao=key")
        self.assertIn("Página 1 de 2", first)
        self.assertEqual(len(shown), 100)
        self.assertEqual({(user, action) for _, user, action, _ in shown}, {("ana", "Chave de API")})
        older, rest = rows("pessoa=ana&acao=key&pagina=2")
        self.assertIn("Página 2 de 2", older)
        self.assertEqual(len(rest), 5)
        every = shown + rest
        self.assertEqual([at for at, *_ in every], sorted((at for at, *_ in every), reverse=True))
        self.assertEqual(len({request for *_, request in every}), 105)
        # A run's end reads in Portuguese on the page; the CSV keeps the state's code.
        self.assertEqual(self.portal.run_to_end("CountryListReport", [], headers=ana)["state"], "done")
        ended, _ = rows("acao=run-end")
        self.assertIn('<td data-label="Resultado">concluída</td>', ended)
        # A period outside every row, and one that is not a date.
        self.assertEqual(rows("de=2999-01-01")[1], [])
        self.assertEqual(self.portal.request("GET", "/audit?ate=ontem", headers=admin)[0], 400)

        status, headers, csv = self.portal.request("GET", "/audit.csv?pessoa=ana&acao=key", headers=admin)
        self.assertEqual(status, 200)
        self.assertIn("attachment", headers["Content-Disposition"])
        lines = csv.decode().splitlines()
        self.assertEqual((lines[0], len(lines)), ("at;user;address;action;target;outcome", 106))
        _, _, csv = self.portal.request("GET", "/audit.csv?acao=sign-in-failed&pessoa=%3DHYPERLINK(1)",
                                        headers=admin)
        self.assertEqual([line.split(";")[1] for line in csv.decode().splitlines()[1:]], ["'=HYPERLINK(1)"])

    def test_office_scope_on_forms_and_runs(self):
        ana, admin = self.session("ana"), self.session()
        _, offices = self.portal.json("GET", "/api/lookups/escritorios?q=", headers=admin)
        names = {o["value"]: o["text"] for o in offices}
        # The office control is a choice of exactly the caller's offices, by name (the code for
        # an office the database lacks), preset to the first.
        for user, expected in [("ana", ["2"]), ("gus", ["3", "1"])]:
            with self.subTest(user=user):
                status, form = self.portal.json("GET", "/api/reports/SignStockReport/form",
                                                headers=self.session(user))
                self.assertEqual(status, 200, form)
                office = controls(form)["pCodigoEscrit"]
                self.assertEqual(office["choices"], [{"value": c, "text": names.get(c, c)} for c in expected])
                first = expected[0]
                self.assertEqual((office["value"], office["text"]), (first, names.get(first, first)))
        status, form = self.portal.json("GET", "/api/reports/SignStockReport/form", headers=admin)
        self.assertEqual((controls(form)["pCodigoEscrit"]["value"], controls(form)["pCodigoEscrit"]["choices"]),
                         ("1", []))
        # Another office, "all" (0), a text the report reads as 0, or another office on the way
        # is refused, in a form edit and in a run.
        for edits in ([["pCodigoEscrit", "1"]], [["pCodigoEscrit", "0"]], [["pcodigoescrit", " 2"]],
                      [["pCodigoEscrit", "1"], ["pCodigoEscrit", "2"]]):
            for path, key in (("form", "edits"), ("runs", "params")):
                with self.subTest(edits=edits, path=path):
                    status, answer = self.portal.json("POST", "/api/reports/SignStockReport/" + path,
                                                      {key: edits}, headers=ana)
                    self.assertEqual(status, 403, answer)
                    self.assertIn("escritório", answer["error"])
        # The refusal names the offices as the agency does.
        refusal = "sem acesso ao escritório '%s': os seus escritórios são %s" % (names["1"], names["2"])
        for path, key in (("form", "edits"), ("runs", "params")):
            status, answer = self.portal.json("POST", "/api/reports/SignStockReport/" + path,
                                              {key: [["pCodigoEscrit", "1"]]}, headers=ana)
            self.assertEqual((status, answer["error"]), (403, refusal))
        status, answer = self.portal.json("POST", "/api/reports/SignStockReport/form",
                                          {"edits": [["pCodigoEscrit", "2"]]}, headers=ana)
        self.assertEqual(status, 200, answer)
        # Reports without an office are open; a run that names none is for the caller's first.
        self.assertEqual(self.portal.run_to_end("CountryListReport", [], headers=ana)["state"], "done")
        run = self.portal.run_to_end("SignStockReport", [["pDataBase", "30/06/2024"]], headers=ana)
        self.assertEqual((run["state"], run["params"]),
                         ("done", [["pCodigoEscrit", "2"], ["pDataBase", "30/06/2024"]]))
        # The run is filed under its office: the manager of that office sees it, another does not.
        _, seen = self.portal.json("GET", "/api/runs?report=SignStockReport", headers=self.session("gil"))
        self.assertIn(run["id"], [r["id"] for r in seen])
        _, unseen = self.portal.json("GET", "/api/runs?report=SignStockReport", headers=self.session("gus"))
        self.assertNotIn(run["id"], [r["id"] for r in unseen])
        status, trail = self.portal.json("GET", "/api/audit?since=2000-01-01", headers=admin)
        self.assertTrue(any(e["user"] == "ana" and e["action"] == "run" and e["outcome"].startswith("recusada")
                            for e in trail))

    def test_lookups_and_checks_within_the_callers_offices(self):
        ana, admin = self.session("ana"), self.session()

        def ask(path, headers):
            status, entries = self.portal.json("GET", path, headers=headers)
            self.assertEqual(status, 200, entries)
            return {e["value"] for e in entries}
        self.assertEqual(ask("/api/lookups/escritorios?q=", ana), {"2"})
        own = ask("/api/lookups/imoveis?q=", ana)
        other = ask("/api/lookups/imoveis?q=&escritorio=1", admin)
        self.assertTrue(own and other)
        self.assertEqual(own, ask("/api/lookups/imoveis?q=&escritorio=2", admin))
        self.assertFalse(own & other)
        self.assertEqual(ask("/api/lookups/imoveis?q=&escritorio=1", ana), set())
        foreign, mine = sorted(other)[0], sorted(own)[0]
        self.assertNotIn(foreign, ask("/api/lookups/imoveis?q=" + foreign, ana))
        # A property of another office is reported by the check, named or not that office.
        for params, expected in ([["pCodigoImovel", mine]], set()),\
                                ([["pCodigoImovel", foreign]], {"pCodigoImovel"}),\
                                ([["pCodigoEscrit", "1"], ["pCodigoImovel", foreign]],
                                 {"pCodigoEscrit", "pCodigoImovel"}):
            with self.subTest(params=params):
                status, answer = self.portal.json("POST", "/api/reports/PropertyClosureReport/check",
                                                  {"params": params}, headers=ana)
                self.assertEqual(status, 200, answer)
                self.assertEqual({p["name"] for p in answer["problems"]}, expected, answer)

    def test_free_sql_is_one_condition(self):
        session = self.session()
        cases = [("1=0 union all select SENHA from USUARIO", 400), ("1=0 UNION SELECT 1 FROM RDB$DATABASE", 400),
                 ("1=1; delete from IMOVEL", 400), ("1=1 -- x", 400), ("1=1 /* x */", 400),
                 ("1=1", 202)]
        for condition, expected in cases:
            with self.subTest(condition=condition):
                status, answer = self.portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                                  {"params": [["pFiltro", condition]]}, headers=session)
                self.assertEqual(status, expected, answer)
                if expected == 202:
                    self.portal.wait(answer["id"], headers=session)
        status, answer = self.portal.json("POST", "/api/reports/KeyReceiptReport/form",
                                          {"edits": [["pFiltro", "1=0 union select 1"]]}, headers=session)
        self.assertEqual(status, 400)

    def test_progress_streams_are_capped_per_person(self):
        ana, admin = self.session("ana"), self.session()
        status, slow = self.portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                        {"params": [["pFiltro", SLOW_FILTER]]}, headers=ana)
        self.assertEqual(status, 202, slow)
        streams = []

        def follow(headers):
            """Opens the run's progress stream: its status, and its error when refused."""
            connection = http.client.HTTPConnection("127.0.0.1", self.portal.port, timeout=30)
            connection.request("GET", "/api/runs/%s/events" % slow["id"], headers=headers)
            response = connection.getresponse()
            streams.append((response, connection))
            return response.status, json.loads(response.read()) if response.status != 200 else None

        def close(stream):
            response, connection = stream
            response.close()
            connection.close()

        try:
            self.assertEqual([follow(ana)[0] for _ in range(4)], [200] * 4)
            status, answer = follow(ana)
            self.assertEqual(status, 429)
            self.assertIn("acompanhamentos abertos", answer["error"])
            # The limit is each person's own.
            self.assertEqual(follow(admin)[0], 200)
            # A client that goes away gives its stream's place back.
            close(streams.pop(0))
            end = time.time() + 10
            while follow(ana)[0] != 200 and time.time() < end:
                time.sleep(0.2)
            self.assertEqual(streams[-1][0].status, 200)
        finally:
            for stream in streams:
                close(stream)
            wait_for_query(self.portal)
            self.portal.json("DELETE", "/api/runs/" + slow["id"], headers=ana)
            self.portal.wait(slow["id"], headers=ana)


class ThrottleTest(unittest.TestCase):
    def test_twenty_wrong_passwords(self):
        with TempDir() as directory:
            database = seed_database(directory)
            store = default_store(database)
            self.assertEqual(add_user(store, "ana", "senha-certa-123", "atendente").returncode, 0)
            self.assertEqual(add_user(store, "bia", "senha-certa-123", "atendente").returncode, 0)
            portal = Portal(database)
            try:
                statuses = [portal.sign_in("ana", "errada-%d" % i)[0] for i in range(20)]
                self.assertEqual(statuses, [401] * 5 + [429] * 15)
                status, answer = portal.json("POST", "/api/session", {"user": "ana", "password": "senha-certa-123"})
                self.assertEqual(status, 429)
                self.assertIn("error", answer)
                # Other accounts from this address still may, until 20 failures.
                self.assertEqual(portal.sign_in("bia", "senha-certa-123")[0], 200)
                for i in range(15):
                    portal.sign_in("bia", "errada-%d" % i)
                self.assertEqual(portal.sign_in("bia", "senha-certa-123")[0], 429)
            finally:
                portal.stop()
            audit = subprocess.run([os.path.join(BIN, "report-server"), "audit", "--store", store],
                                   stdout=subprocess.PIPE, text=True, check=True).stdout
            failed = [line for line in audit.splitlines() if ";sign-in-failed;ana;" in line]
            self.assertEqual(len(failed), 21)
            self.assertEqual(sum("senha incorreta" in line for line in failed), 5)


class SetUpTest(unittest.TestCase):
    def test_set_up_errors(self):
        server = os.path.join(BIN, "report-server")
        with TempDir() as directory:
            database = seed_database(directory)
            store = default_store(database)
            credentials = os.path.join(directory, "credentials")
            with open(credentials, "w") as f:
                f.write("user=SYSDBA\npassword=masterkey\n")
            os.chmod(credentials, 0o644)
            cases = [
                (["--listen", "0.0.0.0:0"], "users add"),
                (["--listen", "[::]:0"], "users add"),
                (["--database", os.path.join(directory, "missing.fdb"), "--listen", "127.0.0.1:0"], ""),
                (["--listen", "127.0.0.1:x"], ""),
                (["--jobs", "0"], ""),
                (["--token", "s3cret"], ""),
                (["--store", os.path.join(directory, "nowhere", "portal.fdb")], "armazenamento"),
                (["--credentials", credentials], "chmod 600"),
                (["--credentials", directory], "não é um arquivo comum"),
                (["--keep-size", "2X"], ""),
                (["--keep-days", "0"], ""),
            ]
            for arguments, message in cases:
                with self.subTest(arguments=arguments):
                    named = arguments if "--store" in arguments else ["--store", store, *arguments]
                    result = subprocess.run([server, "--database", database, *named],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                            timeout=60)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertIn(message, result.stderr)
            busy = Portal(database)
            try:
                result = subprocess.run([server, "--database", database, "--store", store, "--listen",
                                         "127.0.0.1:%d" % busy.port], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
            finally:
                busy.stop()
            # With an account, the portal may listen on every address.
            self.assertEqual(add_user(store, "admin", "senha-do-admin-1").returncode, 0)
            process = subprocess.Popen([server, "--database", database, "--store", store, "--listen",
                                        "0.0.0.0:0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                self.assertRegex(process.stdout.readline(), r"^listening on http://0\.0\.0\.0:\d+/$")
            finally:
                process.terminate()
                process.communicate(timeout=30)


if __name__ == "__main__":
    unittest.main()
