// Gridmoor's side inside GNOME Shell: one versioned D-Bus interface through which the Gridmoor
// program of the same user lists windows and monitors, writes frames and learns when they
// landed, activates windows and grabs its hotkeys. It answers no other process, checks every
// argument, and never evaluates text.
'use strict';

const { Gio, GLib, Meta, Shell } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'org.gridmoor.Shell';
const OBJECT_PATH = '/org/gridmoor/Shell';
const VERSION = 1;
// The one program that may call. A test session of the shell may add its own test programs'
// names through its environment, which only whoever starts the shell can set.
const PROGRAM = 'gridmoor-instance';
const MAX_WRITES = 512;
const MAX_DEADLINE_MS = 5000;
const MAX_COORDINATE = 100000;

const INTERFACE = `
<node>
  <interface name="org.gridmoor.Shell1">
    <method name="GetState"><arg type="s" direction="out" name="state"/></method>
    <method name="MoveFrames">
      <arg type="s" direction="in" name="writes"/>
      <arg type="u" direction="in" name="deadlineMs"/>
      <arg type="s" direction="out" name="windows"/>
    </method>
    <method name="Activate"><arg type="t" direction="in" name="id"/></method>
    <method name="Raise"><arg type="t" direction="in" name="id"/></method>
    <method name="Maximize">
      <arg type="t" direction="in" name="id"/>
      <arg type="u" direction="in" name="deadlineMs"/>
    </method>
    <method name="GrabAccelerator">
      <arg type="s" direction="in" name="accelerator"/>
      <arg type="u" direction="out" name="action"/>
    </method>
    <method name="UngrabAccelerator"><arg type="u" direction="in" name="action"/></method>
    <method name="Beep"/>
    <signal name="Changed"><arg type="s" name="what"/></signal>
    <signal name="AcceleratorActivated"><arg type="u" name="action"/></signal>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

// Accelerators as the shell parses them, which Gridmoor builds from its own table: up to four
// modifiers and one key. Anything else is refused before the shell sees it.
const ACCELERATOR = /^(<(Control|Alt|Shift|Super)>){0,4}([a-z0-9]|Return|space|Left|Right|Up|Down)$/;

function rectOf(r) {
    return [r.x, r.y, r.width, r.height];
}

function sameFrame(r, frame) {
    return r.x === frame[0] && r.y === frame[1] && r.width === frame[2] && r.height === frame[3];
}

function kindOf(w) {
    switch (w.get_window_type()) {
    case Meta.WindowType.NORMAL:
        return 'normal';
    case Meta.WindowType.DIALOG:
    case Meta.WindowType.MODAL_DIALOG:
        return 'dialog';
    default:
        return 'other';
    }
}

function monitors() {
    const out = [];
    const workspace = global.workspace_manager.get_active_workspace();
    const n = global.display.get_n_monitors();
    // The primary monitor first: it is Gridmoor's main screen.
    const primary = Main.layoutManager.primaryIndex;
    const order = [primary];
    for (let i = 0; i < n; ++i) {
        if (i !== primary)
            order.push(i);
    }
    for (const i of order) {
        out.push({
            index: i,
            frame: rectOf(global.display.get_monitor_geometry(i)),
            work: rectOf(workspace.get_work_area_for_monitor(i)),
        });
    }
    return out;
}

function validWrite(w) {
    return w !== null && typeof w === 'object' && typeof w.id === 'string' &&
        /^[0-9]{1,20}$/.test(w.id) && Array.isArray(w.frame) && w.frame.length === 4 &&
        w.frame.every(n => Number.isInteger(n) && Math.abs(n) < MAX_COORDINATE) &&
        w.frame[2] > 0 && w.frame[3] > 0;
}

class Bridge {
    constructor() {
        this._tracker = Shell.WindowTracker.get_default();
        const extra = GLib.getenv('GRIDMOOR_SHELL_TEST_CALLERS');
        this._programs = new Set([PROGRAM, ...(extra ? extra.split(',') : [])]);
        this._trusted = new Map();  // unique bus name -> whether it may call
        this._watches = new Map();  // unique bus name -> watch id
        this._grabs = new Map();    // action -> the unique name that grabbed it
        this._shown = new Set();    // ids of windows that have drawn their first frame
        // Per window id, the smallest size its client has kept to when asked for less: a
        // client at its minimum that is asked for less again answers nothing, and would
        // otherwise be waited for until the deadline each time.
        this._minimums = new Map();
        this._signals = [];
        this._windowSignals = new Map();  // window id -> [object, handler id] pairs
        for (const actor of global.get_window_actors()) {
            if (actor.meta_window)
                this._track(actor.meta_window, true);
        }
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._ownerId = 0;
        this._startupId = 0;

        const changed = what => () => this._changed(what);
        this._connect(global.display, 'notify::focus-window', changed('focus'));
        this._connect(global.display, 'window-created', (_display, w) => this._track(w, false));
        this._connect(global.display, 'workareas-changed', changed('workareas'));
        this._connect(Main.layoutManager, 'monitors-changed', changed('monitors'));
        this._connect(global.workspace_manager, 'active-workspace-changed', changed('windows'));
        this._connect(global.display, 'accelerator-activated', (_display, action) => {
            if (this._grabs.has(action)) {
                this._exported.emit_signal('AcceleratorActivated',
                    new GLib.Variant('(u)', [action]));
            }
        });
        // The name, which tells Gridmoor the extension answers, is taken once the shell has
        // started: only then are its panels in place and the work areas final.
        if (Main.layoutManager._startingUp) {
            this._startupId = Main.layoutManager.connect('startup-complete', () => {
                Main.layoutManager.disconnect(this._startupId);
                this._startupId = 0;
                this._started();
            });
        } else {
            this._started();
        }
    }

    _started() {
        // A test session's windows must be seen at once, not behind the overview the shell
        // opens at start.
        if (GLib.getenv('GRIDMOOR_SHELL_TEST') === '1')
            Main.overview.hide();
        this._ownerId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    destroy() {
        for (const action of this._grabs.keys())
            global.display.ungrab_accelerator(action);
        this._grabs.clear();
        for (const id of this._watches.values())
            Gio.bus_unwatch_name(id);
        this._watches.clear();
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        for (const pairs of this._windowSignals.values()) {
            for (const [object, id] of pairs)
                object.disconnect(id);
        }
        this._windowSignals.clear();
        if (this._startupId)
            Main.layoutManager.disconnect(this._startupId);
        if (this._ownerId)
            Gio.bus_unown_name(this._ownerId);
        this._exported.unexport();
    }

    _connect(object, signal, callback) {
        this._signals.push([object, object.connect(signal, callback)]);
    }

    _changed(what) {
        this._exported.emit_signal('Changed', new GLib.Variant('(s)', [what]));
    }

    // A window counts once it has drawn: a frame written earlier would be overwritten by the
    // shell's own placement.
    _track(w, shown) {
        const id = String(w.get_id());
        const pairs = [];
        this._windowSignals.set(id, pairs);
        const forget = () => {
            for (const [object, handler] of pairs)
                object.disconnect(handler);
            this._windowSignals.delete(id);
        };
        pairs.push([w, w.connect('unmanaged', () => {
            forget();
            this._shown.delete(id);
            this._minimums.delete(id);
            this._changed('windows');
        })]);
        const actor = w.get_compositor_private();
        if (shown || !actor) {
            this._shown.add(id);
            if (!shown)
                this._changed('windows');
            return;
        }
        pairs.push([actor, actor.connect('first-frame', () => {
            this._shown.add(id);
            this._changed('windows');
        })]);
    }

    _windows() {
        const list = global.get_window_actors().map(a => a.meta_window)
            .filter(w => w && this._shown.has(String(w.get_id())));
        return global.display.sort_windows_by_stacking(list);
    }

    _find(id) {
        const wanted = String(id);
        return this._windows().find(w => String(w.get_id()) === wanted) || null;
    }

    _describe(w) {
        const app = this._tracker.get_window_app(w);
        let appId = app ? app.get_id() || '' : '';
        // Windows the shell could not match get a made-up id; their class names them better.
        if (appId.startsWith('window:'))
            appId = '';
        if (appId.endsWith('.desktop'))
            appId = appId.slice(0, -'.desktop'.length);
        const workspace = w.get_workspace();
        const active = global.workspace_manager.get_active_workspace();
        return {
            id: String(w.get_id()),
            pid: w.get_pid(),
            title: w.get_title() || '',
            app: appId,
            cls: w.get_wm_class() || '',
            frame: rectOf(w.get_frame_rect()),
            minimized: w.minimized,
            maximized: w.get_maximized() === Meta.MaximizeFlags.BOTH,
            fullscreen: w.is_fullscreen(),
            monitor: w.get_monitor(),
            here: w.is_on_all_workspaces() || workspace === null || workspace === active,
            kind: w.allows_move() || w.allows_resize() ? kindOf(w) : 'other',
            transient: w.get_transient_for() !== null,
            skip: w.is_skip_taskbar(),
            x11: w.get_client_type() === Meta.WindowClientType.X11,
        };
    }

    // Only the Gridmoor program of the user the shell runs for may call: its process's
    // executable has Gridmoor's name and belongs to this user. The answer is kept for as long
    // as that connection lives.
    _trust(invocation) {
        const sender = invocation.get_sender();
        if (this._trusted.has(sender))
            return this._trusted.get(sender);
        let ok = false;
        try {
            const ask = method => Gio.DBus.session.call_sync('org.freedesktop.DBus',
                '/org/freedesktop/DBus', 'org.freedesktop.DBus', method,
                new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
                Gio.DBusCallFlags.NONE, 1000, null).deepUnpack()[0];
            const pid = ask('GetConnectionUnixProcessID');
            const uid = ask('GetConnectionUnixUser');
            // An executable replaced while it runs reads as "<path> (deleted)".
            const exe = GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
            ok = uid === new Gio.Credentials().get_unix_user() &&
                this._programs.has(GLib.path_get_basename(exe));
        } catch (e) {
            ok = false;
        }
        this._trusted.set(sender, ok);
        this._watch(sender);
        return ok;
    }

    _refuse(invocation) {
        invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
            'This interface answers only the Gridmoor program of this user');
    }

    _invalid(invocation, text) {
        invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', text);
    }

    GetStateAsync(_params, invocation) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        const focus = global.display.get_focus_window();
        const state = {
            version: VERSION,
            windows: this._windows().map(w => this._describe(w)),
            screens: monitors(),
            active: focus ? String(focus.get_id()) : '',
            // The windows of the active workspace, most recently used first.
            recent: global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
                .map(w => String(w.get_id())),
        };
        return invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(state)]));
    }

    MoveFramesAsync([text, deadlineMs], invocation) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        let writes;
        try {
            writes = JSON.parse(text);
        } catch (e) {
            return this._invalid(invocation, 'the writes are not JSON');
        }
        if (!Array.isArray(writes) || writes.length > MAX_WRITES || !writes.every(validWrite))
            return this._invalid(invocation, 'malformed writes');
        // One listing for the whole batch: the shell sorts every window each time it lists them.
        const byId = new Map(this._windows().map(w => [String(w.get_id()), w]));
        const waiting = [];
        for (const write of writes) {
            const w = byId.get(write.id);
            if (!w)
                continue;
            const [x, y] = write.frame;
            const least = this._minimums.get(write.id) || [0, 0];
            const width = Math.max(write.frame[2], least[0]);
            const height = Math.max(write.frame[3], least[1]);
            const wasTiled = w.get_maximized() !== 0 || w.is_fullscreen();
            if (w.get_maximized())
                w.unmaximize(Meta.MaximizeFlags.BOTH);
            if (w.is_fullscreen())
                w.unmake_fullscreen();
            if (w.minimized)
                w.unminimize();
            const before = w.get_frame_rect();
            w.move_resize_frame(false, x, y, width, height);
            // A move that keeps the size, and any write to an X11 window, lands at once.
            const resizes = wasTiled || before.width !== width || before.height !== height;
            const immediate = !resizes || w.get_client_type() === Meta.WindowClientType.X11;
            waiting.push({ w, before, target: [x, y, width, height], done: immediate });
        }
        this._waitFor(waiting, deadlineMs, entries => {
            for (const e of entries.filter(entry => !entry.gone))
                this._learnMinimum(e.w, e.target);
            const out = entries.filter(e => !e.gone).map(e => this._describe(e.w));
            invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(out)]));
        });
        return undefined;
    }

    // Calls `finish` once every entry is done: its window shows the frame written, its client
    // chose a size of its own, it closed, or the deadline passed.
    _waitFor(entries, deadlineMs, finish) {
        const deadline = Math.min(Math.max(deadlineMs, 0), MAX_DEADLINE_MS);
        const connections = [];
        let timeout = 0;
        let finished = false;
        const end = () => {
            if (finished)
                return;
            finished = true;
            if (timeout)
                GLib.source_remove(timeout);
            for (const [w, id] of connections)
                w.disconnect(id);
            finish(entries);
        };
        const check = () => {
            for (const e of entries) {
                if (e.done || e.gone)
                    continue;
                const r = e.w.get_frame_rect();
                if (sameFrame(r, e.target) || r.width !== e.before.width ||
                    r.height !== e.before.height)
                    e.done = true;
            }
            if (entries.every(e => e.done || e.gone))
                end();
        };
        for (const e of entries) {
            for (const signal of ['size-changed', 'position-changed'])
                connections.push([e.w, e.w.connect(signal, check)]);
            connections.push([e.w, e.w.connect('unmanaged', () => {
                e.gone = true;
                check();
            })]);
        }
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, deadline, () => {
            timeout = 0;
            end();
            return GLib.SOURCE_REMOVE;
        });
        check();
    }

    // A client that kept a larger size than the one written has its minimum there.
    _learnMinimum(w, target) {
        const r = w.get_frame_rect();
        const id = String(w.get_id());
        const least = this._minimums.get(id) || [0, 0];
        const learned = [r.width > target[2] ? Math.max(least[0], r.width) : least[0],
            r.height > target[3] ? Math.max(least[1], r.height) : least[1]];
        if (learned[0] || learned[1])
            this._minimums.set(id, learned);
    }

    ActivateAsync([id], invocation) {
        this._onWindow(id, invocation, w => {
            Main.activateWindow(w, global.get_current_time());
            invocation.return_value(null);
        });
    }

    // Raising without focus is the shell's own; the focus stays where it is.
    RaiseAsync([id], invocation) {
        this._onWindow(id, invocation, w => {
            w.raise();
            invocation.return_value(null);
        });
    }

    MaximizeAsync([id, deadlineMs], invocation) {
        this._onWindow(id, invocation, w => {
            const entry = { w, before: w.get_frame_rect(), target: [0, 0, 0, 0], done: false };
            w.maximize(Meta.MaximizeFlags.BOTH);
            this._waitFor([entry], deadlineMs, () => invocation.return_value(null));
        });
    }

    _onWindow(id, invocation, act) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        const w = this._find(id);
        if (!w)
            return invocation.return_value(null);
        return act(w);
    }

    GrabAcceleratorAsync([accelerator], invocation) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        if (!ACCELERATOR.test(accelerator))
            return this._invalid(invocation, 'malformed accelerator');
        // NONE: the shell or another program already uses the combination.
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action !== Meta.KeyBindingAction.NONE) {
            this._grabs.set(action, invocation.get_sender());
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                Shell.ActionMode.NORMAL);
        }
        return invocation.return_value(new GLib.Variant('(u)', [action]));
    }

    UngrabAcceleratorAsync([action], invocation) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        if (this._grabs.get(action) === invocation.get_sender()) {
            global.display.ungrab_accelerator(action);
            this._grabs.delete(action);
        }
        return invocation.return_value(null);
    }

    // A caller's grabs go when it leaves the bus, however it ended, and so does what was
    // learned of it.
    _watch(sender) {
        if (this._watches.has(sender))
            return;
        this._watches.set(sender, Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => {
                for (const [action, owner] of [...this._grabs]) {
                    if (owner !== sender)
                        continue;
                    global.display.ungrab_accelerator(action);
                    this._grabs.delete(action);
                }
                Gio.bus_unwatch_name(this._watches.get(sender));
                this._watches.delete(sender);
                this._trusted.delete(sender);
            }));
    }

    BeepAsync(_params, invocation) {
        if (!this._trust(invocation))
            return this._refuse(invocation);
        global.display.get_sound_player().play_from_theme('bell', 'Gridmoor', null);
        return invocation.return_value(null);
    }

    get Version() {
        return VERSION;
    }
}

class Extension {
    enable() {
        this._bridge = new Bridge();
    }

    disable() {
        this._bridge.destroy();
        this._bridge = null;
    }
}

// eslint-disable-next-line no-unused-vars
function init() {
    return new Extension();
}
