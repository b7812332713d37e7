"""Real mail servers on loopback for the mail tests: an SMTP server (aiosmtpd) and a
POP3 server (dovecot), each on a port of its own, started and stopped by the test.

    with SmtpServer() as smtp: ...      smtp.port, smtp.messages, smtp.rejected, smtp.asked, smtp.connections
    with Dovecot(user, password) as pop: ...   pop.port, pop.log()
"""

import asyncio
import grp
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from aiosmtpd.smtp import SMTP


class Message:
    def __init__(self, mail_from, rcpt_tos, content):
        self.mail_from = mail_from
        self.rcpt_tos = list(rcpt_tos)
        self.content = content  # bytes as received after the data, dot-stuffing undone
        self.time = time.monotonic()  # when its data ended


class _Handler:
    def __init__(self, server):
        self.server = server

    async def handle_HELO(self, smtp, session, envelope, hostname):
        session.host_name = hostname
        if self.server.behaviour == "multiline":
            # One reply in three lines (RFC 5321 4.2.1).
            return "250-%s greets you\r\n250-and says more\r\n250 done" % smtp.hostname
        return "250 %s" % smtp.hostname

    async def handle_RCPT(self, smtp, session, envelope, address, rcpt_options):
        with self.server.lock:
            self.server.asked.append(address)
        if self.server.behaviour == "reject-rcpt" or address in self.server.refused_recipients:
            return "550 5.1.1 no such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, smtp, session, envelope):
        marked = self.server.refused_marker is not None and self.server.refused_marker in envelope.content
        reply = {"reject-data": "550 5.7.1 message refused", "defer-data": "451 4.3.0 try again later"}.get(
            self.server.behaviour, "554 5.7.1 message refused" if marked else None)
        if reply:
            with self.server.lock:
                self.server.rejected.append(Message(envelope.mail_from, envelope.rcpt_tos, envelope.content))
            return reply
        with self.server.lock:
            self.server.messages.append(Message(envelope.mail_from, envelope.rcpt_tos, envelope.content))
        return "250 OK queued"


class SmtpServer:
    """aiosmtpd on 127.0.0.1 and a free port. behaviour: "accept", "reject-data"
    (550 after the data), "defer-data" (451 after the data), "reject-rcpt" (550 to
    RCPT TO) or "multiline" (a three-line reply to HELO). Beside them, the addresses of
    refused_recipients get 550 to RCPT TO, and a mail whose data holds refused_marker
    554 after its data. messages holds the mails taken, rejected those refused after
    their data, asked every address of a RCPT TO."""

    def __init__(self, behaviour="accept", refused_recipients=(), refused_marker=None):
        self.behaviour = behaviour
        self.refused_recipients = set(refused_recipients)
        self.refused_marker = refused_marker
        self.lock = threading.Lock()
        self.messages = []
        self.rejected = []
        self.asked = []
        self.connections = 0
        self.port = 0
        self._loop = asyncio.new_event_loop()
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        asyncio.set_event_loop(self._loop)
        handler = _Handler(self)
        server_self = self

        class CountingSMTP(SMTP):
            def connection_made(self, transport):
                with server_self.lock:
                    server_self.connections += 1
                super().connection_made(transport)

        async def start():
            return await self._loop.create_server(
                lambda: CountingSMTP(handler, hostname="peer.test", ident="test peer"), "127.0.0.1", 0)

        self._server = self._loop.run_until_complete(start())
        self.port = self._server.sockets[0].getsockname()[1]
        self._ready.set()
        self._loop.run_forever()
        self._server.close()
        self._loop.run_until_complete(self._server.wait_closed())
        self._loop.close()

    def __enter__(self):
        self._thread.start()
        if not self._ready.wait(20):
            raise RuntimeError("the SMTP server did not start")
        return self

    def __exit__(self, *exc):
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(20)

    def wait_messages(self, count, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if len(self.messages) >= count:
                    return list(self.messages)
            time.sleep(0.02)
        with self.lock:
            return list(self.messages)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Dovecot:
    """dovecot as a POP3 server on 127.0.0.1 and a port of its own, with one user
    from a password file. As root its processes run as the package's own users;
    otherwise all as the caller."""

    def __init__(self, user, password):
        self.user = user
        self.password = password
        self.root = tempfile.mkdtemp(prefix="kavorn-dovecot-")
        self.port = free_port()
        self._process = None

    def _config(self):
        as_root = os.geteuid() == 0
        if as_root:
            internal, login = "dovecot", "dovenull"
            uid, gid = pwd.getpwnam(internal).pw_uid, grp.getgrnam(internal).gr_gid
        else:
            internal = login = pwd.getpwuid(os.geteuid()).pw_name
            uid, gid = os.geteuid(), os.getegid()
        group = grp.getgrgid(gid).gr_name
        home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(home, self.user))
        if as_root:
            os.chmod(self.root, 0o755)
            for path in (home, os.path.join(home, self.user)):
                os.chown(path, uid, gid)
        for sub in ("run", "state"):
            os.makedirs(os.path.join(self.root, sub))
        with open(os.path.join(self.root, "users"), "w") as f:
            f.write("%s:{PLAIN}%s\n" % (self.user, self.password))
        log = os.path.join(self.root, "dovecot.log")
        return f"""
protocols = pop3
listen = 127.0.0.1
base_dir = {self.root}/run
state_dir = {self.root}/state
log_path = {log}
info_log_path = {log}
ssl = no
disable_plaintext_auth = no
auth_failure_delay = 0
first_valid_uid = 1
default_internal_user = {internal}
default_internal_group = {group}
default_login_user = {login}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {self.root}/users
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={home}/%u
}}
mail_location = maildir:~/Maildir
service pop3-login {{
  inet_listener pop3 {{
    port = {self.port}
  }}
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
}}
service stats {{
  unix_listener stats-reader {{
    user = {internal}
  }}
  unix_listener stats-writer {{
    user = {internal}
  }}
}}
"""

    def __enter__(self):
        config = os.path.join(self.root, "dovecot.conf")
        with open(config, "w") as f:
            f.write(self._config())
        self._process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", config],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    if s.recv(64).startswith(b"+OK"):
                        return self
            except OSError:
                time.sleep(0.05)
        self.__exit__()
        raise RuntimeError("dovecot did not start: " + self.log())

    def __exit__(self, *exc):
        if self._process:
            self._process.terminate()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def log(self):
        try:
            with open(os.path.join(self.root, "dovecot.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""
