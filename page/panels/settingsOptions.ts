// The choices the settings panel offers.
import { APP_THEMES, THEME_CATEGORY_LABELS, type ThemeCategory } from '../theme';
import { CODE_LANGUAGES, CONSOLE_THEME_GROUPS, CONSOLE_THEMES, type CodeThemeGroup } from '../theme/codeThemes';
import type { ModelsConfigResponse } from '../bridge';
import type { SelectGroup, SelectOption } from './SelectMenu';

export const RESPONSE_LANGUAGES: SelectOption[] = [
  ['English', '🇺🇸 English'],
  ['Spanish', '🇪🇸 Spanish'],
  ['French', '🇫🇷 French'],
  ['German', '🇩🇪 German'],
  ['Portuguese', '🇧🇷 Portuguese'],
  ['Italian', '🇮🇹 Italian'],
  ['Dutch', '🇳🇱 Dutch'],
  ['Russian', '🇷🇺 Russian'],
  ['Chinese', '🇨🇳 Chinese (Simplified)'],
  ['Japanese', '🇯🇵 Japanese'],
  ['Korean', '🇰🇷 Korean'],
  ['Hindi', '🇮🇳 Hindi'],
  ['Arabic', '🇸🇦 Arabic'],
].map(([value, label]) => ({ value, label }));

export const CODE_LANGUAGE_OPTIONS: SelectOption[] = Object.entries(CODE_LANGUAGES).map(([value, l]) => ({
  value,
  label: l.label,
}));

export const CODING_VERBOSITIES: SelectOption[] = [
  {
    value: 'clean',
    label: 'Clean: Code only',
    description: 'Solution code with no inline comments. Clean output for reading.',
  },
  {
    value: 'normal',
    label: 'Normal: Balanced',
    description: 'Key comments on complex logic. Complexity analysis included.',
  },
  {
    value: 'explanatory',
    label: 'Explanatory: Detailed',
    description: 'Step-by-step comments throughout. Best for learning or interview walkthroughs.',
  },
];

export const DESIGN_LEVELS: SelectOption[] = [
  {
    value: 'Junior',
    label: 'Junior: Core entities only',
    description: 'Working system, simply explained. Core entities, 1–2 bottlenecks, no pagination or sharding.',
  },
  {
    value: 'Mid',
    label: 'Mid: Production-ready',
    description: 'Production-ready with explicit trade-offs. Caching, pagination, 2–3 bottlenecks.',
  },
  {
    value: 'Senior',
    label: 'Senior: Full scale & reliability',
    description: 'Deep bottleneck ownership. CAP trade-offs, idempotency, partition key naming, 3–5 bottlenecks.',
  },
  {
    value: 'Staff',
    label: 'Staff: Platform thinking',
    description:
      "Org-scale design. Full data model with audit/tenancy fields, build-vs-buy, Conway's Law, cost trade-offs.",
  },
];

export const DESIGN_VERBOSITIES: SelectOption[] = [
  {
    value: 'concise',
    label: 'Concise: ≤3 bullets',
    description: 'Shortest output. No code comments, placeholder {…} bodies. Best for quick reference.',
  },
  {
    value: 'normal',
    label: 'Normal: Balanced',
    description: 'One comment per entity, one comment per endpoint. Interview-ready depth.',
  },
  {
    value: 'explanatory',
    label: 'Explanatory: ≤7 bullets',
    description: 'Comment on every field explaining design rationale. Best for learning and interview prep.',
  },
];

export const DIAGRAM_ORIENTATIONS: SelectOption[] = [
  { value: 'LR', label: 'LR: Left → Right' },
  { value: 'TB', label: 'TB: Top → Bottom' },
];

export function appThemeGroups(order: ThemeCategory[]): SelectGroup[] {
  return order.map((category) => ({
    label: THEME_CATEGORY_LABELS[category],
    textColor: category === 'high-contrast' ? 'var(--theme-accent)' : 'var(--theme-text)',
    options: APP_THEMES.filter((t) => t.category === category).map((t) => ({ value: t.value, label: t.label })),
  }));
}

export function codeThemeGroups(order: CodeThemeGroup[]): SelectGroup[] {
  return order.map((label) => {
    const group = CONSOLE_THEME_GROUPS.find((g) => g.label === label)!;
    return {
      label,
      textColor: group.labelColor,
      options: group.keys.map((k) => ({ value: k, label: CONSOLE_THEMES[k].label })),
    };
  });
}

const MODEL_ICONS: Record<string, string> = { target: '🎯', rocket: '🚀', code: '💻', building: '🏗️' };
export const MODEL_ICON_LEGEND: ReadonlyArray<[string, string]> = [
  ['🎯', 'quality rating'],
  ['🚀', 'speed rating'],
  ['💻', 'strong coding'],
  ['🏗️', 'strong design'],
];

export function modelGroups(config: ModelsConfigResponse): SelectGroup[] {
  const groups: SelectGroup[] = [];
  const byProvider = new Map<string, SelectGroup>();
  for (const m of config.models) {
    let g = byProvider.get(m.provider);
    if (!g) {
      g = { label: m.provider === 'anthropic' ? 'Claude' : 'OpenAI', textColor: 'var(--theme-text)', options: [] };
      byProvider.set(m.provider, g);
      groups.push(g);
    }
    const icons = (m.icons ?? []).map((i) => MODEL_ICONS[i] ?? '').join(' ');
    g.options.push({
      value: m.id,
      label: m.display_name,
      tags: m.tags ?? null,
      description: (m.icons ?? []).length > 0 ? `${icons} — ${m.description}` : m.description,
    });
  }
  return groups;
}
