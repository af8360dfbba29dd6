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
  mudo@...         no answer to the message's data for a minute
  anything else    accepted

With --user and --password the server asks for a login (PLAIN or LOGIN).
With --tls starttls it offers STARTTLS and refuses mail without it; with
--tls implicit it speaks TLS from the start (smtps); both with --cert and
--key (PEM).

Usage: smtp_server.py DIR [--user U --password P] [--tls MODE --cert C --key K]
"""

import argparse
import asyncio
import logging
import os
import ssl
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
        if any(r.split("@")[0] == "mudo" for r in envelope.rcpt_tos):
            await asyncio.sleep(60)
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
    parser.add_argument("--tls", choices=["starttls", "implicit"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    # The tests make the faults on purpose (logins without TLS, refused
    # certificates, dropped connections): none of that is worth a word.
    warnings.simplefilter("ignore")
    for name in ("mail.log", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    handler = Handler(args.directory)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        options = {"hostname": "localhost", "timeout": 10}
        if args.user:
            options.update(auth_required=True, auth_require_tls=False,
                           authenticator=authenticator)
        if args.tls == "starttls":
            options.update(tls_context=context, require_starttls=True)
        return SMTP(handler, **options)

    loop = asyncio.new_event_loop()
    loop.set_exception_handler(lambda loop, context: None)
    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if args.tls == "implicit" else None))
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    # Ends when the test closes our stdin, or kills us.
    loop.add_reader(sys.stdin.fileno(), loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
