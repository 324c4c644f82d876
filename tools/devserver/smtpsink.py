#!/usr/bin/python3
"""A mail relay on 127.0.0.1 that keeps nothing: it prints what it was given, for the invitation
tests and the demo.

Prints "listening PORT" once ready, then for each connection "helo ARG", and for each accepted
message one line "message " + JSON {"helo", "from", "to", "data"}.
  --refuse STEP  answer STEP (mail, rcpt or data) with 550
  --stall STEP   never answer STEP
  --drop STEP    close the connection at STEP
"""
import argparse
import asyncio
import json
import sys

from aiosmtpd.smtp import SMTP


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


async def serve(args):
    loop = asyncio.get_running_loop()
    handler = Handler(args)
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="sink.localhost", decode_data=False, enable_SMTPUTF8=False),
        "127.0.0.1",
        args.port,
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
    try:
        asyncio.run(serve(parser.parse_args()))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
