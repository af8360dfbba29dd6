#!/usr/bin/python3
"""A real SMTP server on loopback for the mailer's tests (Debian's aiosmtpd).

Listens on 127.0.0.1 at a free port and prints "port N" on a line once it
accepts connections. Every message it accepts is written to DIR as
NNN-RECIPIENT.eml (the DATA bytes as received). The recipient's local part
tells the server how to answer:

  recusa@...       550 at RCPT (refused for good)
  ocupado@...      451 at RCPT (try later)
  cai@...          the connection drops after the message's data
  cai-uma-vez@...  the connection drops the first time, then it is accepted
  anything else    accepted

With --user and --password the server asks for a login (PLAIN or LOGIN,
over the plain connection: loopback only).

Usage: smtp_server.py DIR [--user U --password P]
"""

import argparse
import asyncio
import logging
import os
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0
        self.dropped_once = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@")[0]
        if local == "recusa":
            return "550 5.1.1 caixa postal inexistente"
        if local == "ocupado":
            return "451 4.3.0 tente mais tarde"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        drop = [r for r in envelope.rcpt_tos if r.split("@")[0] == "cai"]
        once = [r for r in envelope.rcpt_tos
                if r.split("@")[0] == "cai-uma-vez" and r not in self.dropped_once]
        if drop or once:
            self.dropped_once.update(once)
            server.transport.abort()
            return "421 4.4.2 conexao encerrada"
        for recipient in envelope.rcpt_tos:
            self.count += 1
            name = os.path.join(self.directory, "%03d-%s.eml" % (self.count, recipient))
            with open(name + ".part", "wb") as out:
                out.write(envelope.original_content)
            os.rename(name + ".part", name)
        return "250 2.0.0 guardada"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()
    # Loopback only: no TLS, and none of aiosmtpd's warnings about it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    handler = Handler(args.directory)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    def factory():
        if args.user:
            return SMTP(handler, hostname="localhost", auth_required=True,
                        auth_require_tls=False, authenticator=authenticator, timeout=10)
        return SMTP(handler, hostname="localhost", timeout=10)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    # Ends when the test closes our stdin, or kills us.
    loop.add_reader(sys.stdin.fileno(), loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
