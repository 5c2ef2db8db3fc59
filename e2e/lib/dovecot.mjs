// A private Dovecot for end-to-end tests: implicit TLS on 127.0.0.1:<port>, one user (and
// any others, each with a mailbox of their own), all state in a temp folder. Messages are
// Maildir files whose mtime is their INTERNALDATE.
//
//   const imap = await startDovecot({ pki, port: 993, user: 'test', password: 'secret', others: { b: 'pw' } });
//   imap.deliver(rawMessage, { ageDays: 3 });     // unread unless { seen: true }; { to: 'b' } for another user
//   imap.flags();                                  // { <uid>: '\\Seen ...' }; imap.flags('b')
//   await imap.stop();                             // also removes its folder
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './webdriver.mjs';

const portAccepts = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });

export async function startDovecot({ pki, port = 993, user = 'test', password = 'secret', others = {} }) {
  if (await portAccepts(port)) throw new Error(`port ${port} is taken`);
  // Dovecot's auth process must traverse the folder.
  const dir = mkdtempSync(join(process.env.TAVLI_TEST_WORK || tmpdir(), 'dovecot-'));
  chmodSync(dir, 0o711);
  const home = join(dir, 'home');
  const users = { [user]: password, ...others };
  const maildirOf = (name) => join(home, name, 'Maildir');
  for (const name of Object.keys(users)) {
    for (const sub of ['cur', 'new', 'tmp']) mkdirSync(join(maildirOf(name), sub), { recursive: true });
  }
  writeFileSync(join(dir, 'users'), Object.entries(users).map(([name, pw]) => `${name}:{PLAIN}${pw}::::::\n`).join(''),
    { mode: 0o644 });
  const config = join(dir, 'dovecot.conf');
  const log = join(dir, 'dovecot.log');
  writeFileSync(config, `base_dir = ${dir}/run
state_dir = ${dir}/state
log_path = ${log}
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <${pki}/server.pem
ssl_key = <${pki}/server.key
mail_location = maildir:~/Maildir
auth_failure_delay = 0
auth_verbose = yes
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u ${dir}/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=${home}/%u
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = ${port}
    ssl = yes
  }
}
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
`);
  const chownHome = () => execFileSync('chown', ['-R', 'nobody:nogroup', home]);
  chownHome();
  const child = spawn('dovecot', ['-c', config, '-F'], { stdio: ['ignore', 'ignore', 'inherit'] });
  /** Ends the server and removes its folder. */
  const stop = async () => {
    if (child.pid !== undefined && child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    await waitFor(() => child.exitCode === null && portAccepts(port), `Dovecot on port ${port}`, 10000);
  } catch (error) {
    await stop();
    throw error;
  }

  let serial = 0;
  return {
    user,
    password,
    port,
    /** Puts one message into the user's inbox, dated ageDays back; UIDs follow delivery order. */
    deliver(raw, { ageDays = 0, seen = false, to = user } = {}) {
      serial += 1;
      const maildir = maildirOf(to);
      const name = `${String(serial).padStart(6, '0')}.M${serial}P${process.pid}.seed`;
      const tmp = join(maildir, 'tmp', name);
      writeFileSync(tmp, raw);
      const when = new Date(Date.now() - ageDays * 86400000);
      utimesSync(tmp, when, when);
      renameSync(tmp, join(maildir, 'cur', `${name}:2,${seen ? 'S' : ''}`));
      chownHome();
    },
    /** Each message's flags by UID, as the server keeps them. */
    flags(of = user) {
      const out = execFileSync('doveadm', ['-c', config, 'fetch', '-u', of, 'uid flags', 'mailbox', 'INBOX'],
        { encoding: 'utf8' });
      const result = {};
      for (const block of out.split(/^\f?$/m)) {
        const uid = /uid: (\d+)/.exec(block);
        if (uid) result[uid[1]] = (/flags: ?(.*)/.exec(block)?.[1] ?? '').trim();
      }
      return result;
    },
    /** The number of successful logins so far (the server's log). */
    logins() {
      return (readFileSync(log, 'utf8').match(/imap-login: (?:Info: )?Login: user=</g) || []).length;
    },
    stop,
  };
}
