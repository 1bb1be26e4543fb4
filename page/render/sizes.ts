// Answer sizes are written in rem (pixels / 14, three decimals) so that they follow the root font
// size the font scale sets.
export function rem(px: number): string {
  return `${(px / 14).toFixed(3)}rem`;
}

// Text size of a section: base plus delta, never below 10 px.
export function textRem(base: number, delta = 0): string {
  return rem(Math.max(10, base + delta));
}
