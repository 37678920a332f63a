// Runs before the bundle: an error panel instead of an empty window if the bundle fails.
// A plain script on purpose (no module, no framework), so that it works when nothing else
// does. It collects errors from the first moment, logs them until the bundle's own handlers
// exist, and replaces an empty window by a panel with the details and three ways out.
(function () {
  'use strict';

  var MAX_ERRORS = 20;
  var errors = [];
  var shown = false;

  var TEXT = {
    crashedTitle: 'tidewarden hit an error',
    crashedLead:
      'The window was closed by an error. Your app folders, store keys and saved data are untouched. ' +
      'Reload usually fixes it; if it keeps happening, copy the details into a bug report.',
    startTitle: 'tidewarden could not start',
    startLead:
      'The window failed while starting. Your app folders, store keys and saved data are untouched. ' +
      'Reload, or reset the saved state if it keeps happening, and copy the details into a bug report.',
    emptyLead:
      'The window stayed empty while starting. Your app folders, store keys and saved data are untouched. ' +
      'Reload, or reset the saved state if it keeps happening, and copy the details into a bug report.',
    emptyEntry: 'start: the window was still empty 15 s after loading',
    noErrors: 'No error was reported: the window stayed empty.',
    noMessage: 'The window stayed empty.',
    details: 'Details',
    copy: 'Copy details',
    copied: 'Details copied.',
    copyFailed: 'Could not copy: select the details and copy them by hand.',
    reload: 'Reload',
    reset: 'Reset saved state (keeps a backup)',
    resetHint:
      'Starts with an empty list. The saved state is kept as a backup file, store keys stay in the ' +
      'keychain, app folders are not touched.',
    logNote: 'Also written to logs/webview.log in the app data folder (home folder shown as ~, no keys).',
  };

  // The host call of this script: resolves with null when there is no host or the call fails.
  function invoke(command, args) {
    return new Promise(function (resolve) {
      try {
        var ipc = window.__TIDEWARDEN_IPC__;
        if (!ipc || typeof ipc.invoke !== 'function') {
          resolve(null);
          return;
        }
        Promise.resolve(ipc.invoke(command, args || {})).then(resolve, function () {
          resolve(null);
        });
      } catch (e) {
        resolve(null);
      }
    });
  }

  function errorText(value) {
    if (!value) return 'unknown error';
    if (value instanceof Error) return value.name + ': ' + value.message;
    if (typeof value === 'string') return value;
    if (typeof value === 'object' && typeof value.message === 'string') return value.message;
    try {
      var json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch (e) {
      // fall back to plain conversion
    }
    try {
      return String(value);
    } catch (e) {
      return 'unknown error';
    }
  }

  function stackOf(value) {
    try {
      return value && typeof value.stack === 'string' ? value.stack : null;
    } catch (e) {
      return null;
    }
  }

  function blank() {
    var root = document.getElementById('root');
    return !root || root.childElementCount === 0;
  }

  function booted() {
    return document.documentElement.getAttribute('data-booted') === '1';
  }

  // The same test as the crash module's: the shell's notification permission probe is refused
  // on purpose and is no error.
  function pluginProbe(value) {
    return /plugin:notification\|is_permission_granted not allowed/.test(errorText(value));
  }

  function remember(entry) {
    errors.push(entry);
    while (errors.length > MAX_ERRORS) errors.shift();
  }

  function record(place, error, stack) {
    var text = errorText(error);
    remember(place + ': ' + text + (stack ? '\n' + stack : ''));
    if (!window.__tidewardenCrashHandlers) {
      invoke('log_webview', { level: 'error', message: place + ': ' + text, detail: stack || null });
    }
    // An error that does not empty the window at start gives React time to draw.
    setTimeout(check, booted() ? 60 : 1500);
  }

  function check() {
    if (shown || !blank() || !document.body) return;
    if (booted()) show(TEXT.crashedTitle, TEXT.crashedLead);
    else if (errors.length > 0) show(TEXT.startTitle, TEXT.startLead);
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function fallbackCopy(text) {
    try {
      var area = element('textarea', 'sr');
      area.value = text;
      area.setAttribute('readonly', '');
      document.body.appendChild(area);
      try {
        area.select();
        return document.execCommand('copy');
      } finally {
        area.parentNode.removeChild(area);
      }
    } catch (e) {
      return false;
    }
  }

  function show(title, lead) {
    if (shown) return;
    shown = true;

    var details =
      'tidewarden desktop \u00b7 ' +
      (booted() ? 'after start' : 'during start') +
      ' \u00b7 ' +
      new Date().toISOString() +
      '\n' +
      navigator.userAgent +
      '\n\n' +
      (errors.length > 0 ? errors.join('\n\n') : TEXT.noErrors);
    var message = errors.length > 0 ? errors[errors.length - 1].split('\n')[0] : TEXT.noMessage;

    var host = document.getElementById('root') || document.body;
    while (host.firstChild) host.removeChild(host.firstChild);

    var panel = element('div', 'crash crash-full');
    panel.id = 'boot-fallback';
    panel.setAttribute('role', 'alert');
    panel.setAttribute('data-crash', 'boot');
    var box = element('div', 'crash-box');
    panel.appendChild(box);

    box.appendChild(element('h2', '', title));
    box.appendChild(element('p', '', lead));
    box.appendChild(element('pre', 'crash-msg selectable', message));
    var more = element('details');
    more.appendChild(element('summary', '', TEXT.details));
    more.appendChild(element('pre', 'crash-detail selectable', details));
    box.appendChild(more);

    var actions = element('div', 'actions');
    var status = element('p', 'small muted');
    status.setAttribute('role', 'status');

    var copy = element('button', 'btn', TEXT.copy);
    copy.type = 'button';
    copy.addEventListener('click', function () {
      function done(ok) {
        status.textContent = ok ? TEXT.copied : TEXT.copyFailed;
      }
      try {
        navigator.clipboard.writeText(details).then(
          function () {
            done(true);
          },
          function () {
            done(fallbackCopy(details));
          }
        );
      } catch (e) {
        done(fallbackCopy(details));
      }
    });

    var reload = element('button', 'btn btn-primary', TEXT.reload);
    reload.type = 'button';
    reload.addEventListener('click', function () {
      location.reload();
    });

    var reset = element('button', 'btn btn-ghost', TEXT.reset);
    reset.type = 'button';
    reset.title = TEXT.resetHint;
    reset.addEventListener('click', function () {
      invoke('state_reset', {}).then(function (answer) {
        // null: the user declined, or the call failed.
        if (answer === null || answer === undefined) return;
        var path = answer ? String(answer) : '-';
        status.textContent = 'Saved state reset. Backup: ' + path + '. Reloading\u2026';
        setTimeout(function () {
          location.reload();
        }, 1200);
      });
    });

    actions.appendChild(copy);
    actions.appendChild(reload);
    actions.appendChild(reset);
    box.appendChild(actions);
    box.appendChild(status);
    box.appendChild(element('p', 'small muted', TEXT.logNote));
    host.appendChild(panel);
  }

  // Capture phase: failed script and stylesheet loads do not bubble.
  window.addEventListener(
    'error',
    function (event) {
      var target = event.target;
      if (target && target.nodeType === 1 && (target.src || target.href)) {
        record('load', 'could not load ' + (target.src || target.href), null);
        return;
      }
      record('window.onerror', event.error || event.message, stackOf(event.error));
    },
    true
  );

  window.addEventListener('unhandledrejection', function (event) {
    if (pluginProbe(event.reason)) {
      event.preventDefault();
      return;
    }
    // After start, rejections are the crash module's.
    if (!booted()) record('unhandledrejection', event.reason, stackOf(event.reason));
  });

  window.__tidewardenBlank = function (message, stack) {
    record('react', message, stack);
  };

  window.addEventListener('load', function () {
    setTimeout(function () {
      if (shown || booted() || !blank()) return;
      remember(TEXT.emptyEntry);
      invoke('log_webview', { level: 'error', message: TEXT.emptyEntry, detail: null });
      show(TEXT.startTitle, TEXT.emptyLead);
    }, 15000);
  });
})();
