// Repairs a JSON text cut off mid-stream into its largest parsable prefix. Only JSON.parse is
// used; nothing is evaluated.

// Removes an unfinished tail (a dangling comma, a key without its value, a cut literal) so that
// closing the open brackets gives valid JSON.
export function trimIncompleteTail(input: string): string {
  let text = input;
  for (let pass = 0; pass < 10; pass++) {
    text = text.trimEnd();
    if (text === '') break;
    const last = text[text.length - 1];
    if (last === '"' || last === '}' || last === ']') break;
    if (last === ',') {
      text = text.slice(0, -1);
      continue;
    }
    if (last === ':') {
      text = text.slice(0, -1).trimEnd();
      if (text.endsWith('"')) {
        let open = -1;
        for (let i = text.length - 2; i >= 0; i--) {
          if (text[i] !== '"') continue;
          let slashes = 0;
          for (let j = i - 1; j >= 0 && text[j] === '\\'; j--) slashes++;
          if (slashes % 2 === 0) {
            open = i;
            break;
          }
        }
        if (open >= 0) {
          text = text.slice(0, open).trimEnd();
          if (text.endsWith(',')) text = text.slice(0, -1);
        }
      }
      continue;
    }
    let cut = -1;
    for (let i = text.length - 1; i >= 0; i--) {
      const c = text[i];
      if (c === '"' || c === '{' || c === '}' || c === '[' || c === ']' || c === ':' || c === ',') {
        cut = i;
        break;
      }
    }
    if (cut < 0) break;
    text = text.slice(0, cut + 1);
  }
  return text;
}

// The open brackets as an immutable list, innermost first, so the scan can keep the stack of an
// earlier position at no cost.
interface Opened {
  readonly closer: string;
  readonly outer: Opened | null;
}

function closersOf(open: Opened | null): string {
  let out = '';
  for (let o = open; o; o = o.outer) out += o.closer;
  return out;
}

// What one pass over a text learns: open brackets outside strings, whether it ends inside a
// string (and right after a backslash there), where the last complete value ends and which
// brackets were open there.
export class JsonScan {
  text = '';
  inString = false;
  escaped = false;
  open: Opened | null = null;
  lastComplete = 0;
  openAtLastComplete: Opened | null = null;

  // Scans only what was added when `next` extends the text scanned before.
  advance(next: string): this {
    if (!next.startsWith(this.text)) this.reset();
    const s = next;
    for (let i = this.text.length; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (this.inString) {
        if (this.escaped) this.escaped = false;
        else if (c === 92 /* \ */) this.escaped = true;
        else if (c === 34 /* " */) {
          this.inString = false;
          this.lastComplete = i + 1;
          this.openAtLastComplete = this.open;
        }
      } else if (c === 34) this.inString = true;
      else if (c === 123 /* { */) this.open = { closer: '}', outer: this.open };
      else if (c === 91 /* [ */) this.open = { closer: ']', outer: this.open };
      else if (c === 125 /* } */ || c === 93 /* ] */) {
        this.open = this.open ? this.open.outer : null;
        this.lastComplete = i + 1;
        this.openAtLastComplete = this.open;
      }
    }
    this.text = s;
    return this;
  }

  reset(): void {
    this.text = '';
    this.inString = false;
    this.escaped = false;
    this.open = null;
    this.lastComplete = 0;
    this.openAtLastComplete = null;
  }

  get balanced(): boolean {
    return this.open === null;
  }

  closers(): string {
    return closersOf(this.open);
  }

  closersAtLastComplete(): string {
    return closersOf(this.openAtLastComplete);
  }
}

// Appends the closers of the brackets left open, innermost first.
export function closeOpenBrackets(text: string): string {
  return text + new JsonScan().advance(text).closers();
}

function tryParse(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function repair(scan: JsonScan): unknown {
  const text = scan.text;
  // A valid text has balanced brackets and no open string: skip a parse that must fail.
  if (!scan.inString && scan.balanced) {
    const whole = tryParse(text);
    if (whole.ok) return whole.value;
  }
  let closed = text;
  if (scan.inString) closed = (scan.escaped ? text.slice(0, -1) : text) + '"';
  // Closing the string and trimming the tail never touch a bracket outside a string, so the
  // scan's open brackets are those of the trimmed text.
  const first = tryParse(trimIncompleteTail(closed) + scan.closers());
  if (first.ok) return first.value;
  if (scan.lastComplete > 1) {
    // The text up to the last complete value ends in a quote or a bracket, which the tail trim
    // keeps as it is; the brackets open there were noted by the scan.
    const again = tryParse(text.slice(0, scan.lastComplete) + scan.closersAtLastComplete());
    if (again.ok) return again.value;
  }
  return null;
}

// The parsed value of the repaired text, or null.
export function parsePartialJson(text: string): unknown {
  return repair(new JsonScan().advance(text));
}

// The same repair for a text that grows step by step: the scan resumes where it stopped.
export function createPartialJsonParser(): (text: string) => unknown {
  const scan = new JsonScan();
  return (text) => repair(scan.advance(text));
}
