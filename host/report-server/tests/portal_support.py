"""Starting a report-server for the tests: a scale-1 agency database made
once per test module, a store of its own beside it, a server on a free
loopback port, plain HTTP calls, accounts made as an administrator would."""
import http.client
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

BUILD = os.environ.get("AGENCY_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../../build"))
BIN = os.path.join(BUILD, "bin")

ENGINE_ROOT = os.path.join(BUILD, "firebird")


def engine_lock_folder(root=ENGINE_ROOT):
    """The lock folder every program of the build uses: agency-engine.conf's
    LockFolder in the engine root, else <root>/lock."""
    folder = "lock"
    try:
        with open(os.path.join(root, "agency-engine.conf")) as f:
            for line in f:
                key, _, value = line.split("#")[0].partition("=")
                if key.strip() == "LockFolder" and value.strip():
                    folder = value.strip()
    except OSError:
        pass
    return os.path.normpath(os.path.join(root, folder))


def seed_database(directory, scale="1"):
    path = os.path.join(directory, "agency.fdb")
    subprocess.run([os.path.join(BIN, "agency-seed"), "--database", path, "--scale", scale],
                   check=True, stdout=subprocess.DEVNULL)
    return path


# Runs one SQL statement on a database file through the Firebird client
# library, in a process of its own so that the engine's configuration (the
# build's, with its shared lock table) comes from its environment.
_SQL_CHILD = r"""
import ctypes, sys
fb = ctypes.CDLL("libfbclient.so.2")
status = (ctypes.c_ssize_t * 20)()
db, tr = ctypes.c_uint(0), ctypes.c_uint(0)
def check(result):
    if result:
        fb.isc_print_status(status)
        sys.exit(1)
path, statement = sys.argv[1].encode(), sys.argv[2].encode()
dpb = b"\x01"
check(fb.isc_attach_database(status, len(path), path, ctypes.byref(db), len(dpb), dpb))
check(fb.isc_start_transaction(status, ctypes.byref(tr), 1, ctypes.byref(db), 0, None))
check(fb.isc_dsql_execute_immediate(status, ctypes.byref(db), ctypes.byref(tr), 0, statement, 3, None))
check(fb.isc_commit_transaction(status, ctypes.byref(tr)))
check(fb.isc_detach_database(status, ctypes.byref(db)))
"""


def execute_sql(database, statement):
    environment = dict(os.environ, FIREBIRD=ENGINE_ROOT, FIREBIRD_LOCK=engine_lock_folder())
    subprocess.run(["python3", "-c", _SQL_CHILD, database, statement], env=environment, check=True)


def children(pid):
    """Every process under `pid`, however deep."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for task in os.listdir("/proc/%d/task" % parent) if os.path.exists("/proc/%d" % parent) else []:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    kids = [int(k) for k in f.read().split()]
            except OSError:
                kids = []
            found += kids
            todo += kids
    return found


def default_store(database):
    return os.path.join(os.path.dirname(database), "portal.fdb")


def add_user(store, name, password, role="administrador", offices=None):
    """`report-server users add`, the password on standard input."""
    arguments = [os.path.join(BIN, "report-server"), "users", "add", name, "--role", role,
                 "--store", store]
    if offices:
        arguments += ["--offices", offices]
    return subprocess.run(arguments, input=password + "\n", stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60)


def seed_with_accounts(cls, password, accounts, scale="1"):
    """Gives a test class `cls` a temporary folder (cls.temp, cls.dir), a
    seeded database (cls.database) and its default store (cls.store) holding
    `accounts`, each (name, role, offices) with `password`."""
    cls.temp = TempDir()
    cls.dir = cls.temp.__enter__()
    cls.database = seed_database(cls.dir, scale)
    cls.store = default_store(cls.database)
    for name, role, offices in accounts:
        result = add_user(cls.store, name, password, role, offices)
        assert result.returncode == 0, result.stderr


class Portal:
    """A report-server on a free loopback port. `env` replaces its environment;
    `file_size_limit` (bytes) is a file-size limit (soft; no hard one) for
    it and its children: a full disk for the documents. `umask` is the one
    it starts with."""

    def __init__(self, database, *options, store=None, env=None, file_size_limit=None, umask=None):
        def limit():
            if umask is not None:
                os.umask(umask)
            if file_size_limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, resource.RLIM_INFINITY))
        self.store = store or default_store(database)
        # The documents beside the store: each test's own, not the checkout's demo folder.
        if "--data-dir" not in options:
            options = ("--data-dir", os.path.dirname(self.store)) + options
        # Its log (a line per request) goes to a file: a pipe nobody reads
        # would fill and stop the server.
        self.log = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen(
            [os.path.join(BIN, "report-server"), "--database", database, "--store", self.store,
             "--listen", "127.0.0.1:0", *options], stdout=subprocess.PIPE, stderr=self.log,
            text=True, env=env, preexec_fn=limit)
        line = self.process.stdout.readline()
        match = re.match(r"listening on http://127\.0\.0\.1:(\d+)/$", line.strip())
        if not match:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("report-server did not start: %r %s" % (line, self.log_text()))
        self.port = int(match.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def request(self, method, path, body=None, headers=None, raw=None, timeout=60):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        headers = dict(headers or {})
        data = raw
        if body is not None:
            data = json.dumps(body).encode()
            headers.setdefault("Content-Type", "application/json")
        connection.request(method, path, body=data, headers=headers)
        response = connection.getresponse()
        payload = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), payload

    def json(self, method, path, body=None, **kw):
        status, headers, payload = self.request(method, path, body, **kw)
        try:
            return status, json.loads(payload)
        except ValueError:
            return status, payload

    def sign_in(self, user, password):
        """The session cookie ("portal_session=...") of a sign-in, or the failed status."""
        status, headers, payload = self.request("POST", "/api/session",
                                                {"user": user, "password": password})
        if status != 200:
            return status, None
        cookie = headers["Set-Cookie"].split(";")[0]
        return status, cookie

    def run_to_end(self, report, params, headers=None):
        status, answer = self.json("POST", "/api/reports/%s/runs" % report, {"params": params},
                                   headers=headers)
        if status != 202:
            raise AssertionError("run not accepted: %s %s" % (status, answer))
        return self.wait(answer["id"], headers=headers)

    def work_folder(self):
        """The folder the server keeps its documents in: the one whose lock it holds."""
        fds = "/proc/%d/fd" % self.process.pid
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if target.endswith("/lock") and "/documents/" in target:
                return os.path.dirname(target)
        raise AssertionError("the server holds no work folder")

    def run_folder(self, run_id):
        """Where a run's documents are kept: beside the servers' work folders."""
        return os.path.join(os.path.dirname(self.work_folder()), "runs", run_id)

    def wait(self, run_id, seconds=120, headers=None):
        end = time.time() + seconds
        while time.time() < end:
            status, state = self.json("GET", "/api/runs/" + run_id, headers=headers)
            if state["state"] in ("done", "failed", "cancelled"):
                return state
            time.sleep(0.1)
        raise AssertionError("run %s did not end" % run_id)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()

    def log_text(self):
        """What the server has written on standard error so far."""
        self.log.seek(0)
        return self.log.read()


def report_host(database, report, *params, format="jsonl", env=None):
    result = subprocess.run([os.path.join(BIN, "report-host"), "--database", database, "--format",
                             format, report, "--", *params], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    return result.returncode, result.stdout


class TempDir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="portal-test-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
