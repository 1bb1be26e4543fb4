export { createTypewriterBuffer, listenWithTypewriter, TYPEWRITER_DEFAULTS } from './typewriter';
export type { TypewriterBuffer, TypewriterOptions, TypewriterSubscription } from './typewriter';
export { parsePartialJson, createPartialJsonParser, trimIncompleteTail, closeOpenBrackets } from './partialJson';
export {
  parseStreamingSolution,
  createStreamingSolutionParser,
  visibleSections,
  isSectionVisible,
  SECTION_ORDER,
  CURSOR_SECTIONS,
  DEFAULT_STREAMING_CONFIG,
  CODING_FIELDS,
  DESIGN_FIELDS,
} from './streamingSolution';
export type {
  CodingPartial,
  DesignPartial,
  PartialSolution,
  StreamingConfig,
  StreamingParseResult,
} from './streamingSolution';
export { createTextStore, useStreamedText, useStreamedValue } from './streamStore';
export type { TextStore } from './streamStore';
export { StreamingSolutionView, StreamingSolutionFromStore, SolutionView } from './StreamingSolutionView';
export type {
  StreamingSolutionViewProps,
  StreamingSolutionFromStoreProps,
  SolutionViewProps,
} from './StreamingSolutionView';
