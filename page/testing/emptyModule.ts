// Stands in under test for the renderer's own modules imported by path: the tests mock the
// renderer, so its internals are never loaded into the DOM emulation.
export {};
