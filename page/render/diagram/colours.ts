// The app theme's colours as the diagrams use them, read from the computed style.

export interface ThemeColours {
  bg: string;
  bgSecondary: string;
  bgHighlight: string;
  surface: string;
  text: string;
  textSecondary: string;
  accent: string;
  border: string;
  success: string;
  info: string;
  warning: string;
  danger: string;
  onSemantic: string;
}

const VARIABLES: ReadonlyArray<[Exclude<keyof ThemeColours, 'onSemantic'>, string, string]> = [
  ['bg', '--theme-bg', '#1d2021'],
  ['bgSecondary', '--theme-bg-secondary', '#282828'],
  ['bgHighlight', '--theme-bg-highlight', '#504945'],
  ['surface', '--theme-surface', '#504945'],
  ['text', '--theme-text', '#ebdbb2'],
  ['textSecondary', '--theme-text-secondary', '#a89984'],
  ['accent', '--theme-accent', '#d3869b'],
  ['border', '--theme-border', '#504945'],
  ['success', '--theme-success', '#b8bb26'],
  ['info', '--theme-info', '#83a598'],
  ['warning', '--theme-warning', '#fe8019'],
  ['danger', '--theme-danger', '#fb4934'],
];

export function readThemeColours(element: Element): ThemeColours {
  const style = getComputedStyle(element);
  const colours = {} as ThemeColours;
  for (const [field, variable, fallback] of VARIABLES) {
    colours[field] = style.getPropertyValue(variable).trim() || fallback;
  }
  colours.onSemantic = style.getPropertyValue('--theme-on-semantic').trim() || colours.text;
  return colours;
}

// "#abc" with 0.2 gives "#aabbcc33"; anything that is not a hex colour comes back unchanged.
export function hexWithAlpha(colour: string, alpha: number): string {
  let hex = colour.replace('#', '');
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return colour;
  return `#${hex}${Math.round(alpha * 255)
    .toString(16)
    .padStart(2, '0')}`;
}

// The root's colours, read once for each state of the attributes the themes are chosen by: a
// computed-style read has to bring the whole page's style up to date first. A read that finds no
// theme (its style sheet not applied yet) is not kept. The reads of a few states are kept, so that
// going back to a theme shown before needs no read at all.
const KEPT_STATES = 32;
const rootColours = new Map<string, ThemeColours>();

function themeState(root: HTMLElement): string {
  return [
    root.getAttribute('data-theme'),
    root.getAttribute('data-mode'),
    root.getAttribute('style'),
    root.className,
  ].join('\u0000');
}

// The colours of the root's current state when they were read before, without reading any style:
// right after a theme change the page's style is stale, and a read would restyle it at once.
export function knownThemeColours(root: HTMLElement = document.documentElement): ThemeColours | undefined {
  return rootColours.get(themeState(root));
}

export function currentThemeColours(root: HTMLElement = document.documentElement): ThemeColours {
  const key = themeState(root);
  const known = rootColours.get(key);
  if (known) return known;
  const colours = readThemeColours(root);
  if (getComputedStyle(root).getPropertyValue('--theme-bg').trim()) {
    rootColours.set(key, colours);
    if (rootColours.size > KEPT_STATES) rootColours.delete(rootColours.keys().next().value as string);
  }
  return colours;
}
