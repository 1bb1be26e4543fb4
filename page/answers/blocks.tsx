import type { ComponentType } from 'react';

// Long lists are drawn in blocks of entries: a block whose entries are the same values as before
// is skipped, so a step of a growing list costs about one block whatever the list's length (the
// streamed record keeps finished entries as the same objects from step to step).
export const ENTRIES_PER_BLOCK = 32;

export function blocksOf<T>(items: T[]): T[][] {
  const blocks: T[][] = [];
  for (let i = 0; i < items.length; i += ENTRIES_PER_BLOCK) blocks.push(items.slice(i, i + ENTRIES_PER_BLOCK));
  return blocks;
}

export interface BlockProps<T> {
  items: T[];
  // The index of the block's first entry in the whole list.
  first: number;
  fontSize: number;
  codeTheme?: string;
}

export function sameBlock<T>(a: BlockProps<T>, b: BlockProps<T>): boolean {
  return (
    a.first === b.first &&
    a.fontSize === b.fontSize &&
    a.codeTheme === b.codeTheme &&
    a.items.length === b.items.length &&
    a.items.every((item, i) => item === b.items[i])
  );
}

// The list's entries as blocks drawn by `Block`.
export function inBlocks<T>(items: T[], Block: ComponentType<BlockProps<T>>, fontSize: number, codeTheme?: string) {
  return blocksOf(items).map((block, b) => (
    <Block key={b} items={block} first={b * ENTRIES_PER_BLOCK} fontSize={fontSize} codeTheme={codeTheme} />
  ));
}
