// The partial-JSON repair for a text that grows at its end, in time that follows what was added:
// the values finished so far are kept (and keep their identity from one step to the next), only
// the open containers on the path to the growing end are copied at each step. It gives exactly
// what the whole repair (`parsePartialJson`) gives for the same text; a text it does not follow
// (a number or a literal, a value that is not an object at the top, a string it cannot decode,
// a text that does not extend the last one) is handed to the whole repair.
import { createPartialJsonParser } from './partialJson';

type Container = Record<string, unknown> | unknown[];

interface Frame {
  isObject: boolean;
  // Where its opening bracket stands.
  openAt: number;
  // The finished entries; never handed out while the frame is open (steps get copies).
  value: Container;
  // Object: the key whose value comes next (read, its colon perhaps not yet).
  key: string | null;
}

type Expect = 'value' | 'key' | 'colon' | 'after' | 'string' | 'done';

const WS = (c: number) => c === 32 || c === 10 || c === 13 || c === 9;
const HEX = (c: number) => (c >= 48 && c <= 57) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
// Decoded strings are committed in pieces this long, so a step decodes only the rest.
const COMMIT_AFTER = 256;

function decode(raw: string): string | null {
  try {
    return JSON.parse(`"${raw}"`) as string;
  } catch {
    return null;
  }
}

function put(target: Container, key: string | null, value: unknown): void {
  if (Array.isArray(target)) target.push(value);
  else target[key!] = value;
}

function copy(value: Container): Container {
  return Array.isArray(value) ? value.slice() : { ...value };
}

class IncrementalRepair {
  private text = '';
  private stack: Frame[] = [];
  private expect: Expect = 'value';
  private root: unknown = undefined;
  // The open string: whether it is a key, its decoded part so far (up to `decodedTo`), and the
  // escape under way at the scan's end (-1: none; 0: after a backslash; n > 0: hex digits of a
  // \u escape still to come).
  private stringIsKey = false;
  private decoded = '';
  private decodedTo = 0;
  private escape = -1;
  // The end of the last finished string or container, and whether that was a key.
  private lastCompleteAt = 0;
  private lastCompleteIsKey = false;
  // The text left the grammar this repair follows.
  private lost = false;

  // False once the repair has lost track; the caller then repairs the whole text.
  advance(next: string): boolean {
    if (!next.startsWith(this.text)) this.reset();
    const s = next;
    for (let i = this.text.length; i < s.length && !this.lost; i++) this.step(s, i);
    this.text = s;
    return !this.lost;
  }

  private reset(): void {
    this.text = '';
    this.stack = [];
    this.expect = 'value';
    this.root = undefined;
    this.escape = -1;
    this.lastCompleteAt = 0;
    this.lastCompleteIsKey = false;
    this.lost = false;
  }

  private get top(): Frame | undefined {
    return this.stack[this.stack.length - 1];
  }

  private finishValue(value: unknown, end: number): void {
    this.lastCompleteAt = end;
    this.lastCompleteIsKey = false;
    const frame = this.top;
    if (!frame) {
      this.root = value;
      this.expect = 'done';
      return;
    }
    put(frame.value, frame.key, value);
    frame.key = null;
    this.expect = 'after';
  }

  private open(isObject: boolean, at: number): void {
    this.stack.push({ isObject, openAt: at, value: isObject ? {} : [], key: null });
    this.expect = isObject ? 'key' : 'value';
  }

  private step(s: string, i: number): void {
    const c = s.charCodeAt(i);
    if (this.expect === 'string') {
      if (this.escape === 0) {
        if (c === 117 /* u */) this.escape = 4;
        else this.escape = -1;
      } else if (this.escape > 0) {
        if (!HEX(c)) this.lost = true;
        this.escape--;
        if (this.escape === 0) this.escape = -1;
      } else if (c === 92 /* \ */) {
        this.escape = 0;
      } else if (c === 34 /* " */) {
        const rest = decode(s.slice(this.decodedTo, i));
        if (rest === null) {
          this.lost = true;
          return;
        }
        const value = this.decoded + rest;
        if (this.stringIsKey) {
          // An own "__proto__" key is what the whole parse makes; an assignment would not be.
          if (value === '__proto__') this.lost = true;
          this.top!.key = value;
          this.expect = 'colon';
          this.lastCompleteAt = i + 1;
          this.lastCompleteIsKey = true;
        } else {
          this.finishValue(value, i + 1);
        }
      } else if (i + 1 - this.decodedTo > COMMIT_AFTER) {
        // Commit the content up to this character: no escape is under way here.
        const part = decode(s.slice(this.decodedTo, i + 1));
        if (part === null) this.lost = true;
        else {
          this.decoded += part;
          this.decodedTo = i + 1;
        }
      }
      return;
    }
    if (WS(c)) return;
    const frame = this.top;
    switch (this.expect) {
      case 'value':
        // At the top only an object is followed.
        if (!frame && c !== 123) this.lost = true;
        else if (c === 34) this.startString(i, false);
        else if (c === 123 /* { */) this.open(true, i);
        else if (c === 91 /* [ */) this.open(false, i);
        else if (
          c === 93 /* ] */ &&
          frame &&
          !frame.isObject &&
          frame.value.length === 0 &&
          this.afterOpen(s, i, frame)
        )
          this.close(i);
        else this.lost = true;
        return;
      case 'key':
        if (c === 34) this.startString(i, true);
        else if (c === 125 /* } */ && frame && Object.keys(frame.value).length === 0 && this.afterOpen(s, i, frame))
          this.close(i);
        else this.lost = true;
        return;
      case 'colon':
        if (c === 58 /* : */) this.expect = 'value';
        else this.lost = true;
        return;
      case 'after':
        if (c === 44 /* , */) this.expect = frame!.isObject ? 'key' : 'value';
        else if (c === (frame!.isObject ? 125 : 93)) this.close(i);
        else this.lost = true;
        return;
      default:
        this.lost = true;
    }
  }

  // An empty container closes only right after its opening bracket (no comma in between).
  private afterOpen(s: string, i: number, frame: Frame): boolean {
    for (let j = i - 1; j > frame.openAt; j--) if (!WS(s.charCodeAt(j))) return false;
    return true;
  }

  private startString(i: number, isKey: boolean): void {
    this.expect = 'string';
    this.stringIsKey = isKey;
    this.decoded = '';
    this.decodedTo = i + 1;
    this.escape = -1;
  }

  private close(i: number): void {
    const frame = this.stack.pop()!;
    this.finishValue(frame.value, i + 1);
  }

  // The value the whole repair gives for the text scanned, or `undefined` when only the whole
  // repair can tell.
  snapshot(): unknown {
    if (this.lost) return undefined;
    const s = this.text;
    if (this.expect === 'done') return this.root;
    if (this.stack.length === 0) return null;
    if (this.expect === 'colon') return null; // a key without its colon repairs to nothing
    if (this.expect === 'string' && this.stringIsKey) {
      // A cut key: the text up to the last finished value, when that was a value.
      if (this.lastCompleteIsKey || this.lastCompleteAt <= 1) return null;
      return this.closed(this.lastCompleteAt, undefined);
    }
    let partial: string | undefined;
    if (this.expect === 'string') {
      let end = s.length;
      // A backslash left pending at the cut is dropped.
      let run = 0;
      while (end - run - 1 >= this.decodedTo && s.charCodeAt(end - run - 1) === 92) run++;
      if (run % 2 === 1) end--;
      const rest = decode(s.slice(this.decodedTo, end));
      // A cut escape: the whole repair goes back to an earlier value.
      if (rest === null || this.escape > 0) return undefined;
      partial = this.decoded + rest;
    }
    return this.closed(Infinity, partial);
  }

  // The open containers closed: those opened after `upTo` left out, the partial string (if
  // any) as the innermost one's last value, a key without a value left out.
  private closed(upTo: number, partial: string | undefined): unknown {
    let depth = this.stack.length;
    while (depth > 0 && this.stack[depth - 1].openAt >= upTo) depth--;
    if (depth === 0) return null;
    let child: unknown;
    let hasChild = false;
    if (partial !== undefined && depth === this.stack.length) {
      child = partial;
      hasChild = true;
    }
    for (let d = depth - 1; d >= 0; d--) {
      const frame = this.stack[d];
      const value = copy(frame.value);
      if (hasChild) put(value, frame.key, child);
      child = value;
      hasChild = true;
    }
    return child;
  }
}

// A parser for one growing text: call it with each longer text; it returns what
// `parsePartialJson` returns for that text.
export function createIncrementalRepair(): (text: string) => unknown {
  const repair = new IncrementalRepair();
  const whole = createPartialJsonParser();
  return (text) => {
    const followed = repair.advance(text);
    const value = followed ? repair.snapshot() : undefined;
    return value === undefined ? whole(text) : value;
  };
}
