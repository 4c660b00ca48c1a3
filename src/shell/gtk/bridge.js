// The page's bridge to the core, injected before any of the page's own code.
//
//   __ORVELLE__.core.invoke(name, args) -> Promise
//       resolves with the command's JSON result, rejects with its error text
//   __ORVELLE__.event.listen(name, handler) -> function that removes the handler
//       handler({event: name, payload}) for every emission, in order
//
// Calls and results cross as JSON text: WebKit's own value conversion does not
// keep the key order of objects, and results have a fixed order.
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.orv;
  const listeners = new Map();

  const textOf = (error) => {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  };

  const invoke = (name, args) => {
    let message;
    try {
      message = JSON.stringify({cmd: String(name), args: args === undefined ? {} : args});
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return channel.postMessage(message).then((text) => JSON.parse(text), (error) => {
      throw textOf(error);
    });
  };

  const listen = (name, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
    const key = String(name);
    if (!listeners.has(key)) listeners.set(key, []);
    const entry = {handler};
    listeners.get(key).push(entry);
    return () => {
      const list = listeners.get(key);
      const at = list ? list.indexOf(entry) : -1;
      if (at >= 0) list.splice(at, 1);
    };
  };

  // Called by the shell for every emission. A listener that throws does not
  // keep the event from the others.
  const deliver = (name, payloadText) => {
    const list = listeners.get(name);
    if (!list || list.length === 0) return;
    for (const {handler} of list.slice()) {
      try {
        handler({event: name, payload: JSON.parse(payloadText)});
      } catch (error) {
        console.error('Event listener for ' + name + ' failed:', error);
      }
    }
  };

  const event = {listen};
  Object.defineProperty(event, '__deliver', {value: deliver});
  Object.freeze(event);
  Object.defineProperty(window, '__ORVELLE__', {
    value: Object.freeze({core: Object.freeze({invoke}), event}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
