// Cutting fenced code blocks out of model-written Markdown, and guessing their language.

export type ContentPart =
  | { type: 'text'; content: string }
  | { type: 'code'; content: string; language: string }
  | { type: 'incomplete-mermaid'; content: string };

// Three backticks, an optional word, blanks, a line break, the body (as short as possible), three
// backticks. Blanks after the word are allowed as for the open Mermaid fence below: otherwise a
// closed "```mermaid " block would stay a placeholder for ever.
const FENCE = /```(\w*)[ \t]*\r?\n([\s\S]*?)```/g;
// An opened Mermaid fence at the start of a line whose closing fence has not arrived yet.
const OPEN_MERMAID = /(^|\n)[ \t]*```mermaid[ \t]*\r?\n/;

function isBlank(text: string): boolean {
  return text.trim() === '';
}

// Splits the rest after the last complete block: a trailing unclosed Mermaid block becomes a
// placeholder part in place of the block, the text before it stays Markdown.
function pushRest(parts: ContentPart[], rest: string): void {
  if (isBlank(rest)) return;
  const open = OPEN_MERMAID.exec(rest);
  if (!open) {
    parts.push({ type: 'text', content: rest });
    return;
  }
  const start = open.index + open[1].length;
  const before = rest.slice(0, start);
  if (!isBlank(before)) parts.push({ type: 'text', content: before });
  parts.push({ type: 'incomplete-mermaid', content: rest.slice(start) });
}

export function splitCodeFences(text: string): ContentPart[] {
  const parts: ContentPart[] = [];
  let last = 0;
  for (const match of text.matchAll(FENCE)) {
    const before = text.slice(last, match.index);
    if (!isBlank(before)) parts.push({ type: 'text', content: before });
    const body = match[2].trim();
    parts.push({ type: 'code', content: body, language: detectCodeLanguage(match[1], body) });
    last = match.index + match[0].length;
  }
  pushRest(parts, text.slice(last));
  if (parts.length === 0) parts.push({ type: 'text', content: text });
  return parts;
}

const BY_INFO: Readonly<Record<string, string>> = {
  mermaid: 'mermaid',
  sql: 'sql',
  mysql: 'sql',
  postgresql: 'sql',
  postgres: 'sql',
  python: 'python',
  py: 'python',
  javascript: 'javascript',
  js: 'javascript',
  typescript: 'typescript',
  ts: 'typescript',
  java: 'java',
  go: 'go',
  golang: 'go',
  cpp: 'cpp',
  'c++': 'cpp',
  c: 'cpp',
  csharp: 'csharp',
  'c#': 'csharp',
  cs: 'csharp',
  json: 'javascript',
  yaml: 'plaintext',
  yml: 'plaintext',
  bash: 'plaintext',
  shell: 'plaintext',
  sh: 'plaintext',
  terminal: 'plaintext',
  http: 'plaintext',
  rest: 'plaintext',
  api: 'plaintext',
};

const SQL_WORD = /\b(?:SELECT|INSERT|UPDATE|DELETE|CREATE\s+TABLE|ALTER\s+TABLE|DROP|FROM|WHERE|JOIN)\b/i;
const JSON_LIKE = /^[[{][\s\S]*[\]}]$/;
const PYTHON = /def |class |import |\bfrom\b[^\n]* import|if __name__|print\(/i;
const JAVASCRIPT = /function |const |let |var |=> |async |await /i;

export function detectCodeLanguage(info: string, body: string): string {
  const key = info.trim().toLowerCase();
  if (Object.hasOwn(BY_INFO, key)) return BY_INFO[key];
  const code = body.trim();
  if (SQL_WORD.test(code)) return 'sql';
  if (JSON_LIKE.test(code)) return 'javascript';
  if (PYTHON.test(code)) return 'python';
  if (JAVASCRIPT.test(code)) return 'javascript';
  return 'plaintext';
}

// The body of the first fenced block, trimmed; otherwise the whole text.
export function stripCodeFence(text: string): string {
  const match = /```\w*\r?\n([\s\S]*?)```/.exec(text);
  return match ? match[1].trim() : text;
}
