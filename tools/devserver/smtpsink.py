#!/usr/bin/python3
"""A mail relay on 127.0.0.1 that keeps nothing: it prints what it was given, for the invitation
tests and the demo.

Prints "listening PORT" once ready, then for each connection "helo ARG", and for each accepted
message one line "message " + JSON {"helo", "from", "to", "data"}.
  --refuse STEP  answer STEP (mail, rcpt or data) with 550
  --stall STEP   never answer STEP
  --drop STEP    close the connection at STEP
  --starttls CERT KEY  offer STARTTLS with this certificate and require it before MAIL
  --tls CERT KEY       speak TLS from the first byte
  --auth USER:PASS     require a login with these
"""
import argparse
import asyncio
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Handler:
    def __init__(self, args):
        self.args = args

    async def misbehave(self, server, step):
        if self.args.refuse == step:
            return "550 refused"
        if self.args.stall == step:
            await asyncio.sleep(3600)
        if self.args.drop == step:
            server.transport.close()
            return "421 closing"
        return None

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        print("helo " + hostname, flush=True)
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        print("helo " + hostname, flush=True)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    async def handle_MAIL(self, server, session, envelope, address, options):
        answer = await self.misbehave(server, "mail")
        if answer:
            return answer
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        answer = await self.misbehave(server, "rcpt")
        if answer:
            return answer
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        answer = await self.misbehave(server, "data")
        if answer:
            return answer
        record = {
            "helo": session.host_name,
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": envelope.original_content.decode("ascii", "replace"),
        }
        print("message " + json.dumps(record), flush=True)
        return "250 Message accepted"


def tls_context(pair):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(pair[0], pair[1])
    return context


def authenticator(expected):
    user, _, password = expected.partition(":")

    def check(server, session, envelope, mechanism, auth_data):
        good = (auth_data.login.decode() == user and auth_data.password.decode() == password)
        print("auth %s %s" % (mechanism, "ok" if good else "refused"), flush=True)
        # handled=False: aiosmtpd answers a refusal with 535 itself.
        return AuthResult(success=good, handled=False, auth_data=auth_data if good else None)

    return check


async def serve(args):
    loop = asyncio.get_running_loop()
    handler = Handler(args)
    options = dict(hostname="sink.localhost", decode_data=False, enable_SMTPUTF8=False)
    if args.starttls:
        options.update(tls_context=tls_context(args.starttls), require_starttls=True)
    if args.auth:
        options.update(authenticator=authenticator(args.auth), auth_required=True,
                       auth_require_tls=bool(args.starttls))
    server = await loop.create_server(
        lambda: SMTP(handler, **options),
        "127.0.0.1",
        args.port,
        ssl=tls_context(args.tls) if args.tls else None,
    )
    print("listening %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--refuse", choices=["mail", "rcpt", "data"])
    parser.add_argument("--stall", choices=["mail", "rcpt", "data"])
    parser.add_argument("--drop", choices=["mail", "rcpt", "data"])
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--auth", metavar="USER:PASS")
    try:
        asyncio.run(serve(parser.parse_args()))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
