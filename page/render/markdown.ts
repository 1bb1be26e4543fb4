// Model-written Markdown to HTML that may enter the page: parsed as GitHub-flavoured Markdown,
// then cut down to a fixed allow-list of tags and attributes.
import { Marked, Tokenizer } from 'marked';
import createDOMPurify, { type Config } from 'dompurify';
import { registerAnswerCache } from './answerCaches';

export const MARKDOWN_TAGS = [
  'p',
  'br',
  'strong',
  'em',
  'u',
  's',
  'code',
  'pre',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'ul',
  'ol',
  'li',
  'blockquote',
  'a',
  'img',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
];
export const MARKDOWN_ATTRIBUTES = ['href', 'src', 'alt', 'class'];

// An instance of our own: the diagram renderer uses the shared default instance and must not
// see these hooks.
const purifier = createDOMPurify(window);

// Only language-* classes survive: another class could borrow the app's own styling.
function keepLanguageClasses(value: string): string {
  return value
    .split(/\s+/)
    .filter((c) => /^language-[\w+#-]+$/.test(c))
    .join(' ');
}

// Images load only from data: addresses or from the page's own origin.
function isAllowedImageSource(src: string): boolean {
  const value = src.trim();
  if (/^data:/i.test(value)) return true;
  try {
    // Compared by scheme and host: the program's own scheme has an opaque origin ("null"), which
    // every other opaque address (file:, other schemes) would match.
    const url = new URL(value, window.location.href);
    return url.protocol === window.location.protocol && url.host === window.location.host;
  } catch {
    return false;
  }
}

purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.hasAttribute('class')) {
    const kept = keepLanguageClasses(node.getAttribute('class') ?? '');
    if (kept) node.setAttribute('class', kept);
    else node.removeAttribute('class');
  }
  if (node.nodeName === 'IMG' && node.hasAttribute('src') && !isAllowedImageSource(node.getAttribute('src') ?? '')) {
    node.removeAttribute('src');
  }
});

const CONFIG: Config = { ALLOWED_TAGS: MARKDOWN_TAGS, ALLOWED_ATTR: MARKDOWN_ATTRIBUTES };
// Kept by the instance: a configuration passed with each call is parsed again by every call.
purifier.setConfig(CONFIG);

const cache = new Map<string, string>();
const CACHE_LIMIT = 256;
registerAnswerCache(() => cache.clear());

type Rules = Tokenizer['rules'];

// Two of the parser's inline rules read model text wrongly:
// - strikethrough takes one tilde as well as two, but models write "~" for "about" ("~3 min"),
//   and two such tildes in one text would pair up across the bold between them;
// - before looking for emphasis it hides every "<…>" span as if it were a tag, so in
//   "**< 2 s** … > 60 s" the closing marks vanish inside the span. Only "<" followed by a tag
//   name, "/", "!" or "?" can start a tag or an autolink.
function readModelText(rules: Rules): Rules {
  const { del, blockSkip } = rules.inline;
  const inline = {
    ...rules.inline,
    del: new RegExp(del.source.replace('^(~~?)', '^(~~)'), del.flags),
    blockSkip: new RegExp(blockSkip.source.replace('|<[^<>]*?>', '|<[a-zA-Z/!?][^<>]*?>'), blockSkip.flags),
  };
  return { ...rules, inline };
}

// The lexer hands its tokenizer the shared rule tables on every parse; this one keeps adjusted
// copies, made once per table.
class ModelTextTokenizer extends Tokenizer {
  constructor() {
    super();
    const adjusted = new WeakMap<object, Rules>();
    let current: Rules | undefined;
    Object.defineProperty(this, 'rules', {
      get: () => current,
      set: (rules: Rules) => {
        let copy = adjusted.get(rules.inline);
        if (!copy) {
          copy = readModelText(rules);
          adjusted.set(rules.inline, copy);
        }
        current = copy;
      },
    });
  }
}

// A single line break stays a line break of the paragraph, not a break tag.
const parser = new Marked({ gfm: true, breaks: false, async: false });
parser.setOptions({ tokenizer: new ModelTextTokenizer() });

function render(text: string): string {
  const html = parser.parse(text, { async: false });
  return purifier.sanitize(html) as string;
}

// Memoised by text: a final view replacing the streamed one draws the same texts again.
export function renderMarkdown(text: string): string {
  const hit = cache.get(text);
  if (hit !== undefined) {
    cache.delete(text);
    cache.set(text, hit);
    return hit;
  }
  const html = render(text);
  cache.set(text, html);
  if (cache.size > CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  return html;
}
