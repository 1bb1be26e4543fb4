export * from './themes';
export { PALETTE, PALETTE_KEYS, PALETTE_VARIABLES } from './palette';
export type { ThemePalette } from './palette';
