// The mock core, installed into every page before its scripts run. It stands in for the
// desktop layer's global with the same contract: invoke resolves with a value or rejects with
// the plain message string; listen registers through "plugin:event|listen" and resolves with an
// unlisten function. State is reachable from tests as window.__MOCK_CORE__.

export function installMockCore(config) {
  const calls = [];
  const replies = new Map(Object.entries(config.replies ?? {}));
  const pending = new Map(); // name -> [{resolve, reject, args}]
  const listeners = new Map(); // event -> Map(id -> cb)
  let nextId = 1;

  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  function answer(name, args) {
    const spec = replies.get(name);
    if (!spec) return Promise.resolve(null);
    let step = spec;
    if (spec.kind === 'sequence') {
      step = spec.items.length > 1 ? spec.items.shift() : spec.items[0];
      if (!step) return Promise.resolve(null);
    }
    if (step.kind === 'reject') return Promise.reject(step.message);
    if (step.kind === 'deferred') {
      return new Promise((resolve, reject) => {
        const queue = pending.get(name) ?? [];
        queue.push({ resolve, reject, args });
        pending.set(name, queue);
      });
    }
    return Promise.resolve(clone(step.value));
  }

  function invoke(name, args) {
    name = String(name);
    const sent = args === undefined ? {} : clone(args);
    calls.push({ name, args: sent, at: Date.now() });
    return answer(name, sent);
  }

  function listen(event, cb) {
    event = String(event);
    const id = nextId++;
    return invoke('plugin:event|listen', { event, id }).then(() => {
      let forEvent = listeners.get(event);
      if (!forEvent) listeners.set(event, (forEvent = new Map()));
      forEvent.set(id, cb);
      let active = true;
      return () => {
        if (!active) return Promise.resolve();
        active = false;
        listeners.get(event)?.delete(id);
        return invoke('plugin:event|unlisten', { event, id }).then(() => undefined);
      };
    });
  }

  const control = {
    calls: () => clone(calls),
    clearCalls: () => void calls.splice(0),
    setReply: (name, spec) => void replies.set(name, spec),
    pendingCount: (name) => (pending.get(name) ?? []).length,
    // Settles the oldest deferred call of `name`; false when none is waiting.
    settle(name, ok, value) {
      const queue = pending.get(name) ?? [];
      const next = queue.shift();
      if (!next) return false;
      if (ok) next.resolve(clone(value));
      else next.reject(value);
      return true;
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    emit(event, payload) {
      const forEvent = listeners.get(event);
      if (!forEvent) return 0;
      const cbs = Array.from(forEvent.values());
      for (const cb of cbs) {
        try {
          cb({ event, payload: clone(payload) });
        } catch (e) {
          console.error(e);
        }
      }
      return cbs.length;
    },
  };

  Object.defineProperty(window, '__MOCK_CORE__', { value: control });
  const api = Object.freeze({ invoke, listen });
  Object.defineProperty(window, '__TINDREL__', { value: api, enumerable: true });
}
