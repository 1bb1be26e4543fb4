// A Markdown text cut off while it streams in ends in marks whose closing marks have not arrived:
// "the **one or" would show its two asterisks until the rest comes. Such a text is drawn as it
// will be once complete: an open emphasis or code span gets its closing marks, and a mark that
// has nothing after it yet (it could still become anything) is left out until it has.

// A line that opens or closes a fenced code block.
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
// A line that starts a block of its own: emphasis never runs on into it.
const BLOCK_START = /^ {0,3}(?:[*+-]\s|\d{1,9}[.)]\s|#{1,6}(?:\s|$)|>|\|)/;

function isSpace(c: string | undefined): boolean {
  return c === undefined || /\s/.test(c);
}
function isPunctuation(c: string | undefined): boolean {
  return c !== undefined && /[\p{P}\p{S}]/u.test(c);
}

interface Opener {
  char: string;
  count: number;
  // Where the run's first mark stands in the block.
  at: number;
}

// The block as it will read once complete: open emphasis and an open code span get their
// closing marks, innermost first.
function closeBlock(block: string): string {
  const open: Opener[] = [];
  // Where the block may be cut: a run of marks at its very end that closes nothing is dropped.
  let cut = block.length;
  let i = 0;
  while (i < block.length) {
    const c = block[i];
    if (c === '\\') {
      i += 2;
      continue;
    }
    if (c === '`') {
      let n = 1;
      while (block[i + n] === '`') n++;
      const end = spanEnd(block, i, n);
      if (end >= 0) {
        i = end + n;
        continue;
      }
      // An open span: what follows is code, so nothing after it is a mark.
      if (block.slice(i + n).trim() === '') return withClosers(block.slice(0, i), open);
      return `${block.replace(/\s+$/, '')}${'`'.repeat(n)}${closersOf(open)}`;
    }
    if (c === '*' || c === '_') {
      let n = 1;
      while (block[i + n] === c) n++;
      const before = block[i - 1];
      const after = block[i + n];
      const left = !isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before));
      const right = !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after));
      // Underscores inside a word are letters of the word.
      const canOpen = c === '*' ? left : left && (!right || isPunctuation(before));
      const canClose = c === '*' ? right : right && (!left || isPunctuation(after));
      let rest = n;
      if (canClose) {
        for (let k = open.length - 1; k >= 0 && rest > 0; k--) {
          if (open[k].char !== c) continue;
          const used = Math.min(rest, open[k].count);
          open[k].count -= used;
          rest -= used;
          open.splice(open[k].count === 0 ? k : k + 1);
        }
      }
      // Only a run that starts a word (not one between letters, as in a*b) is taken to open
      // emphasis; one that could also close opens when punctuation stands before it ("(**~10x").
      const startsWord = canOpen && (!canClose || isPunctuation(before));
      if (rest > 0 && startsWord) open.push({ char: c, count: rest, at: i + n - rest });
      if (rest > 0 && block.slice(i + n).trim() === '') cut = i + n - rest;
      i += n;
      continue;
    }
    i++;
  }
  return withClosers(block.slice(0, cut), open);
}

// Where the code span opened by the `n` backticks at `start` closes: the next run of exactly `n`.
function spanEnd(block: string, start: number, n: number): number {
  let j = start + n;
  while ((j = block.indexOf('`', j)) >= 0) {
    let m = 1;
    while (block[j + m] === '`') m++;
    if (m === n) return j;
    j += m;
  }
  return -1;
}

function closersOf(open: Opener[]): string {
  return open
    .slice()
    .reverse()
    .map((o) => o.char.repeat(o.count))
    .join('');
}

function withClosers(block: string, open: Opener[]): string {
  // A closer must follow text; white space at the end shows nothing anyway.
  let text = block.replace(/\s+$/, '');
  const pending = open.slice();
  // An opener with nothing after it yet is left out.
  while (
    pending.length > 0 &&
    text
      .slice(pending[pending.length - 1].at)
      .replace(/^[*_]+/, '')
      .trim() === ''
  ) {
    text = text.slice(0, pending.pop()!.at).replace(/\s+$/, '');
  }
  // A lone trailing backslash would escape what comes next.
  if ((/\\+$/.exec(text)?.[0].length ?? 0) % 2 === 1) text = text.slice(0, -1).replace(/\s+$/, '');
  return text + closersOf(pending);
}

// The text with the open marks of its last block closed. The inside of an open fenced block is
// code and stays as it is; a fence that is still arriving is left out.
export function closeOpenMarks(text: string): string {
  const lines = text.split('\n');
  let fence: string | null = null;
  let blockStart = 0;
  for (const [n, line] of lines.entries()) {
    const f = FENCE.exec(line)?.[1];
    if (fence !== null) {
      if (f && f[0] === fence[0] && f.length >= fence.length && line.trim() === f) {
        fence = null;
        blockStart = n + 1;
      }
      continue;
    }
    if (f && !(f[0] === '`' && line.slice(line.indexOf(f) + f.length).includes('`'))) {
      fence = f;
      continue;
    }
    if (line.trim() === '' || BLOCK_START.test(line)) blockStart = n;
  }
  if (fence !== null) return text;
  const last = lines[lines.length - 1];
  // Up to two backticks or tildes opening the last line may be the start of a fence.
  if (/^ {0,3}(?:`{1,2}|~{1,2})$/.test(last)) return lines.slice(0, -1).join('\n').replace(/\s+$/, '');
  const head = lines.slice(0, blockStart).join('\n');
  const block = lines.slice(blockStart).join('\n');
  const closed = closeBlock(block);
  if (closed === block) return text;
  return blockStart > 0 ? `${head}\n${closed}` : closed;
}
