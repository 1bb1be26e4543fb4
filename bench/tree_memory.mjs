// Where a process tree's memory lies, file by file (a benchmark helper, not a test). PSS splits
// every shared page between all the processes on the machine that map it, so a library's share
// moves with whatever else runs; the pages resident in the tree counted once each (read from
// /proc/PID/pagemap, which needs root for the frame numbers) are what the tree would hold alone.
import fs from 'node:fs';

const PAGE = 4096;

export function processTree(pid) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(d)]);
    } catch {
      /* ended meanwhile */
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

// The kind of a mapping by its name in smaps.
export function kindOf(name) {
  if (name === '[heap]') return 'heap';
  if (name === '' || name.startsWith('[anon')) return 'anon';
  if (name === '[stack]') return 'stack';
  if (name.startsWith('[')) return 'other';
  if (/^\/memfd:|^\/dev\/shm\/|^\/SYSV|\(deleted\)$/.test(name)) return 'shm';
  if (/\.so(\.\d+)*$/.test(name) || name.startsWith('/usr/libexec/') || /\/tindrel_app[^/]*$/.test(name)) return 'code';
  return 'files';
}

function mappings(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
  const out = [];
  let cur = null;
  for (const l of text.split('\n')) {
    const head = l.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      cur = { start: parseInt(head[1], 16), end: parseInt(head[2], 16), perms: head[3], name: head[4], rss: 0, pss: 0 };
      out.push(cur);
      continue;
    }
    const v = l.match(/^(Rss|Pss|LazyFree):\s+(\d+) kB/);
    if (v && cur) cur[v[1].toLowerCase()] = Number(v[2]);
  }
  return out;
}

// The frame numbers of a mapping's resident pages, and whether each is a page of a file (or of
// shared memory) rather than a private copy (a library's relocated data, written pages).
function residentPages(fd, m, each) {
  const pages = (m.end - m.start) / PAGE;
  const chunk = 1 << 16;
  const buf = Buffer.alloc(chunk * 8);
  for (let first = 0; first < pages; first += chunk) {
    const n = Math.min(chunk, pages - first);
    const got = fs.readSync(fd, buf, 0, n * 8, (m.start / PAGE + first) * 8);
    for (let i = 0; i < got / 8; i++) {
      const v = buf.readBigUInt64LE(i * 8);
      if (!(v >> 63n)) continue;
      const pfn = Number(v & ((1n << 55n) - 1n));
      if (pfn) each(pfn, Boolean((v >> 61n) & 1n));
    }
  }
}

const label = (m) => {
  const kind = kindOf(m.name);
  if (kind === 'code' || kind === 'files') return m.name.replace(/^.*\/(?=[^/]+$)/, '');
  if (kind === 'shm') return 'shared memory';
  return kind === 'other' ? m.name : kind;
};

// The tree's memory by mapping: per process its PSS and resident pages by kind; across the tree
// the pages counted once, by the file (or kind) they belong to, with their PSS beside them.
export function treeMemory(pid) {
  const seen = new Map(); // frame -> label
  const byLabel = new Map(); // label -> { kb: pages once, pss, files: page of a file }
  const processes = [];
  let framesKnown = true;
  for (const p of processTree(pid)) {
    let maps;
    let name;
    try {
      maps = mappings(p);
      name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    const proc = { name, pss: {}, rss: {}, lazyFree: 0 };
    let fd = -1;
    try {
      fd = fs.openSync(`/proc/${p}/pagemap`, 'r');
    } catch {
      framesKnown = false;
    }
    for (const m of maps) {
      if (!m.rss) continue;
      const kind = kindOf(m.name);
      proc.pss[kind] = (proc.pss[kind] ?? 0) + m.pss;
      proc.rss[kind] = (proc.rss[kind] ?? 0) + m.rss;
      proc.lazyFree += m.lazyfree ?? 0;
      const key = label(m);
      const entry = byLabel.get(key) ?? { kind, kb: 0, pss: 0, copies: 0 };
      entry.pss += m.pss;
      byLabel.set(key, entry);
      if (fd < 0) continue;
      let any = false;
      residentPages(fd, m, (pfn, ofFile) => {
        any = true;
        // A private copy of a file's page (relocations, written data) is the process's own.
        const k = ofFile || (kind !== 'code' && kind !== 'files') ? key : `${key} (private copies)`;
        if (seen.has(pfn)) return;
        seen.set(pfn, k);
        const e = byLabel.get(k) ?? { kind: k === key ? kind : 'anon', kb: 0, pss: 0, copies: 0 };
        e.kb += PAGE / 1024;
        byLabel.set(k, e);
      });
      if (any) proc.framesSeen = true;
    }
    if (!proc.framesSeen) framesKnown = false;
    if (fd >= 0) fs.closeSync(fd);
    processes.push(proc);
  }
  const sum = (f) => [...byLabel.values()].filter(f).reduce((a, e) => a + e.kb, 0) / 1024;
  const fileKinds = (e) => e.kind === 'code' || e.kind === 'files';
  const pssSum = (f) => [...byLabel.values()].filter(f).reduce((a, e) => a + e.pss, 0) / 1024;
  return {
    framesKnown,
    processes,
    pssMb: pssSum(() => true),
    pssFilesMb: pssSum(fileKinds),
    residentMb: sum(() => true),
    residentFilesMb: sum(fileKinds),
    labels: [...byLabel.entries()].map(([k, e]) => ({ label: k, kind: e.kind, mb: e.kb / 1024, pssMb: e.pss / 1024 })),
  };
}

const mb = (kb) => (kb / 1024).toFixed(1);

// One line a process: PSS by kind, with the resident size beside it.
export function describeProcesses(t) {
  return t.processes.map(
    (p) =>
      `${p.name} ` +
      Object.keys(p.pss)
        .sort((a, b) => p.pss[b] - p.pss[a])
        .map((k) => `${k} ${mb(p.pss[k])} (resident ${mb(p.rss[k])})`)
        .join(', ') +
      (p.lazyFree ? `, of it freed but not yet reclaimed ${mb(p.lazyFree)}` : ''),
  );
}

// The largest files and kinds, pages counted once (PSS in brackets); `floor`, if given, puts the
// same label's figure of the other tree beside each.
export function describeLabels(t, floor, top = 24) {
  const other = new Map((floor?.labels ?? []).map((e) => [e.label, e]));
  const labels = [...t.labels];
  for (const e of floor?.labels ?? [])
    if (!labels.some((x) => x.label === e.label)) labels.push({ ...e, mb: 0, pssMb: 0 });
  const diff = (e) => e.mb - (other.get(e.label)?.mb ?? 0);
  return labels
    .sort((a, b) => Math.abs(diff(b)) - Math.abs(diff(a)) || b.mb - a.mb)
    .slice(0, top)
    .map(
      (e) =>
        `${e.label} ${e.mb.toFixed(1)} [${e.pssMb.toFixed(1)}]` +
        (floor
          ? ` vs ${(other.get(e.label)?.mb ?? 0).toFixed(1)} [${(other.get(e.label)?.pssMb ?? 0).toFixed(1)}]`
          : ''),
    );
}
