"""Schedules end to end, as a person meets them: two portals on one store and
a real SMTP server on loopback (tests/mail/smtp_server.py). A schedule due
at the next minute fires once, whichever portal claims it; its mail reads
back with Python's email parser, the attachment byte-equal to the kept
document, the document over the attachment limit as a link that downloads
the same bytes after sign-in; a refusal fails at once, a busy server is
tried again and then fails; the owner gets the failure notice; every
outcome is audited; "Reenviar" and "Enviar agora" deliver again; a delivery
left half done by a stopped portal is finished by the next one."""
import datetime
import email
import email.policy
import os
import re
import subprocess
import time
import unittest
import zoneinfo

from portal_support import Portal, execute_sql, seed_with_accounts

MAIL_SCRIPTS = os.path.join(os.path.dirname(__file__), "../../../tests/mail")
ZONE = zoneinfo.ZoneInfo("America/Sao_Paulo")
PASSWORD = "senha-de-teste-9"


class SmtpServer:
    """tests/mail/smtp_server.py storing what it accepts in `directory`."""

    def __init__(self, directory):
        self.directory = directory
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(MAIL_SCRIPTS, "smtp_server.py"), directory],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])
        self.url = "smtp://127.0.0.1:%d" % self.port

    def messages(self, recipient):
        names = sorted(n for n in os.listdir(self.directory)
                       if n.endswith(".eml") and n.split("-", 1)[1] == recipient + ".eml")
        result = []
        for name in names:
            with open(os.path.join(self.directory, name), "rb") as f:
                result.append(email.message_from_binary_file(f, policy=email.policy.default))
        return result

    def wait_for(self, recipient, count=1, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            found = self.messages(recipient)
            if len(found) >= count:
                return found
            time.sleep(0.1)
        raise AssertionError("no mail for %s" % recipient)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.process.stdout.close()


def attachments(message):
    return {part.get_filename(): part.get_payload(decode=True) for part in message.iter_attachments()}


class SchedulesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        seed_with_accounts(cls, PASSWORD, [("dono@agencia.test", "gerente", None), ("root", "administrador", None),
                                           ("ana", "atendente", "2")])
        mail_dir = os.path.join(cls.dir, "mail")
        os.mkdir(mail_dir)
        cls.smtp = SmtpServer(mail_dir)
        cls.portals = [cls.start_portal() for _ in range(2)]
        cls.first, cls.second = cls.portals

    @classmethod
    def start_portal(cls, delays="0.3,0.6"):
        # The csv (about 300 bytes encoded) fits 4 KiB; the pdf does not.
        return Portal(cls.database, "--smtp", cls.smtp.url, "--mail-from", "portal@agencia.test",
                      "--public-url", "http://relatorios.test/", "--attach-limit", "0.004",
                      "--retry-delays", delays)

    @classmethod
    def tearDownClass(cls):
        for portal in cls.portals:
            portal.stop()
        cls.smtp.stop()
        cls.temp.__exit__(None, None, None)

    def headers(self, user="dono@agencia.test", portal=None):
        status, cookie = (portal or self.first).sign_in(user, PASSWORD)
        self.assertEqual(status, 200)
        return {"Cookie": cookie}

    def wait_deliveries(self, schedule_id, run_id, count, headers, seconds=120):
        """The deliveries of that run once `count` of them are final."""
        end = time.time() + seconds
        while time.time() < end:
            status, schedule = self.first.json("GET", "/api/schedules/" + schedule_id, headers=headers)
            self.assertEqual(status, 200)
            mine = [d for d in schedule["deliveries"] if d["run"] == run_id]
            if len([d for d in mine if d["state"] != "retrying"]) >= count:
                return {d["recipient"]: d for d in mine}
            time.sleep(0.2)
        raise AssertionError("deliveries of %s did not end: %s" % (run_id, schedule["deliveries"]))

    def test_a_due_schedule_fires_once_and_never_fails_silently(self):
        dono = self.headers()
        now = datetime.datetime.now(ZONE)
        due = (now + datetime.timedelta(minutes=2 if now.second > 50 else 1)).replace(second=0, microsecond=0)
        status, schedule = self.first.json("POST", "/api/schedules", {
            "report": "CountryListReport", "params": [["pOrdenar", "1"]], "formats": ["csv", "pdf"],
            "recipients": ["chefe@agencia.test", "recusa@agencia.test", "ocupado@agencia.test",
                           "cai@agencia.test"],
            "every": "day", "at": due.strftime("%H:%M"), "skip_empty": False}, headers=dono)
        self.assertEqual(status, 201, schedule)
        self.assertEqual(schedule["next"], due.isoformat())
        self.assertEqual((schedule["owner"], schedule["paused"], schedule["last_run"]),
                         ("dono@agencia.test", False, None))

        end = time.time() + 150
        while time.time() < end:
            last_run = self.second.json("GET", "/api/schedules/" + schedule["id"], headers=dono)[1]["last_run"]
            if last_run:
                break
            time.sleep(0.5)
        self.assertTrue(last_run, "the schedule did not fire")
        deliveries = self.wait_deliveries(schedule["id"], last_run, 4, dono)
        self.assertEqual(deliveries["chefe@agencia.test"]["state"], "link", deliveries)
        self.assertEqual(deliveries["recusa@agencia.test"]["state"], "failed")
        self.assertIn("550", deliveries["recusa@agencia.test"]["detail"])
        self.assertEqual(deliveries["ocupado@agencia.test"]["state"], "failed")
        self.assertIn("451", deliveries["ocupado@agencia.test"]["detail"])
        # A connection the server drops is tried again like a busy answer, then fails.
        self.assertEqual(deliveries["cai@agencia.test"]["state"], "failed", deliveries)
        # The busy server was tried three times, waiting 0.3 s and then 0.6 s.
        at = {r: datetime.datetime.fromisoformat(d["at"]) for r, d in deliveries.items()}
        self.assertGreaterEqual((at["ocupado@agencia.test"] - at["recusa@agencia.test"]).total_seconds(), 0.8)

        # Fired once, by one of the two portals.
        mails = self.smtp.wait_for("chefe@agencia.test")
        time.sleep(2)
        self.assertEqual(len(self.smtp.messages("chefe@agencia.test")), 1)
        mail = mails[0]
        self.assertIn("Países", mail["subject"])
        body = mail.get_body(preferencelist=("plain",)).get_content()
        status, _, csv = self.first.request("GET", "/api/runs/%s/output.csv" % last_run, headers=dono)
        self.assertEqual(status, 200)
        self.assertEqual(list(attachments(mail).values()), [csv])
        link = re.search(r"http://relatorios\.test(/api/runs/%s/output\.pdf)" % last_run, body)
        self.assertTrue(link, body)
        status, _, pdf = self.second.request("GET", link.group(1), headers=dono)
        self.assertEqual(status, 200)
        self.assertTrue(pdf.startswith(b"%PDF"))
        self.assertEqual(self.first.request("GET", link.group(1))[0], 401)  # not without signing in

        # The owner's notice of this run names both failures (other tests send theirs too).
        end = time.time() + 30
        while time.time() < end:
            notices = [m.get_body(preferencelist=("plain",)).get_content()
                       for m in self.smtp.messages("dono@agencia.test")]
            notices = [n for n in notices if "recusa@agencia.test" in n]
            if notices:
                break
            time.sleep(0.2)
        self.assertEqual(len(notices), 1)
        self.assertIn("550", notices[0])
        self.assertIn("ocupado@agencia.test: 451", notices[0])
        self.assertIn("cai@agencia.test", notices[0])

        # The run holds the dates used and is the schedule owner's.
        status, run = self.first.json("GET", "/api/runs/" + last_run, headers=dono)
        self.assertEqual((run["user"], run["params"]), ("dono@agencia.test", [["pOrdenar", "1"]]))

        status, audit = self.first.json("GET", "/api/audit?since=2000-01-01", headers=self.headers("root"))
        self.assertEqual(status, 200)
        outcomes = {(e["action"], e["target"].split()[-1]): e["outcome"] for e in audit
                    if e["action"] == "delivery" and last_run in e["target"]}
        self.assertTrue(outcomes[("delivery", "chefe@agencia.test")].startswith("link"))
        self.assertTrue(outcomes[("delivery", "recusa@agencia.test")].startswith("failed: 550"))
        self.assertTrue(outcomes[("delivery", "ocupado@agencia.test")].startswith("failed: 451"))
        self.assertTrue(outcomes[("delivery", "cai@agencia.test")].startswith("failed"))
        self.assertEqual(outcomes[("delivery", "dono@agencia.test")], "aviso de falha enviado")
        self.assertTrue(any(e["action"] == "schedule" and e["outcome"] == "criado" for e in audit))

        # "Reenviar" to a good address succeeds; the same run, the same documents.
        status, answer = self.second.json("POST", "/api/runs/%s/deliver" % last_run,
                                          {"recipients": ["outro@agencia.test"]}, headers=dono)
        self.assertEqual(status, 202, answer)
        again = self.smtp.wait_for("outro@agencia.test")[0]
        self.assertEqual(list(attachments(again).values()), [csv])
        self.assertEqual(self.wait_deliveries(schedule["id"], last_run, 5, dono)["outro@agencia.test"]["state"],
                         "link")

    def test_enviar_agora_resolves_relative_dates_and_says_when_nothing_printed(self):
        dono = self.headers()
        cases = [(False, "vazio@agencia.test", "sent"), (True, "pulado@agencia.test", "skipped")]
        for skip_empty, recipient, state in cases:
            status, schedule = self.first.json("POST", "/api/schedules", {
                "report": "SignMovementReport",
                "params": [["pDataInicial", "@inicio_ano"], ["pDataFinal", "@hoje"], ["pCodigoPlaca", "99999"]],
                "formats": ["txt"], "recipients": [recipient], "every": "month", "day": "last",
                "at": "23:59", "skip_empty": skip_empty}, headers=dono)
            self.assertEqual(status, 201, schedule)
            self.assertEqual(schedule["day"], "last")
            status, answer = self.second.json("POST", "/api/schedules/%s/run" % schedule["id"], {}, headers=dono)
            self.assertEqual(status, 202, answer)
            run = self.first.wait(answer["run"], headers=dono)
            today = datetime.datetime.now(ZONE)
            self.assertEqual(run["params"][:2], [["pDataInicial", "01/01/%d" % today.year],
                                                 ["pDataFinal", today.strftime("%d/%m/%Y")]])
            deliveries = self.wait_deliveries(schedule["id"], answer["run"], 1, dono)
            self.assertEqual(deliveries[recipient]["state"], state, deliveries)
        mail = self.smtp.wait_for("vazio@agencia.test")[0]
        self.assertEqual(attachments(mail), {})
        self.assertEqual(self.smtp.messages("pulado@agencia.test"), [])

    def test_the_mail_names_the_office_and_counts_the_printed_lines(self):
        dono = self.headers()
        _, offices = self.first.json("GET", "/api/lookups/escritorios?q=", headers=dono)
        office = next(o["text"] for o in offices if o["value"] == "2")
        status, schedule = self.first.json("POST", "/api/schedules", {
            "report": "SignStockReport", "params": [["pCodigoEscrit", "2"], ["pDataBase", "@hoje"]],
            "formats": ["csv"], "recipients": ["saldo@agencia.test"], "every": "day", "at": "23:59"},
            headers=dono)
        self.assertEqual(status, 201, schedule)
        status, answer = self.first.json("POST", "/api/schedules/%s/run" % schedule["id"], {}, headers=dono)
        self.assertEqual(status, 202, answer)
        mail = self.smtp.wait_for("saldo@agencia.test")[0]
        self.assertIn(" — %s — " % office, mail["subject"])
        body = mail.get_body(preferencelist=("plain",)).get_content()
        self.assertIn("Escritório: %s" % office, body.splitlines())
        # One line of the mail's count per sign the document lists.
        csv = attachments(mail)["Saldo-de-Placas-%s.csv" % datetime.datetime.now(ZONE).strftime("%d-%m-%Y")]
        signs = [line for line in csv.decode("utf-8-sig").splitlines() if re.match(r"\d+;", line)]
        self.assertTrue(signs)
        self.assertIn("Linhas: %d" % len(signs), body.splitlines())

    def test_who_may_schedule_and_what_a_schedule_takes(self):
        dono, ana = self.headers(), self.headers("ana")
        good = {"report": "CountryListReport", "params": [], "formats": ["pdf"],
                "recipients": ["chefe@agencia.test"], "every": "week", "weekdays": [1, 5], "at": "08:00"}
        self.assertEqual(self.first.json("POST", "/api/schedules", good, headers=ana)[0], 403)
        refused = [
            ({"every": "year"}, 400), ({"at": "25:00"}, 400), ({"weekdays": [8]}, 400),
            ({"formats": ["doc"]}, 400), ({"formats": []}, 400), ({"recipients": ["não é endereço"]}, 400),
            ({"recipients": []}, 400), ({"params": [["pNada", "1"]]}, 400),
            ({"params": [["pOrdenar", "@amanha"]]}, 400), ({"cor": "azul"}, 400), ({"paused": True}, 400),
            ({"report": "NadaReport"}, 404),
        ]
        for change, status in refused:
            answer = self.first.json("POST", "/api/schedules", dict(good, **change), headers=dono)
            self.assertEqual(answer[0], status, (change, answer))
            self.assertIn("error", answer[1])

        status, schedule = self.first.json("POST", "/api/schedules", good, headers=dono)
        self.assertEqual((status, schedule["weekdays"], schedule["day"]), (201, [1, 5], None))
        path = "/api/schedules/" + schedule["id"]
        self.assertEqual(self.first.json("GET", path, headers=ana)[0], 404)
        self.assertNotIn(schedule["id"], [s["id"] for s in self.first.json("GET", "/api/schedules", headers=ana)[1]])
        self.assertIn(schedule["id"], [s["id"] for s in self.second.json("GET", "/api/schedules", headers=dono)[1]])

        status, paused = self.first.json("PATCH", path, {"paused": True, "at": "09:30"}, headers=dono)
        self.assertEqual((status, paused["paused"], paused["at"]), (200, True, "09:30"))
        self.assertIn("T09:30:00", paused["next"])
        self.assertEqual(self.first.json("PATCH", path, {"every": "never"}, headers=dono)[0], 400)
        self.assertEqual(self.first.json("GET", path, headers=dono)[1]["at"], "09:30")  # unchanged
        # Anyone may send a run they see again, to addresses that are addresses.
        ana_run = self.first.run_to_end("CountryListReport", [], headers=ana)
        self.assertEqual(self.first.json("POST", "/api/runs/%s/deliver" % ana_run["id"],
                                         {"recipients": ["errado"]}, headers=ana)[0], 400)
        self.assertEqual(self.first.json("POST", "/api/runs/ffff/deliver",
                                         {"recipients": ["x@agencia.test"]}, headers=ana)[0], 404)

        self.assertEqual(self.first.json("DELETE", path, headers=dono)[0], 200)
        self.assertEqual(self.second.json("GET", path, headers=dono)[0], 404)
        self.assertEqual(self.second.request("GET", "/schedules", headers=dono)[0], 200)

    def test_firings_missed_while_every_portal_was_down_run_once_within_the_window(self):
        dono = self.headers()
        now = datetime.datetime.now(ZONE).replace(second=0, microsecond=0)
        cases = [  # hours since the latest due time, days it waited, runs, missed
            (1, 3, True, 3),
            (7, 1, False, 2),
        ]
        for hours, days, runs, missed in cases:
            slot = now - datetime.timedelta(hours=hours)
            recipient = "atraso%d@agencia.test" % hours
            status, schedule = self.first.json("POST", "/api/schedules", {
                "report": "CountryListReport", "params": [], "formats": ["csv"], "recipients": [recipient],
                "every": "day", "at": slot.strftime("%H:%M")}, headers=dono)
            self.assertEqual(status, 201)
            # As if every portal had been down since it came due `days` ago.
            waited = int((slot - datetime.timedelta(days=days)).timestamp() * 1000)
            execute_sql(self.store, "UPDATE SCHEDULES SET NEXT_MS = %d WHERE ID = '%s'" % (waited, schedule["id"]))
            path = "/api/schedules/" + schedule["id"]
            tomorrow = (slot + datetime.timedelta(days=1)).isoformat()
            end = time.time() + 30
            while time.time() < end and self.first.json("GET", path, headers=dono)[1]["next"] != tomorrow:
                time.sleep(0.2)
            schedule = self.first.json("GET", path, headers=dono)[1]
            self.assertEqual(schedule["next"], tomorrow)
            self.assertEqual(bool(schedule["last_run"]), runs)
            status, audit = self.first.json("GET", "/api/audit?since=2000-01-01", headers=self.headers("root"))
            self.assertIn("perdido: %d " % missed,
                          " ".join(e["outcome"] for e in audit if e["target"].startswith(schedule["id"])))
            if runs:
                self.wait_deliveries(schedule["id"], schedule["last_run"], 1, dono)
                time.sleep(1)
                self.assertEqual(len(self.smtp.messages(recipient)), 1)

    def test_a_delivery_left_retrying_by_a_stopped_portal_is_finished_by_the_next(self):
        dono = self.headers()
        slow = self.start_portal(delays="30")
        try:
            status, schedule = self.first.json("POST", "/api/schedules", {
                "report": "CountryListReport", "params": [], "formats": ["csv"],
                "recipients": ["ocupado@agencia.test"], "every": "day", "at": "03:00"}, headers=dono)
            self.assertEqual(status, 201)
            status, answer = slow.json("POST", "/api/schedules/%s/run" % schedule["id"], {},
                                       headers=self.headers(portal=slow))
            self.assertEqual(status, 202)
            end = time.time() + 60
            while time.time() < end:
                deliveries = self.first.json("GET", "/api/schedules/" + schedule["id"], headers=dono)[1]["deliveries"]
                if deliveries and "451" in deliveries[0]["detail"]:
                    break
                time.sleep(0.2)
            self.assertEqual(deliveries[0]["state"], "retrying", deliveries)
        finally:
            slow.stop()
        self.assertEqual(self.first.json("GET", "/api/schedules/" + schedule["id"], headers=dono)[1]
                         ["deliveries"][0]["state"], "retrying")
        following = self.start_portal()
        self.portals.append(following)
        deliveries = self.wait_deliveries(schedule["id"], answer["run"], 1, dono, seconds=30)
        self.assertEqual(deliveries["ocupado@agencia.test"]["state"], "failed")


if __name__ == "__main__":
    unittest.main()
