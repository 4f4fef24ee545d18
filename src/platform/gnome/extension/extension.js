// Gridmoor's side inside GNOME Shell: one versioned D-Bus interface through which the Gridmoor
// program of the same user lists windows and monitors, writes frames and learns when they
// landed, activates windows and grabs its hotkeys. It answers no other process, checks every
// argument, and never evaluates text.
'use strict';

const { Gio, GLib, Meta, Shell } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'org.gridmoor.Shell';
const OBJECT_PATH = '/org/gridmoor/Shell';
const PROGRAM = 'gridmoor-instance';
const MAX_WRITES = 512;
const MAX_DEADLINE_MS = 5000;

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
    <method name="Maximize"><arg type="t" direction="in" name="id"/></method>
    <method name="GrabAccelerator">
      <arg type="s" direction="in" name="accelerator"/>
      <arg type="u" direction="out" name="action"/>
    </method>
    <method name="UngrabAccelerator"><arg type="u" direction="in" name="action"/></method>
    <signal name="Changed"><arg type="s" name="what"/></signal>
    <signal name="AcceleratorActivated"><arg type="u" name="action"/></signal>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

// Accelerators as GTK writes them, built by Gridmoor from its own table: modifiers and one key.
const ACCELERATOR = /^(<(Control|Alt|Shift|Super)>){0,4}([a-z0-9]|Return|space|Left|Right|Up|Down)$/;

function rectOf(r) {
    return [r.x, r.y, r.width, r.height];
}

function kindOf(w) {
    switch (w.get_window_type()) {
    case Meta.WindowType.NORMAL: return 'normal';
    case Meta.WindowType.DIALOG:
    case Meta.WindowType.MODAL_DIALOG: return 'dialog';
    default: return 'other';
    }
}

function describe(w, tracker) {
    const app = tracker.get_window_app(w);
    let appId = app ? app.get_id() || '' : '';
    // Windows the shell could not match get a made-up id; the class names them better.
    if (appId.startsWith('window:')) appId = '';
    if (appId.endsWith('.desktop')) appId = appId.slice(0, -'.desktop'.length);
    const workspace = w.get_workspace();
    const active = global.workspace_manager.get_active_workspace();
    const maximized = w.get_maximized() === Meta.MaximizeFlags.BOTH;
    return {
        id: String(w.get_id()),
        pid: w.get_pid(),
        caption: w.get_title() || '',
        app: appId,
        cls: w.get_wm_class() || '',
        frame: rectOf(w.get_frame_rect()),
        minimized: w.minimized,
        maximized,
        screen: w.get_monitor(),
        here: w.is_on_all_workspaces() || workspace === null || workspace === active,
        kind: w.allows_move() || w.allows_resize() ? kindOf(w) : 'other',
        transient: w.get_transient_for() !== null,
        skip: w.is_skip_taskbar(),
        min: [0, 0],
        max: [0, 0],
    };
}

function windows() {
    const list = global.get_window_actors().map(a => a.meta_window).filter(w => w !== null);
    return global.display.sort_windows_by_stacking(list);
}

function findWindow(id) {
    const wanted = String(id);
    return windows().find(w => String(w.get_id()) === wanted) || null;
}

function monitors() {
    const out = [];
    const workspace = global.workspace_manager.get_active_workspace();
    const n = global.display.get_n_monitors();
    // The primary monitor first: Gridmoor's main screen.
    const order = [Main.layoutManager.primaryIndex];
    for (let i = 0; i < n; ++i) if (i !== Main.layoutManager.primaryIndex) order.push(i);
    for (const i of order) {
        out.push({
            index: i,
            frame: rectOf(global.display.get_monitor_geometry(i)),
            work: rectOf(workspace.get_work_area_for_monitor(i)),
        });
    }
    return out;
}

class Bridge {
    constructor() {
        this._tracker = Shell.WindowTracker.get_default();
        this._trusted = new Map();  // unique bus name -> whether it is Gridmoor of this user
        this._grabs = new Map();    // action -> owner's unique name
        this._watches = new Map();  // owner's unique name -> watch id
        this._signals = [];
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._ownerId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        const changed = what => () => this._exported.emit_signal('Changed', new GLib.Variant('(s)', [what]));
        this._connect(global.display, 'notify::focus-window', changed('focus'));
        this._connect(global.display, 'window-created', (_d, w) => {
            // A window's frame is its own only once it is shown; earlier writes are overwritten.
            const actor = w.get_compositor_private();
            if (actor) {
                const id = actor.connect('first-frame', () => {
                    actor.disconnect(id);
                    changed('windows')();
                });
            } else {
                changed('windows')();
            }
        });
        this._connect(global.display, 'workareas-changed', changed('monitors'));
        this._connect(Main.layoutManager, 'monitors-changed', changed('monitors'));
        this._connect(global.workspace_manager, 'active-workspace-changed', changed('windows'));
        this._connect(global.display, 'accelerator-activated', (_d, action) => {
            if (this._grabs.has(action))
                this._exported.emit_signal('AcceleratorActivated', new GLib.Variant('(u)', [action]));
        });
    }

    destroy() {
        for (const action of this._grabs.keys()) global.display.ungrab_accelerator(action);
        this._grabs.clear();
        for (const id of this._watches.values()) Gio.bus_unwatch_name(id);
        this._watches.clear();
        for (const [object, id] of this._signals) object.disconnect(id);
        this._signals = [];
        Gio.bus_unown_name(this._ownerId);
        this._exported.unexport();
    }

    _connect(object, signal, callback) {
        this._signals.push([object, object.connect(signal, callback)]);
    }

    // Only the Gridmoor program of the user the shell runs for may call: its process's
    // executable is named so and belongs to the same user.
    _trust(invocation) {
        const sender = invocation.get_sender();
        if (this._trusted.has(sender)) return this._trusted.get(sender);
        let ok = false;
        try {
            const bus = Gio.DBus.session;
            const ask = method => bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                'org.freedesktop.DBus', method, new GLib.Variant('(s)', [sender]),
                new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, 1000, null).deepUnpack()[0];
            const pid = ask('GetConnectionUnixProcessID');
            const uid = ask('GetConnectionUnixUser');
            const exe = GLib.file_read_link(`/proc/${pid}/exe`);
            ok = uid === new Gio.Credentials().get_unix_user() && GLib.path_get_basename(exe) === PROGRAM;
        } catch (e) {
            ok = false;
        }
        this._trusted.set(sender, ok);
        return ok;
    }

    _refuse(invocation) {
        invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
            'This interface answers only the Gridmoor program of this user');
    }

    GetStateAsync(_params, invocation) {
        if (!this._trust(invocation)) return this._refuse(invocation);
        const focus = global.display.get_focus_window();
        const state = {
            type: 'state',
            windows: windows().map(w => describe(w, this._tracker)),
            screens: monitors(),
            active: focus ? String(focus.get_id()) : '',
        };
        invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(state)]));
    }

    MoveFramesAsync([text, deadlineMs], invocation) {
        if (!this._trust(invocation)) return this._refuse(invocation);
        let writes;
        try {
            writes = JSON.parse(text);
        } catch (e) {
            return invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'writes are not JSON');
        }
        const valid = Array.isArray(writes) && writes.length <= MAX_WRITES && writes.every(w =>
            w && typeof w.id === 'string' && /^[0-9]+$/.test(w.id) && Array.isArray(w.frame) &&
            w.frame.length === 4 && w.frame.every(n => Number.isInteger(n) && Math.abs(n) < 100000) &&
            w.frame[2] > 0 && w.frame[3] > 0);
        if (!valid)
            return invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'malformed writes');
        const deadline = Math.min(Math.max(deadlineMs, 0), MAX_DEADLINE_MS);
        const waiting = [];
        for (const write of writes) {
            const w = findWindow(write.id);
            if (!w) continue;
            const [x, y, width, height] = write.frame;
            if (w.get_maximized()) w.unmaximize(Meta.MaximizeFlags.BOTH);
            if (w.is_fullscreen()) w.unmake_fullscreen();
            const before = w.get_frame_rect();
            w.move_resize_frame(false, x, y, width, height);
            waiting.push({ w, before, target: write.frame });
        }
        // A window has answered when its frame is the one written, or when its client chose a
        // size of its own after the write (size steps, a minimum).
        const answered = entry => {
            const r = entry.w.get_frame_rect();
            if (r.x === entry.target[0] && r.y === entry.target[1] && r.width === entry.target[2] &&
                r.height === entry.target[3])
                return true;
            return r.width !== entry.before.width || r.height !== entry.before.height;
        };
        let timeout = 0;
        const ids = [];
        const finish = () => {
            if (timeout === -1) return;
            if (timeout) GLib.source_remove(timeout);
            timeout = -1;
            for (const [w, id] of ids) w.disconnect(id);
            const out = waiting.filter(e => !e.gone).map(e => describe(e.w, this._tracker));
            invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(out)]));
        };
        const check = () => {
            if (waiting.every(e => e.gone || answered(e))) finish();
        };
        for (const entry of waiting) {
            for (const signal of ['size-changed', 'position-changed'])
                ids.push([entry.w, entry.w.connect(signal, check)]);
            ids.push([entry.w, entry.w.connect('unmanaged', () => {
                entry.gone = true;
                check();
            })]);
        }
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, deadline, () => {
            timeout = 0;
            finish();
            return GLib.SOURCE_REMOVE;
        });
        check();
    }

    ActivateAsync([id], invocation) {
        this._onWindow(id, invocation, w => Main.activateWindow(w));
    }

    RaiseAsync([id], invocation) {
        this._onWindow(id, invocation, w => w.raise());
    }

    MaximizeAsync([id], invocation) {
        this._onWindow(id, invocation, w => w.maximize(Meta.MaximizeFlags.BOTH));
    }

    _onWindow(id, invocation, act) {
        if (!this._trust(invocation)) return this._refuse(invocation);
        const w = findWindow(id);
        if (w) act(w);
        invocation.return_value(null);
    }

    GrabAcceleratorAsync([accelerator], invocation) {
        if (!this._trust(invocation)) return this._refuse(invocation);
        if (typeof accelerator !== 'string' || !ACCELERATOR.test(accelerator))
            return invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'malformed accelerator');
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action !== Meta.KeyBindingAction.NONE) {
            const owner = invocation.get_sender();
            this._grabs.set(action, owner);
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.ALL);
            this._watchOwner(owner);
        }
        invocation.return_value(new GLib.Variant('(u)', [action]));
    }

    UngrabAcceleratorAsync([action], invocation) {
        if (!this._trust(invocation)) return this._refuse(invocation);
        if (this._grabs.get(action) === invocation.get_sender()) {
            global.display.ungrab_accelerator(action);
            this._grabs.delete(action);
        }
        invocation.return_value(null);
    }

    // Grabs go when the program that made them leaves the bus, however it ended.
    _watchOwner(owner) {
        if (this._watches.has(owner)) return;
        this._watches.set(owner, Gio.bus_watch_name_on_connection(Gio.DBus.session, owner,
            Gio.BusNameWatcherFlags.NONE, null, () => {
                for (const [action, who] of [...this._grabs]) {
                    if (who !== owner) continue;
                    global.display.ungrab_accelerator(action);
                    this._grabs.delete(action);
                }
                Gio.bus_unwatch_name(this._watches.get(owner));
                this._watches.delete(owner);
                this._trusted.delete(owner);
            }));
    }

    get Version() {
        return 1;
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

function init() {
    return new Extension();
}
