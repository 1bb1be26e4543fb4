// The renderer's own modules, imported by path beside it (renderer.ts) for their fetch alone.
declare module 'mermaid/dist/chunks/mermaid.core/*';
