"""report-server as a service an agency's IT runs: options from a
configuration file, the data folder, the version, and a backup taken while a
server works restored into another folder, where a second server has the
same accounts, history and documents."""
import os
import re
import socket
import stat
import subprocess
import tempfile
import threading
import unittest

from portal_support import BIN, ENGINE_ROOT, Portal, TempDir, add_user, seed_database

SERVER = os.path.join(BIN, "report-server")
PASSWORD = "senha-da-copia-1"


def server(*arguments, input=None, timeout=120):
    return subprocess.run([SERVER, *arguments], input=input, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=timeout)


def write_config(directory, text):
    path = os.path.join(directory, "report-server-%d.conf" % len(os.listdir(directory)))
    with open(path, "w") as f:
        f.write(text)
    return path


class ConfigFileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = TempDir()
        cls.dir = cls.temp.__enter__()
        cls.database = seed_database(cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.temp.__exit__(None, None, None)

    def test_every_option_is_a_key_checked_as_its_flag(self):
        # A wrong value refused on the command line is refused alike from
        # the file: the same exit and the same message.
        cases = [("listen", '"nowhere"', "nowhere"), ("jobs", "0", "0"), ("time-limit", "0", "0"),
                 ("keep-days", "0", "0"), ("keep-size", '"muito"', "muito"),
                 ("time-zone", '"Marte/Olimpo"', "Marte/Olimpo"),
                 ("public-url", '"ftp://x"', "ftp://x"), ("attach-limit", "0", "0"),
                 ("retry-delays", '"depois"', "depois"), ("catch-up-hours", "-1", "-1"),
                 ("smtp", '"smtp://127.0.0.1:1"', "smtp://127.0.0.1:1"),
                 ("database", '"/nao/existe.fdb"', "/nao/existe.fdb"),
                 ("plugin-dir", '"/nao/existe"', "/nao/existe"),
                 ("credentials", '"/nao/existe"', "/nao/existe"),
                 ("store", '"/nao/existe/portal.fdb"', "/nao/existe/portal.fdb")]
        for key, in_file, on_line in cases:
            with self.subTest(key=key):
                given = {"database": self.database, "data-dir": self.dir, "listen": "127.0.0.1:0"}
                given.pop(key, None)
                base = [a for option, value in given.items() for a in ("--" + option, value)]
                by_flag = server(*base, "--" + key, on_line)
                by_file = server(*base, "--config", write_config(self.dir, "%s = %s\n" % (key, in_file)))
                self.assertEqual(by_flag.returncode, 2, by_flag.stderr)
                self.assertEqual((by_file.returncode, by_file.stderr), (2, by_flag.stderr))

    def test_a_file_with_every_option_serves_as_the_flags_do(self):
        data = tempfile.mkdtemp(dir=self.dir)
        config = write_config(self.dir, "\n".join([
            'database = "%s"' % self.database, 'data-dir = "%s"' % data,
            'store = "%s"' % os.path.join(data, "outro.fdb"), 'listen = "127.0.0.1:0"',
            'public-name = ["relatorios.exemplo", "portal.exemplo:8443"]',
            'plugin-dir = "%s"' % os.path.join(BIN, "..", "plugins"), "jobs = 3", "time-limit = 60",
            "keep-days = 7", 'keep-size = "100M"', "secure-cookie = true", "allow-free-sql = true",
            'time-zone = "America/Manaus"', 'smtp = "smtp://127.0.0.1:2525"',
            'mail-from = "relatorios@exemplo"', 'public-url = "https://relatorios.exemplo"',
            "attach-limit = 5", 'retry-delays = "30"', "catch-up-hours = 2", ""]))
        portal = Portal(self.database, "--config", config, store=os.path.join(data, "ignored.fdb"))
        try:
            # The file's store was overridden by Portal's flag: the flag wins.
            self.assertTrue(os.path.exists(os.path.join(data, "ignored.fdb")))
            self.assertFalse(os.path.exists(os.path.join(data, "outro.fdb")))
            status, _, _ = portal.request("GET", "/login", headers={"Host": "relatorios.exemplo"})
            self.assertEqual(status, 200)
            status, _, _ = portal.request("GET", "/login", headers={"Host": "outro.exemplo"})
            self.assertEqual(status, 421)
            status, form = portal.json("GET", "/api/reports/KeyReceiptReport/form")
            self.assertIn("pFiltro", [c["name"] for c in form["controls"]])  # allow-free-sql
        finally:
            portal.stop()

    def test_a_flag_wins_over_the_file_and_an_unknown_key_is_named(self):
        config = write_config(self.dir, 'listen = "nowhere"\n')
        data = tempfile.mkdtemp(dir=self.dir)
        portal = Portal(self.database, "--config", config, store=os.path.join(data, "portal.fdb"))
        portal.stop()
        for text, key in [('listen = "127.0.0.1:0"\nlisen = "x"\n', "lisen"),
                          ("[users]\nstore = \"x\"\n", "users.store")]:
            result = server("--config", write_config(self.dir, text), "users", "list",
                            "--data-dir", data)
            self.assertEqual(result.returncode, 2)
            self.assertRegex(result.stderr, r"^report-server: chave desconhecida .*: %s\n$" % re.escape(key))


class DataFolderTest(unittest.TestCase):
    def test_version_and_what_the_folder_holds(self):
        for program in ("report-server", "report-host", "agency-seed"):
            result = subprocess.run([os.path.join(BIN, program), "--version"], stdout=subprocess.PIPE,
                                    text=True, timeout=30)
            self.assertEqual(result.returncode, 0)
            self.assertRegex(result.stdout, r"^%s \d+\.\d+\.\d+ \(commit ([0-9a-f]{7,40}|desconhecido)\)\n$"
                             % program)
        with TempDir() as folder:
            data = os.path.join(folder, "novo", "dados")
            result = server("users", "add", "ana", "--role", "administrador", "--data-dir", data,
                            input=PASSWORD + "\n")
            self.assertEqual(result.returncode, 0, result.stderr)
            store = os.path.join(data, "portal.fdb")
            self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o750)
            self.assertEqual(stat.S_IMODE(os.stat(store).st_mode) & 0o037, 0)


    @unittest.skipUnless(os.geteuid() == 0, "needs root")
    def test_root_acts_as_the_owner_of_the_data_folder(self):
        # What root would make there (the store, the engine's lock table)
        # would lock the folder's owner, the service, out.
        nobody = 65534
        with TempDir() as folder:
            os.chmod(folder, 0o755)
            data, lock = os.path.join(folder, "dados"), os.path.join(folder, "lock")
            for made in (data, lock):
                os.mkdir(made, 0o750)
                os.chown(made, nobody, nobody)
            # The engine root names the lock folder, as the installed one does.
            root = os.path.join(folder, "firebird")
            os.mkdir(root, 0o755)
            for entry in os.listdir(ENGINE_ROOT):
                if entry not in ("agency-engine.conf", "lock"):
                    os.symlink(os.path.join(ENGINE_ROOT, entry), os.path.join(root, entry))
            with open(os.path.join(root, "agency-engine.conf"), "w") as f:
                f.write("LockFolder = %s\n" % lock)
            result = subprocess.run([SERVER, "users", "add", "ana", "--role", "administrador",
                                     "--data-dir", os.path.join(data, "novo")],
                                    input=PASSWORD + "\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True, timeout=120, env=dict(os.environ, FIREBIRD=root))
            self.assertEqual(result.returncode, 0, result.stderr)
            for made in ("novo", "novo/portal.fdb"):
                self.assertEqual(os.stat(os.path.join(data, made)).st_uid, nobody, made)


class ServiceManagerTest(unittest.TestCase):
    def test_systemd_hears_ready_once_it_listens_and_stopping_at_the_end(self):
        with TempDir() as folder:
            database = seed_database(folder)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            listener.bind(os.path.join(folder, "notify"))
            listener.settimeout(30)
            portal = Portal(database, env=dict(os.environ, NOTIFY_SOCKET=os.path.join(folder, "notify")))
            try:
                self.assertEqual(listener.recv(256), b"READY=1")
                self.assertEqual(portal.request("GET", "/login")[0], 200)
            finally:
                portal.stop()
            self.assertEqual(listener.recv(256), b"STOPPING=1")
            listener.close()


class BackupRestoreTest(unittest.TestCase):
    def test_a_backup_taken_while_people_work_restores_elsewhere(self):
        with TempDir() as folder:
            database = seed_database(folder)
            first_dir, second_dir = os.path.join(folder, "primeiro"), os.path.join(folder, "segundo")
            os.mkdir(first_dir)
            self.assertEqual(add_user(os.path.join(first_dir, "portal.fdb"), "ana", PASSWORD).returncode, 0)
            first = Portal(database, store=os.path.join(first_dir, "portal.fdb"))
            try:
                _, cookie = first.sign_in("ana", PASSWORD)
                headers = {"Cookie": cookie}
                kept = {}
                for order in ("0", "1"):
                    run = first.run_to_end("CountryListReport", [["pOrdenar", order]], headers=headers)
                    self.assertEqual(run["state"], "done")
                    for ext in ("pdf", "jsonl", "html"):
                        status, _, body = first.request("GET", "/api/runs/%s/output.%s" % (run["id"], ext),
                                                        headers=headers)
                        self.assertEqual(status, 200)
                        kept[(run["id"], ext)] = body
                # Runs go on while the backup is taken.
                busy = []
                worker = threading.Thread(target=lambda: busy.extend(
                    first.run_to_end("SignStockReport", [], headers=headers) for _ in range(3)))
                worker.start()
                archive = os.path.join(folder, "copia.tar.gz")
                result = server("backup", "--to", archive, "--data-dir", first_dir)
                worker.join()
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(archive).st_mode) & 0o037, 0)
                self.assertTrue(all(run["state"] == "done" for run in busy), busy)
            finally:
                first.stop()

            result = server("restore", "--from", archive, "--data-dir", second_dir)
            self.assertEqual(result.returncode, 0, result.stderr)
            again = server("restore", "--from", archive, "--data-dir", second_dir)
            self.assertEqual(again.returncode, 2)
            self.assertIn("já há um portal", again.stderr)
            not_ours = server("restore", "--from", database, "--data-dir", os.path.join(folder, "x"))
            self.assertEqual(not_ours.returncode, 2)
            self.assertIn("não é uma cópia do portal", not_ours.stderr)

            second = Portal(database, store=os.path.join(second_dir, "portal.fdb"))
            try:
                status, cookie = second.sign_in("ana", PASSWORD)
                self.assertEqual(status, 200)
                headers = {"Cookie": cookie}
                _, history = second.json("GET", "/api/runs", headers=headers)
                ids = {run["id"] for run in history if run["state"] == "done"}
                self.assertTrue({run_id for run_id, _ in kept} <= ids, history)
                for (run_id, ext), body in kept.items():
                    status, _, again = second.request("GET", "/api/runs/%s/output.%s" % (run_id, ext),
                                                      headers=headers)
                    self.assertEqual((status, again == body), (200, True), (run_id, ext))
            finally:
                second.stop()


if __name__ == "__main__":
    unittest.main()
