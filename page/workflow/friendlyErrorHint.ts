// The resolution line under a failed generation, debug or enhance. Matching is case-sensitive on
// purpose: "timeout" and "Timeout" are both listed, "TIMEOUT" is not, and "network" does not
// catch "Network".
const RULES: ReadonlyArray<readonly [readonly string[], string]> = [
  [
    ['Failed to parse', 'invalid type', 'expected a string'],
    'The AI returned an unexpected response format. Try generating again.',
  ],
  [['API key', 'api_key', 'Unauthorized', '401'], 'Check your API key in Settings and try again.'],
  [['Rate limit', '429'], 'Rate limit reached. Please wait a moment and try again.'],
  [['timeout', 'Timeout'], 'The request timed out. Try again or use a faster model.'],
  [
    ['fetch failed', 'ECONNREFUSED', 'Failed to fetch', 'network'],
    'Network error. Check your internet connection and try again.',
  ],
];

const FALLBACK = 'An unexpected error occurred. Check your settings and try again.';

export function friendlyErrorHint(error: string): string {
  for (const [needles, hint] of RULES) {
    if (needles.some((n) => error.includes(n))) return hint;
  }
  return FALLBACK;
}
