// Gridmoor's side inside KWin: reports windows and screens to the Gridmoor instance over D-Bus
// and carries out the frame writes and activations it asks for. It decides nothing itself.
//
// KWin scripts cannot be called over D-Bus, so the script calls the instance for its commands
// (Poll) and the instance answers when it has some. While work flows the script keeps one such
// call open; when the instance has had nothing for a while it answers with none and the script
// stops asking, until the instance wakes it through a shortcut that has no key. Everything the
// script sees goes out through Post. Both carry JSON text.

var service = "org.gridmoor.KWinBridge";
var path = "/Bridge";
var iface = "org.gridmoor.KWinBridge1";

var maximized = {};  // internalId -> true while KWin has the window maximized both ways
var watched = {};    // internalId -> true once its signals are connected

function idOf(client) { return client.internalId.toString(); }

function rect(r) { return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)]; }

function onThisDesktop(client) {
    return client.onAllDesktops || client.desktop === workspace.currentDesktop || client.desktop === -1;
}

function describe(client) {
    return {
        id: idOf(client),
        pid: client.pid,
        caption: client.caption,
        app: client.desktopFileName || "",
        cls: client.resourceClass ? client.resourceClass.toString() : "",
        frame: rect(client.frameGeometry),
        // KWin 5.27 gives scripts no client area; what the client draws is the nearest.
        client: rect(client.clientGeometry || client.bufferGeometry),
        minimized: client.minimized,
        maximized: maximized[idOf(client)] === true,
        screen: client.screen,
        here: onThisDesktop(client),
        // Panels (layer-shell) read as normal windows that can be neither moved nor resized.
        kind: client.dialog ? "dialog"
              : (client.normalWindow && (client.moveable || client.resizeable)) ? "normal" : "other",
        transient: client.transient === true,
        skip: client.skipTaskbar === true,
        min: [client.minSize.width, client.minSize.height],
        max: [client.maxSize.width, client.maxSize.height]
    };
}

function post(message) {
    callDBus(service, path, iface, "Post", JSON.stringify(message));
}

function screens() {
    var list = [];
    for (var i = 0; i < workspace.numScreens; ++i) {
        list.push({
            frame: rect(workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop)),
            work: rect(workspace.clientArea(KWin.MaximizeArea, i, workspace.currentDesktop))
        });
    }
    return list;
}

function activeId() {
    return workspace.activeClient ? idOf(workspace.activeClient) : "";
}

function watch(client) {
    var id = idOf(client);
    if (watched[id]) return;
    watched[id] = true;
    client.frameGeometryChanged.connect(function () { post({ type: "window", window: describe(client) }); });
    client.captionChanged.connect(function () { post({ type: "window", window: describe(client) }); });
    client.clientMinimized.connect(function () { post({ type: "window", window: describe(client) }); });
    client.clientUnminimized.connect(function () { post({ type: "window", window: describe(client) }); });
    client.desktopChanged.connect(function () { post({ type: "window", window: describe(client) }); });
}

function state() {
    var windows = [];
    var clients = workspace.clientList();
    for (var i = 0; i < clients.length; ++i) {
        watch(clients[i]);
        windows.push(describe(clients[i]));
    }
    return { type: "state", windows: windows, screens: screens(), active: activeId() };
}

function findClient(id) {
    var clients = workspace.clientList();
    for (var i = 0; i < clients.length; ++i)
        if (idOf(clients[i]) === id) return clients[i];
    return null;
}

// Each command names its window by id; a window that has closed since is skipped, and the
// instance learns of it from the removal it was sent.
function run(command) {
    if (command.op === "state") {
        post(state());
        return;
    }
    if (command.op === "frames") {
        var landed = [];
        for (var i = 0; i < command.writes.length; ++i) {
            var w = command.writes[i];
            var client = findClient(w.id);
            if (!client) continue;
            // A window KWin keeps maximized would be maximized again at the next work-area
            // change, whatever frame it was given.
            if (maximized[w.id]) client.setMaximize(false, false);
            if (w.minimized === false && client.minimized) client.minimized = false;
            client.frameGeometry = { x: w.frame[0], y: w.frame[1], width: w.frame[2], height: w.frame[3] };
            landed.push(describe(client));
        }
        post({ type: "written", batch: command.batch, windows: landed });
        return;
    }
    var target = findClient(command.id);
    if (!target) return;
    if (command.op === "activate") {
        workspace.activeClient = target;
    } else if (command.op === "maximize") {
        target.setMaximize(true, true);
    }
}

var polling = false;

function poll() {
    polling = true;
    callDBus(service, path, iface, "Poll", function (text) {
        polling = false;
        var commands = [];
        try {
            commands = JSON.parse(text);
        } catch (e) {
            commands = [];
        }
        for (var i = 0; i < commands.length; ++i) run(commands[i]);
        if (commands.length > 0) poll();
    });
}

registerShortcut("gridmoor-wake", "Gridmoor: take commands (no key)", "", function () {
    if (!polling) poll();
});

// A panel's exclusive zone changes the work areas, and KWin has no signal for that: they are
// reported again when windows come and go, once KWin has worked the change in.
var areaCheck = new QTimer();
areaCheck.singleShot = true;
areaCheck.interval = 100;
areaCheck.timeout.connect(function () { post({ type: "screens", screens: screens() }); });

workspace.clientAdded.connect(function (client) {
    watch(client);
    post({ type: "window", window: describe(client) });
    areaCheck.start();
});
workspace.clientRemoved.connect(function (client) {
    var id = idOf(client);
    delete maximized[id];
    delete watched[id];
    post({ type: "removed", id: id });
    areaCheck.start();
});
workspace.clientActivated.connect(function (client) {
    post({ type: "active", id: client ? idOf(client) : "" });
});
workspace.clientMaximizeSet.connect(function (client, horizontally, vertically) {
    maximized[idOf(client)] = horizontally && vertically;
    post({ type: "window", window: describe(client) });
});
workspace.currentDesktopChanged.connect(function () { post(state()); });
workspace.numberScreensChanged.connect(function () { post({ type: "screens", screens: screens() }); });
workspace.screenResized.connect(function () { post({ type: "screens", screens: screens() }); });
workspace.virtualScreenGeometryChanged.connect(function () { post({ type: "screens", screens: screens() }); });

post(state());
poll();
