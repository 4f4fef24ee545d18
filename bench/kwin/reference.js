// The minimal reference for the KWin benchmark: moves windows, named by caption, to the frames it
// is given and says when all have landed. It knows nothing of Gridmoor.
var service = "org.gridmoor.BenchReference";
var path = "/Reference";
var iface = "org.gridmoor.BenchReference";

var pending = {};
var left = 0;

function same(g, f) {
    return g.x === f[0] && g.y === f[1] && g.width === f[2] && g.height === f[3];
}

function check(client) {
    var wanted = pending[client.caption];
    if (!wanted || !same(client.frameGeometry, wanted)) return;
    delete pending[client.caption];
    if (--left === 0) callDBus(service, path, iface, "Landed");
}

function watch(client) {
    client.frameGeometryChanged.connect(function () { check(client); });
}

function frames() {
    var out = {};
    var clients = workspace.clientList();
    for (var i = 0; i < clients.length; ++i) {
        var g = clients[i].frameGeometry;
        out[clients[i].caption] = [g.x, g.y, g.width, g.height];
    }
    return out;
}

function next() {
    callDBus(service, path, iface, "Next", function (text) {
        var request = JSON.parse(text);
        if (request.report) {
            callDBus(service, path, iface, "Frames", JSON.stringify(frames()));
        } else {
            pending = {};
            left = 0;
            var clients = workspace.clientList();
            for (var i = 0; i < clients.length; ++i) {
                var f = request.frames[clients[i].caption];
                if (!f || same(clients[i].frameGeometry, f)) continue;
                pending[clients[i].caption] = f;
                ++left;
                clients[i].frameGeometry = { x: f[0], y: f[1], width: f[2], height: f[3] };
            }
            if (left === 0) callDBus(service, path, iface, "Landed");
        }
        next();
    });
}

var existing = workspace.clientList();
for (var i = 0; i < existing.length; ++i) watch(existing[i]);
workspace.clientAdded.connect(watch);
next();
