// While the renderer lays a diagram out it writes style attributes and its own style element into
// the page, and its sanitiser parses markup holding both; the page's policy refuses each of them
// and reports it (one design answer filled the console with over a hundred reports). Refused,
// none of them took effect during the layout. For the length of a render they are held where the
// policy does not look, still without effect, and the renderer's output is what it was.
import DOMPurify from 'dompurify';
import { withStyleNonce } from './nonce';

const HELD_STYLE = 'data-dg-held-style';
const DOM_STYLE = 'data-dg-dom-style';

// A start tag and its attributes; quoted values may hold ">".
const START_TAG = /<([a-zA-Z][\w:-]*)((?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*)\s*(\/?)>/g;

function attributePattern(name: string): RegExp {
  return new RegExp(`\\s${name}\\s*=\\s*(?:"[^"]*"|'[^']*')`, 'i');
}
const STYLE = attributePattern('style');
const HELD = attributePattern(HELD_STYLE);
const DOM = attributePattern(DOM_STYLE);
const NONCE = attributePattern('nonce');

// Markup whose style attributes a parser does not read as such, with style elements that carry
// the page's nonce.
export function holdStyleAttributes(markup: string, nonce: string): string {
  const held = markup.replace(START_TAG, (tag: string, name: string, attributes: string, close: string) =>
    STYLE.test(attributes)
      ? `<${name}${attributes.replace(STYLE, (a) => a.replace(/style/i, DOM_STYLE))}${close ? '/' : ''}>`
      : tag,
  );
  return withStyleNonce(held, nonce);
}

// The renderer's output as it would be without holding: an element's style attribute stands
// where it was first written, and says what its style object was given when there is one (that
// replaced what the attribute said), else what the attribute said.
export function restoreStyleAttributes(markup: string): string {
  return markup.replace(START_TAG, (tag: string, name: string, attributes: string, close: string) => {
    let rest = name.toLowerCase() === 'style' ? attributes.replace(NONCE, '') : attributes;
    const held = HELD.exec(rest)?.[0];
    const dom = DOM.exec(rest)?.[0] ?? STYLE.exec(rest)?.[0];
    if (held !== undefined) {
      const value = (dom ?? held).replace(/^\s[^=]+=/, '');
      rest = rest
        .replace(DOM, '')
        .replace(STYLE, '')
        .replace(HELD, () => ` style=${value}`);
    } else if (dom !== undefined) {
      rest = rest.replace(DOM, (a) => a.replace(/data-dg-dom-style/i, 'style'));
    }
    return rest === attributes ? tag : `<${name}${rest}${close ? '/' : ''}>`;
  });
}

// Runs a render with the page's policy out of its way: inside `sandbox` style attributes are kept
// under another name and the renderer's style element is switched off as it goes in (it carries
// the page's nonce, so it is not refused); its sanitiser reads the held form of its markup.
export async function renderQuietly(sandbox: Element, nonce: string, render: () => Promise<string>): Promise<string> {
  const element = Element.prototype;
  const node = Node.prototype;
  const { setAttribute } = element;
  const { insertBefore, appendChild } = node;
  const { sanitize } = DOMPurify;
  const inSandbox = (n: Node) => n instanceof Element && sandbox.contains(n);
  const sheetComing = (child: Node, parent: Node): child is HTMLStyleElement => {
    if (!(child instanceof HTMLStyleElement) || child.nonce || !inSandbox(parent)) return false;
    // The property, not the attribute: the markup stays as the renderer wrote it.
    if (nonce) child.nonce = nonce;
    return true;
  };
  const switchOff = (sheet: HTMLStyleElement) => {
    if (sheet.sheet) sheet.sheet.disabled = true;
  };
  element.setAttribute = function (this: Element, name: string, value: string) {
    const held = name.toLowerCase() === 'style' && inSandbox(this);
    setAttribute.call(this, held ? HELD_STYLE : name, value);
  };
  node.insertBefore = function <T extends Node>(this: Node, child: T, before: Node | null): T {
    const sheet = sheetComing(child, this);
    const out = insertBefore.call(this, child, before) as T;
    if (sheet) switchOff(child);
    return out;
  };
  node.appendChild = function <T extends Node>(this: Node, child: T): T {
    const sheet = sheetComing(child, this);
    const out = appendChild.call(this, child) as T;
    if (sheet) switchOff(child);
    return out;
  };
  DOMPurify.sanitize = ((dirty: string | Node, config?: object) =>
    sanitize.call(
      DOMPurify,
      typeof dirty === 'string' ? holdStyleAttributes(dirty, nonce) : dirty,
      config ?? {},
    )) as typeof sanitize;
  try {
    return restoreStyleAttributes(await render());
  } finally {
    element.setAttribute = setAttribute;
    node.insertBefore = insertBefore;
    node.appendChild = appendChild;
    DOMPurify.sanitize = sanitize;
  }
}
