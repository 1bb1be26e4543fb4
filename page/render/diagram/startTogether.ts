// Diagram runs asked for in the same task with the same delay share one timer: the diagrams of
// one update (a theme switch, the final view taking over) then ask for their pictures in one task
// and are drawn as one batch, with no frame or other task slipping in between their starts.
const open = new Map<number, Set<() => void>>();

// Runs `run` after `delay` ms; the returned function cancels it while it has not run.
export function startTogether(delay: number, run: () => void): () => void {
  let group = open.get(delay);
  if (!group) {
    const runs = new Set<() => void>();
    group = runs;
    open.set(delay, runs);
    // The group takes runs until the end of this task's synchronous work and microtasks.
    queueMicrotask(() => {
      if (open.get(delay) === runs) open.delete(delay);
    });
    setTimeout(() => {
      if (open.get(delay) === runs) open.delete(delay);
      for (const r of [...runs]) {
        try {
          r();
        } catch (e) {
          console.error(e);
        }
      }
    }, delay);
  }
  const runs = group;
  runs.add(run);
  return () => runs.delete(run);
}
