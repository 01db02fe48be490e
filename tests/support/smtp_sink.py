"""SMTP sink for tests: accepts mail on 127.0.0.1 and records every message as one JSON line.

Run with Debian's /usr/bin/python3 (it sees python3-aiosmtpd). Started and stopped by SmtpSink
(smtp_sink.cpp); the chosen port is written to --port-file once the socket listens.

Each recorded line: {"mail_from", "rcpt_tos", "data" (the message as received), "auth_user" (login or null),
"auth_mechanism" (the AUTH mechanism that authenticated, or null), "headers" ([name, decoded value] pairs) and "body" (decoded text)}, the last two parsed by Python's email package.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out_path):
        self.out_path = out_path

    async def handle_DATA(self, server, session, envelope):
        login = None
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data": envelope.original_content.decode("utf-8", "replace"),
            "auth_user": login,
            "auth_mechanism": getattr(session, "sorvex_mechanism", None),
        }
        record.update(parse(envelope.original_content))
        # Written and flushed before the 250 reply, so the client's success means the line is there.
        with open(self.out_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(record, ensure_ascii=False) + "\n")
            out.flush()
            os.fsync(out.fileno())
        return "250 OK"


def parse(raw):
    """Headers decoded (RFC 2047 words joined) and the body decoded, by Python's own email package."""
    try:
        message = email.message_from_bytes(raw, policy=email.policy.default)
        headers = [[name, str(value)] for name, value in message.items()]
        body = message.get_content() if not message.is_multipart() else None
        if isinstance(body, bytes):
            body = body.decode("utf-8", "replace")
        return {"headers": headers, "body": body}
    except Exception as error:  # the raw data is still recorded; the test sees the parse failure
        return {"headers": [], "body": None, "parse_error": str(error)}


def make_authenticator(user, password):
    def authenticator(server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword)
                and auth_data.login.decode("utf-8", "replace") == user
                and auth_data.password.decode("utf-8", "replace") == password):
            session.sorvex_mechanism = mechanism
            return AuthResult(success=True, auth_data=auth_data)
        # handled=False makes aiosmtpd answer 535; anything else leaves the client waiting.
        return AuthResult(success=False, handled=False)

    return authenticator


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tls", choices=["none", "implicit", "starttls"], default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    args = parser.parse_args()

    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    handler = Recorder(args.out)
    auth = {}
    if args.user is not None:
        auth = {
            "authenticator": make_authenticator(args.user, args.password),
            "auth_required": True,
            # Plain and implicit-TLS sessions may authenticate too; STARTTLS sessions only after the upgrade.
            "auth_require_tls": args.tls == "starttls",
        }

    def factory():
        return SMTP(handler,
                    hostname="sink.test",
                    tls_context=context if args.tls == "starttls" else None,
                    require_starttls=args.tls == "starttls",
                    **auth)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0, ssl=context if args.tls == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, args.port_file)

    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
