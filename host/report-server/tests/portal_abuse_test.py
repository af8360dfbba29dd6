"""report-server against people with an account who push their luck, on
loopback: keys that outlive what made them, mail sent by the thousand,
another person's schedule, documents other accounts of the machine could
read, a queue filled by one person, and access without its audit row."""
import concurrent.futures
import os
import stat
import subprocess
import unittest

from portal_api_test import SLOW_FILTER, wait_for_query
from portal_support import BIN, Portal, execute_sql, seed_with_accounts

PASSWORD = "senha-comprida-1"


class AbuseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, PASSWORD, [("admin", "administrador", None), ("ana", "atendente", "2"),
                                           ("bia", "atendente", "2"), ("gil", "gerente", "2"),
                                           ("zeca", "atendente", "2")])
        # One job: a long run keeps every later one queued. No umask: the
        # server's files are private by its own doing.
        cls.portal = Portal(cls.database, "--jobs", "1", "--allow-free-sql", umask=0)

    @classmethod
    def tearDownClass(cls):
        cls.portal.stop()
        cls.temp.__exit__(None, None, None)

    def session(self, user):
        status, cookie = self.portal.sign_in(user, PASSWORD)
        self.assertEqual(status, 200)
        return {"Cookie": cookie}

    def users(self, *arguments):
        return subprocess.run([os.path.join(BIN, "report-server"), "users", *arguments, "--store", self.store],
                              input=PASSWORD + "\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60, check=True)

    def done_run(self, headers):
        state = self.portal.run_to_end("CountryListReport", [], headers=headers)
        self.assertEqual(state["state"], "done")
        return state["id"]

    def test_keys_come_from_a_session_and_end_with_the_password_or_the_account(self):
        for user, end in [("ana", ("passwd", "ana")), ("zeca", ("disable", "zeca"))]:
            with self.subTest(user=user):
                session = self.session(user)
                status, used = self.portal.json("POST", "/api/keys", {}, headers=session)
                self.assertEqual(status, 201)
                status, unused = self.portal.json("POST", "/api/keys", {}, headers=session)
                bearer = {"Authorization": "Bearer " + used["key"]}
                # A key makes no key: a stolen one cannot outlive its revocation.
                status, answer = self.portal.json("POST", "/api/keys", {}, headers=bearer)
                self.assertEqual(status, 403)
                self.assertIn("error", answer)
                status, keys = self.portal.json("GET", "/api/keys", headers=session)
                self.assertEqual(status, 200)
                listed = {key["id"]: key for key in keys}
                self.assertEqual(set(listed), {used["id"], unused["id"]})  # the caller's own only
                for key in keys:
                    self.assertEqual(set(key), {"id", "created", "last_used"})
                    self.assertRegex(key["created"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d.*[+-]\d\d:\d\d$")
                self.assertRegex(listed[used["id"]]["last_used"], r"[+-]\d\d:\d\d$")
                self.assertIsNone(listed[unused["id"]]["last_used"])
                self.users(*end)
                for headers in (session, bearer, {"Authorization": "Bearer " + unused["key"]}):
                    self.assertEqual(self.portal.request("GET", "/api/reports", headers=headers)[0], 401)
        self.assertEqual(self.portal.sign_in("ana", PASSWORD)[0], 200)

    def test_resending_a_run_is_bounded_per_request_and_per_hour(self):
        ana = self.session("ana")
        run = self.done_run(ana)
        path = "/api/runs/%s/deliver" % run

        def send(count, headers, first=0):
            recipients = ["pessoa%d@agencia.test" % i for i in range(first, first + count)]
            return self.portal.json("POST", path, {"recipients": recipients}, headers=headers)

        self.assertEqual(send(51, ana)[0], 429)
        self.assertEqual([send(50, ana, 50 * i)[0] for i in range(4)], [202] * 4)
        status, answer = send(50, ana, 200)
        self.assertEqual(status, 429)
        self.assertIn("hora", answer["error"])
        self.assertEqual(send(1, ana, 300)[0], 429)
        # Another atendente does not see the run; an administrador may send it, on their own count.
        self.assertEqual(send(1, self.session("bia"))[0], 404)
        self.assertEqual(send(1, self.session("admin"))[0], 202)

    def test_a_gerente_sees_but_does_not_change_an_administradors_schedule(self):
        admin, gil = self.session("admin"), self.session("gil")
        body = {"report": "SignStockReport", "params": [["pCodigoEscrit", "2"]], "formats": ["pdf"],
                "recipients": ["chefe@agencia.test"], "every": "day", "at": "08:00"}
        status, schedule = self.portal.json("POST", "/api/schedules", body, headers=admin)
        self.assertEqual(status, 201, schedule)
        path = "/api/schedules/" + schedule["id"]
        self.assertEqual(self.portal.json("GET", path, headers=gil)[0], 200)
        for method, where, change in [("PATCH", path, {"recipients": ["gil@fora.test"]}),
                                      ("POST", path + "/run", {}), ("DELETE", path, None)]:
            with self.subTest(method=method, where=where):
                status, answer = self.portal.json(method, where, change, headers=gil)
                self.assertEqual(status, 403, answer)
                self.assertIn("error", answer)
        status, unchanged = self.portal.json("GET", path, headers=admin)
        self.assertEqual(unchanged["recipients"], ["chefe@agencia.test"])
        self.assertIsNone(unchanged["last_run"])
        # Its owner changes their own; an administrador any.
        status, own = self.portal.json("POST", "/api/schedules", body, headers=gil)
        self.assertEqual(self.portal.json("PATCH", "/api/schedules/" + own["id"], {"at": "09:00"},
                                          headers=gil)[0], 200)
        for id in (own["id"], schedule["id"]):
            self.assertEqual(self.portal.json("DELETE", "/api/schedules/" + id, headers=admin)[0], 200)

    def test_documents_are_private_whatever_the_umask(self):
        ana = self.session("ana")
        run = self.done_run(ana)
        for extension in ("pdf", "csv", "xlsx", "txt", "html"):
            status, _, _ = self.portal.request("GET", "/api/runs/%s/output.%s" % (run, extension), headers=ana)
            self.assertEqual(status, 200)
        folder = self.portal.run_folder(run)
        mode = lambda path: stat.S_IMODE(os.stat(path).st_mode)
        self.assertEqual((mode(folder), mode(os.path.dirname(folder))), (0o750, 0o750))
        files = os.listdir(folder)
        self.assertIn("output.xlsx", files)
        self.assertEqual({name: mode(os.path.join(folder, name)) for name in files},
                         {name: 0o640 for name in files})
        self.assertEqual(mode(self.store) & 0o007, 0)

    def test_a_person_queues_at_most_twenty_runs(self):
        ana, bia = self.session("ana"), self.session("bia")
        status, slow = self.portal.json("POST", "/api/reports/KeyReceiptReport/runs",
                                        {"params": [["pFiltro", SLOW_FILTER]]}, headers=ana)
        self.assertEqual(status, 202, slow)
        queued = []
        try:
            wait_for_query(self.portal)  # running, so not queued
            # Sent all at once: none passes the bound by arriving with another.
            with concurrent.futures.ThreadPoolExecutor(25) as pool:
                answers = list(pool.map(lambda _: self.portal.json(
                    "POST", "/api/reports/CountryListReport/runs", {"params": []}, headers=ana), range(25)))
            queued.extend((answer["id"], ana) for status, answer in answers if status == 202)
            self.assertEqual(sorted(status for status, _ in answers), [202] * 20 + [429] * 5)
            self.assertTrue(all("fila" in answer["error"] for status, answer in answers if status == 429))
            # The bound is each person's own.
            status, answer = self.portal.json("POST", "/api/reports/CountryListReport/runs",
                                              {"params": []}, headers=bia)
            self.assertEqual(status, 202, answer)
            queued.append((answer["id"], bia))
        finally:
            for id, headers in queued:
                self.portal.json("DELETE", "/api/runs/" + id, headers=headers)
            self.portal.json("DELETE", "/api/runs/" + slow["id"], headers=ana)
            self.portal.wait(slow["id"], headers=ana)

    def test_no_download_and_no_run_without_its_audit_row(self):
        ana = self.session("ana")
        run = self.done_run(ana)
        status, before = self.portal.json("GET", "/api/runs", headers=ana)
        # The store refuses every new audit row, as a full disk would.
        execute_sql(self.store, "CREATE TRIGGER AUDIT_TRAIL_REFUSED FOR AUDIT_TRAIL BEFORE INSERT AS "
                                "BEGIN EXCEPTION AUDIT_TRAIL_APPEND_ONLY; END")
        try:
            status, headers, body = self.portal.request("GET", "/api/runs/%s/output.csv" % run, headers=ana)
            self.assertEqual(status, 503, body[:200])
            self.assertIn(b'"error"', body)
            status, answer = self.portal.json("POST", "/api/reports/CountryListReport/runs", {"params": []},
                                              headers=ana)
            self.assertEqual(status, 503, answer)
            self.assertIn("error", answer)
            self.assertEqual(self.portal.json("GET", "/api/runs", headers=ana)[1], before)
        finally:
            execute_sql(self.store, "DROP TRIGGER AUDIT_TRAIL_REFUSED")
        self.assertEqual(self.portal.request("GET", "/api/runs/%s/output.csv" % run, headers=ana)[0], 200)


if __name__ == "__main__":
    unittest.main()
