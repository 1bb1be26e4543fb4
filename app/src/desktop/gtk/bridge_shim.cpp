// The bridge shim defines exactly one global:
//
//   window.__TINDREL__.invoke(name, args) -> Promise
//     Resolves with the command's JSON reply, rejects with the plain message string.
//   window.__TINDREL__.listen(event, cb) -> Promise<() => Promise<void>>
//     cb({event, payload}) for each event, in the order the core emitted them; the promise
//     resolves once the core delivers the event to this page, with the unlisten function.
//
// Besides the application's commands, invoke reaches the framework built-ins that the permission
// grant allows ("Command {key} not allowed by ACL" otherwise); these are answered, all acting on
// the calling window (sizes and positions in physical pixels, arguments in logical ones), and
// every other granted key answers "Command {key} not found":
//   plugin:window|show  close  minimize  is_visible
//   plugin:window|start_dragging: a move drag from the last mouse press on the page
//   plugin:window|set_position {x, y}
//   plugin:window|inner_position  outer_position -> {x, y}
//   plugin:window|inner_size  outer_size -> {width, height}
//   plugin:window|scale_factor -> number
//   plugin:window|current_monitor  primary_monitor
//     -> {name, position, size, workArea: {position, size}, scaleFactor} | null
//   plugin:window|title -> text   is_always_on_top  is_decorated -> boolean
//   plugin:app|version  name  identifier -> text (the application's configuration)
//   plugin:app|bundle_type -> text (the packaging kind)   platform_version -> the web engine's
//   plugin:deep-link|get_current -> the links of the latest launch, [text] | null
//   plugin:event|listen {event, id}  plugin:event|unlisten {event, id}  (used by listen); an
//     event sent while the page starts, before its name had a listener, reaches the first one
//   plugin:event|emit {event, payload}: sends an event to every page through the core
//   plugin:opener|open_url {url}: mailto:, tel:, http: and https: addresses, with the desktop's
//     default handler
//
// Calls carry the window's token so the core can tell them from messages of other frames;
// events arrive through __deliver, a hidden member of the same global, and the parts of a long
// reply through __part.
#include "desktop/gtk/bridge_shim.hpp"

namespace tindrel::desktop::gtk {
namespace {

constexpr std::string_view kShim = R"JS((() => {
  'use strict';
  if (window.__TINDREL__) return;
  const token = '@TOKEN@';
  const channel = window.webkit.messageHandlers.tindrel;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  let nextListener = 1;

  // The latest long text the core answered with and keeps ({name, text}): a call that sends it
  // back as an argument names it instead of carrying it, and the core puts it back in place.
  let kept = null;
  const RESEND = {};

  // "~{n}:" before the envelope: its kept text is the reply's last n characters, cut out (which
  // copies nothing) and put in its place in the value, where the envelope holds "".
  function envelopeOf(text) {
    const head = text.charCodeAt(0) === 126 ? /^~(\d+):/.exec(text.slice(0, 24)) : null;
    if (!head) return { envelope: JSON.parse(text) };
    const n = Number(head[1]);
    if (n > text.length - head[0].length) throw new Error('short reply');
    return { envelope: JSON.parse(text.slice(head[0].length, text.length - n)), tail: text.slice(text.length - n) };
  }

  function placeTail(envelope, path, tail) {
    if (path.length === 0) return (envelope.value = tail);
    let parent = envelope.value;
    for (const step of path.slice(0, -1)) parent = parent !== null && typeof parent === 'object' ? parent[step] : undefined;
    const last = path[path.length - 1];
    if (parent === null || typeof parent !== 'object' || !Object.prototype.hasOwnProperty.call(parent, last) || parent[last] !== '') return undefined;
    return (parent[last] = tail);
  }

  function answerOf(e) {
    const text = e && typeof e.message === 'string' ? e.message : undefined;
    let envelope, tail;
    try { ({ envelope, tail } = envelopeOf(text)); } catch (_) { envelope = undefined; }
    if (!envelope || typeof envelope !== 'object' || typeof envelope.ok !== 'boolean') throw String(e && e.message || e);
    if (envelope.resend === true) return RESEND;
    if (!envelope.ok) throw typeof envelope.error === 'string' ? envelope.error : JSON.stringify(envelope.error);
    const k = envelope.kept;
    if (k && typeof k === 'object' && Array.isArray(k.path)) {
      let v;
      if (tail !== undefined) {
        v = placeTail(envelope, k.path, tail);
        if (v === undefined) throw 'malformed reply from the core';
      } else {
        v = envelope.value;
        for (const step of k.path) v = v !== null && typeof v === 'object' ? v[step] : undefined;
      }
      kept = typeof v === 'string' ? { name: String(k.name), text: v } : null;
    } else if (tail !== undefined) {
      throw 'malformed reply from the core';
    }
    return envelope.value;
  }

  // A long reply comes in parts, each a script of its own, ahead of the reply "+{id}:{count}"
  // that stands for their text joined.
  const parted = new Map();
  function partsOf(id) {
    let p = parted.get(id);
    if (!p) parted.set(id, (p = { texts: [], count: -1, done: null }));
    return p;
  }
  function settle(id, p) {
    if (!p.done || p.texts.length < p.count) return;
    parted.delete(id);
    p.done(p.texts.join(''));
  }
  function addPart(id, text) {
    const p = partsOf(id);
    p.texts.push(text);
    settle(id, p);
  }
  function joined(e) {
    const m = e && typeof e.message === 'string' && e.message.charCodeAt(0) === 43 ? /^\+(\d+):(\d+)$/.exec(e.message) : null;
    if (!m) return null;
    return new Promise((resolve) => {
      const id = Number(m[1]), p = partsOf(id);
      p.count = Number(m[2]);
      p.done = (message) => resolve({ message });
      settle(id, p);
    });
  }

  // The core's answer arrives as the text of the reply's error; any other outcome is WebKit's
  // own failure.
  function send(message) {
    return post(message).then(() => { throw 'malformed reply from the core'; }, (e) => {
      const whole = joined(e);
      return whole ? whole.then(answerOf) : answerOf(e);
    });
  }

  // {arg, name, prefix} when the argument `arg` is a text ending with the kept one.
  function keptArgument(args) {
    if (!kept || !args || Object.getPrototypeOf(args) !== Object.prototype) return null;
    for (const arg of Object.keys(args)) {
      const v = args[arg];
      if (typeof v === 'string' && v.length >= kept.text.length && v.endsWith(kept.text)) {
        return { arg, name: kept.name, prefix: v.slice(0, v.length - kept.text.length) };
      }
    }
    return null;
  }

  function invoke(cmd, args) {
    cmd = String(cmd);
    args = args === undefined ? {} : args;
    let whole, message;
    try {
      whole = () => JSON.stringify({ token, cmd, args });
      const ref = keptArgument(args);
      if (ref) kept = null;  // the core gives it up once named
      message = ref ? JSON.stringify({ token, cmd, args: Object.assign({}, args, { [ref.arg]: '' }), kept: ref }) : whole();
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    // A text the core no longer keeps: the call goes again, whole.
    return send(message).then((value) => {
      if (value !== RESEND) return value;
      try {
        message = whole();
      } catch (e) {
        throw String(e && e.message || e);
      }
      return send(message).then((v) => {
        if (v === RESEND) throw 'malformed reply from the core';
        return v;
      });
    });
  }

  function listen(event, cb) {
    event = String(event);
    const id = nextListener++;
    let forEvent = listeners.get(event);
    if (!forEvent) { forEvent = new Map(); listeners.set(event, forEvent); }
    forEvent.set(id, cb);
    const drop = () => {
      const m = listeners.get(event);
      if (m) { m.delete(id); if (m.size === 0) listeners.delete(event); }
    };
    return invoke('plugin:event|listen', { event, id }).then(() => {
      let active = true;
      return () => {
        if (!active) return Promise.resolve();
        active = false;
        drop();
        return invoke('plugin:event|unlisten', { event, id }).then(() => undefined);
      };
    }, (e) => { drop(); throw e; });
  }

  function deliver(event, payload) {
    const m = listeners.get(event);
    if (!m) return;
    for (const cb of Array.from(m.values())) {
      try { cb({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  const api = { invoke, listen };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(api, '__part', { value: addPart });
  Object.freeze(api);
  Object.defineProperty(window, '__TINDREL__', { value: api, enumerable: true });
})();
)JS";

}  // namespace

std::string bridge_shim_source(std::string_view token) {
  std::string out(kShim);
  const std::string_view mark = "@TOKEN@";
  out.replace(out.find(mark), mark.size(), token);
  return out;
}

}  // namespace tindrel::desktop::gtk
