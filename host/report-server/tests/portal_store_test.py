"""The store beside a busy server: commands and the engine's lock folder.
A server signing people in, making keys and running reports for a while;
`users list` beside it answers; a process that holds the store's locks and
no longer answers (stopped, or killed and not yet reaped) makes a command
fail within its bound, naming what it waited for, and SIGTERM ends commands
and the server within seconds. A process that dies holding the store's lock
table stops nobody. Every program takes the engine root's lock folder,
whatever FIREBIRD_LOCK or TMPDIR say.
AGENCY_STORE_SOAK_SECONDS sets how long the server is kept busy (default 60)."""
import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from portal_support import (BIN, ENGINE_ROOT, Portal, TempDir, add_user, engine_lock_folder,
                            seed_database)

PASSWORD = "senha-de-teste-1"
BUSY_SECONDS = float(os.environ.get("AGENCY_STORE_SOAK_SECONDS", "60"))
COMMAND_BOUND = 60  # the longest a users command waits on the store, in seconds

# Attaches to the store and changes a row, then waits: with "commit" its
# engine keeps the pages it changed locked until asked for them (which it
# can no longer do once stopped); without, its transaction keeps the row.
_HOLDER = r"""
import ctypes, sys, time
fb = ctypes.CDLL("libfbclient.so.2")
status = (ctypes.c_ssize_t * 20)()
db, tr = ctypes.c_uint(0), ctypes.c_uint(0)
def check(result):
    if result:
        fb.isc_print_status(status)
        sys.exit(1)
path = sys.argv[1].encode()
dpb = b"\x01\x1c\x06SYSDBA"
check(fb.isc_attach_database(status, len(path), path, ctypes.byref(db), len(dpb), dpb))
check(fb.isc_start_transaction(status, ctypes.byref(tr), 1, ctypes.byref(db), 0, None))
check(fb.isc_dsql_execute_immediate(status, ctypes.byref(db), ctypes.byref(tr), 0,
                                    b"update ACCOUNTS set ACTIVE = ACTIVE", 3, None))
if sys.argv[2:] == ["commit"]:
    check(fb.isc_commit_transaction(status, ctypes.byref(tr)))
print("holding", flush=True)
time.sleep(3600)
"""

# Takes the mutex of a shared file of the engine (as a process inside the
# engine does) and dies holding it, as a process killed there would.
_DIES_HOLDING = r"""
import ctypes, mmap, os, sys
with open(sys.argv[1], "r+b") as f:
    shared = mmap.mmap(f.fileno(), 4096)
mutex = ctypes.addressof(ctypes.c_char.from_buffer(shared, 16))
ctypes.CDLL(None).pthread_mutex_lock(ctypes.c_void_p(mutex))
os._exit(0)
"""


def lock_table_of(database, folder):
    """The engine's lock table of a database in the lock folder `folder`:
    named by the database file's device and inode."""
    st = os.stat(database)
    name = "fb_lock_" + st.st_dev.to_bytes(8, "little").hex() + st.st_ino.to_bytes(8, "little").hex()
    return os.path.join(folder, name)


def users_list(store, env=None, timeout=None):
    return subprocess.run([os.path.join(BIN, "report-server"), "users", "list", "--store", store],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                          timeout=timeout)


def lock_files(pid):
    """The engine lock files a process has open."""
    found = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if os.path.basename(target).startswith("fb_lock_"):
            found.append(target)
    return found


class StoreBesideAServerTest(unittest.TestCase):
    def setUp(self):
        self.temp = TempDir()
        self.dir = self.temp.__enter__()
        self.database = seed_database(self.dir)
        self.store = os.path.join(self.dir, "portal.fdb")
        self.assertEqual(add_user(self.store, "admin", PASSWORD).returncode, 0)
        # Lock folders and temporary directories of the moment, as another
        # account or a private /tmp would have them.
        self.elsewhere = tempfile.mkdtemp(prefix="portal-other-lock-")
        self.env = dict(os.environ, FIREBIRD_LOCK=self.elsewhere, TMPDIR=self.elsewhere)
        self.portal = Portal(self.database, store=self.store, env=self.env)
        self.holder = None

    def tearDown(self):
        if self.holder:
            self.holder.kill()
            os.kill(self.holder.pid, signal.SIGCONT)
            self.holder.wait()
        self.portal.stop()
        self.temp.__exit__(None, None, None)
        subprocess.run(["rm", "-rf", self.elsewhere])

    def keep_busy(self, seconds):
        """People signing in, making keys and running reports for `seconds`;
        a `users list` beside them every few seconds, each within 10 s."""
        end = time.time() + seconds
        failures = []

        def person():
            while time.time() < end:
                try:
                    status, cookie = self.portal.sign_in("admin", PASSWORD)
                    status, key = self.portal.json("POST", "/api/keys", {}, headers={"Cookie": cookie})
                    bearer = {"Authorization": "Bearer " + key["key"]}
                    state = self.portal.run_to_end("CountryListReport", [], headers=bearer)
                    if state["state"] != "done":
                        failures.append(state)
                    self.portal.request("DELETE", "/api/keys/" + key["id"], headers=bearer)
                except Exception as e:  # noqa: BLE001 - every failure is reported below
                    failures.append(repr(e))

        people = [threading.Thread(target=person) for _ in range(2)]
        for p in people:
            p.start()
        while time.time() < end:
            time.sleep(min(8, max(0, end - time.time())))
            listed = users_list(self.store, self.env, timeout=10)
            self.assertEqual(listed.returncode, 0, listed.stderr)
        for p in people:
            p.join()
        self.assertEqual(failures, [])

    def test_every_program_uses_the_engine_roots_lock_folder(self):
        folder = os.path.realpath(engine_lock_folder())
        held = lock_files(self.portal.process.pid)
        self.assertTrue(held)
        for path in held:
            self.assertEqual(os.path.dirname(os.path.realpath(path)), folder)
        self.assertEqual(os.listdir(self.elsewhere), [])
        listed = users_list(self.store, self.env, timeout=20)
        self.assertEqual(listed.stdout, "admin\tadministrador\t*\tativo\n", listed.stderr)

    def hold(self, *how):
        environment = dict(self.env, FIREBIRD=ENGINE_ROOT, FIREBIRD_LOCK=engine_lock_folder())
        self.holder = subprocess.Popen(["python3", "-c", _HOLDER, self.store, *how], env=environment,
                                       stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.holder.stdout.readline().strip(), "holding")

    def test_a_row_held_by_another_ends_a_write_after_the_lock_time_out(self):
        self.hold()
        start = time.time()
        changed = subprocess.run([os.path.join(BIN, "report-server"), "users", "passwd", "admin",
                                  "--store", self.store], input="outra-senha-longa\n",
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 env=self.env, timeout=60)
        self.assertEqual(changed.returncode, 2)
        self.assertIn("o armazenamento do portal não respondeu em 10 s: um registro seguia travado "
                      "por outra transação", changed.stderr)
        self.assertLess(time.time() - start, 25)

    def private_engine_root(self):
        """The build's engine root with a lock folder of this test's own, so
        that only the programs started here watch it."""
        root = os.path.join(self.dir, "engine")
        os.mkdir(root)
        for name in os.listdir(ENGINE_ROOT):
            if name not in ("agency-engine.conf", "lock"):
                os.symlink(os.path.join(ENGINE_ROOT, name), os.path.join(root, name))
        with open(os.path.join(root, "agency-engine.conf"), "w") as conf:
            conf.write("LockFolder = lock\n")
        return root

    def test_a_process_dying_in_the_stores_lock_table_stops_nobody(self):
        root = self.private_engine_root()
        self.portal.stop()
        self.env = dict(self.env, FIREBIRD=root)
        self.portal = Portal(self.database, store=self.store, env=self.env)
        status, cookie = self.portal.sign_in("admin", PASSWORD)
        self.assertEqual(status, 200)
        table = os.path.realpath(lock_table_of(self.store, engine_lock_folder(root)))
        self.assertIn(table, [os.path.realpath(p) for p in lock_files(self.portal.process.pid)])
        subprocess.run(["python3", "-c", _DIES_HOLDING, table], check=True, timeout=10)

        start = time.time()
        self.assertEqual(self.portal.sign_in("admin", PASSWORD)[0], 200)
        listed = users_list(self.store, self.env, timeout=20)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertLess(time.time() - start, 10)
        self.assertRegex(self.portal.log_text(),
                         r"event=engine-lock-released file=%s mutexes=1 dead_holder=\d+" %
                         os.path.basename(table))
        metrics = self.portal.request("GET", "/metrics", headers={"Cookie": cookie})[2].decode()
        self.assertIn('agency_reports_engine_locks_released_total{file="fb_lock"} 1', metrics)

    def test_a_command_beside_a_busy_server_ends_within_bounds(self):
        self.keep_busy(BUSY_SECONDS)
        self.hold("commit")
        os.kill(self.holder.pid, signal.SIGSTOP)

        # Stuck attaching (30 s) or reading a page the holder keeps (the
        # command's whole bound, 60 s): either way it ends, saying why.
        start = time.time()
        listed = users_list(self.store, self.env, timeout=COMMAND_BOUND + 30)
        self.assertEqual(listed.returncode, 2)
        self.assertRegex(listed.stderr, r"o armazenamento do portal não respondeu em (30|60) s")
        self.assertLess(time.time() - start, COMMAND_BOUND + 15)

        waiting = subprocess.Popen([os.path.join(BIN, "report-server"), "users", "list", "--store",
                                    self.store], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, env=self.env)
        time.sleep(2)
        waiting.send_signal(signal.SIGTERM)
        _, err = waiting.communicate(timeout=5)
        self.assertNotEqual(waiting.returncode, 0)
        self.assertIn("interrompido", err)

        self.assertEqual(self.portal.request("GET", "/static/portal.css", timeout=10)[0], 200)
        self.portal.process.send_signal(signal.SIGTERM)
        self.portal.process.wait(timeout=15)

        # Once the holder is gone (and reaped), the store answers again.
        self.holder.kill()
        os.kill(self.holder.pid, signal.SIGCONT)
        self.holder.wait()
        self.holder = None
        listed = users_list(self.store, self.env, timeout=30)
        self.assertEqual(listed.returncode, 0, listed.stderr)


if __name__ == "__main__":
    unittest.main()
