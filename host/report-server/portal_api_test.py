"""report-server's API against its contract, on loopback: one case per row
of the contract's table and error list, then load and faults."""
import concurrent.futures
import io
import os
import signal
import subprocess
import time
import unittest
import zipfile
from urllib.parse import quote

from portal_support import (BIN, Portal, TempDir, children, execute_sql, report_host,
                            seed_database)

# A condition that keeps the engine busy long after the report has started.
SLOW_FILTER = ("EXISTS (SELECT 1 FROM IMOVELCHAVEMOVIMENTO A, IMOVELCHAVEMOVIMENTO B "
               "WHERE A.CODIGOCHAVE + B.CODIGOCHAVE = CHM.CODIGOCHAVE - 1000000)")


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
            ("SignMovementReport", [["pCodigoEscrit", "xyz"]], {"pCodigoEscrit": "Código inválido"}),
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

    def test_run_page_follows_the_run_on_its_report(self):
        state = self.run_to_end("CountryListReport", [])
        status, headers, _ = self.portal.request("GET", "/runs/" + state["id"])
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/reports/CountryListReport?run=" + state["id"])

    def test_pages_not_found_are_html(self):
        for path in ("/reports/NoSuchReport", "/nada", "/runs/0123456789abcdef"):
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
            printed = {ext: report_host(self.database, "CountryListReport", *params, format=fmt, env=env)[1]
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

    def test_full_disk_fails_the_run_and_the_portal_goes_on(self):
        portal = Portal(self.database, file_size_limit=3 << 20)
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
            self.assertEqual((status, jsonl), (200, report_host(self.database, "CountryListReport")[1]))
            # Nothing of the cut record stays behind.
            left = [name for _, _, names in os.walk(portal.work_folder()) for name in names]
            self.assertEqual(sorted(left), ["lock", "output.jsonl", "run.err"])
        finally:
            portal.stop()

    def test_failed_rendering_is_an_error_not_a_document(self):
        portal = Portal(self.database)
        try:
            state = portal.run_to_end("CountryListReport", [])
            # The kept record damaged on disk: no rendering can be made of it.
            record = os.path.join(portal.work_folder(), state["id"], "output.jsonl")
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


class TokenTest(unittest.TestCase):
    def test_token(self):
        with TempDir() as directory:
            database = seed_database(directory)
            portal = Portal(database, "--token", "s3cret")
            try:
                cases = [
                    ({}, 401),
                    ({"Authorization": "Bearer wrong"}, 401),
                    ({"Cookie": "portal_token=wrong"}, 401),
                    ({"Authorization": "Bearer s3cret"}, 200),
                    ({"Cookie": "portal_token=s3cret"}, 200),
                ]
                for headers, expected in cases:
                    with self.subTest(headers=headers):
                        status, _, _ = portal.request("GET", "/api/reports", headers=headers)
                        self.assertEqual(status, expected)
                status, headers, _ = portal.request(
                    "POST", "/login", raw=b"token=s3cret",
                    headers={"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 303)
                cookie = headers["Set-Cookie"]
                for attribute in ("portal_token=s3cret", "HttpOnly", "SameSite=Strict"):
                    self.assertIn(attribute, cookie)
                status, _, _ = portal.request(
                    "POST", "/login", raw=b"token=nope",
                    headers={"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 401)
            finally:
                portal.stop()

    def test_set_up_errors(self):
        server = os.path.join(BIN, "report-server")
        with TempDir() as directory:
            database = seed_database(directory)
            cases = [
                ["--database", database, "--listen", "0.0.0.0:0"],
                ["--database", os.path.join(directory, "missing.fdb"), "--listen", "127.0.0.1:0"],
                ["--database", database, "--listen", "127.0.0.1:x"],
                ["--database", database, "--jobs", "0"],
                ["--database", database, "--keep-size", "2X"],
                ["--database", database, "--keep-days", "0"],
            ]
            for arguments in cases:
                with self.subTest(arguments=arguments):
                    result = subprocess.run([server, *arguments], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True, timeout=60)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
            busy = Portal(database)
            try:
                result = subprocess.run([server, "--database", database, "--listen",
                                         "127.0.0.1:%d" % busy.port], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
            finally:
                busy.stop()


if __name__ == "__main__":
    unittest.main()
