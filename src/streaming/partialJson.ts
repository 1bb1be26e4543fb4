// Repairs a JSON text cut off mid-stream into its largest parsable prefix. Only JSON.parse is
// used; nothing is evaluated.

const CLOSER: Record<string, string> = { '{': '}', '[': ']' };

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

// What one pass over a text learns: open brackets outside strings, whether it ends inside a
// string (and right after a backslash there), and where the last complete value ends.
export class JsonScan {
  text = '';
  inString = false;
  escaped = false;
  readonly stack: string[] = [];
  lastComplete = 0;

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
        }
      } else if (c === 34) this.inString = true;
      else if (c === 123 /* { */ || c === 91 /* [ */) this.stack.push(s[i]);
      else if (c === 125 /* } */ || c === 93 /* ] */) {
        this.stack.pop();
        this.lastComplete = i + 1;
      }
    }
    this.text = s;
    return this;
  }

  reset(): void {
    this.text = '';
    this.inString = false;
    this.escaped = false;
    this.stack.length = 0;
    this.lastComplete = 0;
  }

  closers(): string {
    let out = '';
    for (let i = this.stack.length - 1; i >= 0; i--) out += CLOSER[this.stack[i]];
    return out;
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
  if (!scan.inString && scan.stack.length === 0) {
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
    const again = tryParse(closeOpenBrackets(trimIncompleteTail(text.slice(0, scan.lastComplete))));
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
