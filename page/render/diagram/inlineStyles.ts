// The renderer writes much of a picture's look as style attributes, which the page's security
// policy refuses (and reports) wherever markup carries them. A picture's style attributes become
// classes whose rules stand in the picture's own style element, which carries the page's nonce.

// A start tag with its attributes; quoted values may hold ">".
const START_TAG = /<([a-zA-Z][\w:-]*)((?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*)\s*(\/?)>/g;

function attributePattern(name: string): RegExp {
  return new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'i');
}
const STYLE_ATTRIBUTE = attributePattern('style');
const CLASS_ATTRIBUTE = attributePattern('class');

function decodeAttribute(value: string): string {
  return value
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&nbsp;/g, '\u00a0')
    .replace(/&amp;/g, '&');
}

const PROPERTY = /^-{0,2}[a-zA-Z][\w-]*$/;
// What could end the rule or the style element, or start markup, a comment or an at-rule.
const UNSAFE_VALUE = /[{}<>&\\@]|\/\*|\*\//;

// The declarations of a style text that can stand in a rule, as "name: value" joined by "; ".
// Moved into a style sheet, a value must not close its rule (and reach the rest of the page) nor
// its style element.
export function safeDeclarations(style: string): string {
  return style
    .split(';')
    .map((d) => {
      const colon = d.indexOf(':');
      if (colon < 0) return null;
      const name = d.slice(0, colon).trim();
      const value = d.slice(colon + 1).trim();
      if (!PROPERTY.test(name) || value === '' || UNSAFE_VALUE.test(value)) return null;
      return `${name}: ${value}`;
    })
    .filter((d): d is string => d !== null)
    .join('; ');
}

export interface StyleClasses {
  // The markup without style attributes.
  svg: string;
  // One rule per distinct style, for the picture's style element.
  rules: string;
}

// Each distinct style attribute of the markup becomes a class `${prefix}N`. A rule scoped by the
// picture's id written twice outranks the renderer's own rules (scoped by it once), as the style
// attribute did.
export function styleAttributesToClasses(svg: string, id: string | null, prefix = 'dgs'): StyleClasses {
  const classes = new Map<string, string>();
  const out = svg.replace(START_TAG, (tag: string, name: string, attributes: string, close: string) => {
    const style = STYLE_ATTRIBUTE.exec(attributes);
    if (!style) return tag;
    let rest = attributes.replace(STYLE_ATTRIBUTE, '');
    const declarations = safeDeclarations(decodeAttribute(style[1] ?? style[2]));
    if (declarations !== '') {
      let cls = classes.get(declarations);
      if (cls === undefined) {
        cls = `${prefix}${classes.size}`;
        classes.set(declarations, cls);
      }
      const current = CLASS_ATTRIBUTE.exec(rest);
      if (current) {
        const value = (current[1] ?? current[2]).trim();
        rest = rest.replace(CLASS_ATTRIBUTE, ` class="${value ? `${value} ` : ''}${cls}"`);
      } else {
        rest = `${rest} class="${cls}"`;
      }
    }
    return `<${name}${rest}${close ? '/' : ''}>`;
  });
  const scope = id ? `#${id}#${id}` : '';
  const rules = [...classes]
    .map(([declarations, cls]) => `${scope} .${cls}, ${scope}.${cls} { ${declarations}; }`)
    .join(' ');
  return { svg: out, rules };
}
