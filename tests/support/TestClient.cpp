// A tiny X client for tests: windows of chosen type, title, size, hints and struts.
//
// Options: --title TEXT (_NET_WM_NAME, and WM_NAME when ASCII), --latin1-name TEXT (only WM_NAME,
// as STRING), --type normal|dialog|utility|dock|splash, --size WxH, --pos X,Y, --fixed (min = max
// size), --min-size WxH (a minimum size in WM_NORMAL_HINTS), --aspect X:Y,X:Y (the smallest and
// largest width:height in WM_NORMAL_HINTS), --frame-extents L,R,T,B (margins it draws itself,
// _GTK_FRAME_EXTENTS, and no decorations from the manager), --count N (N windows),
// --dialog TITLE (plus a dialog transient for the first window),
// --no-pid, --class INSTANCE,CLASS, --strut L,R,T,B,LS,LE,RS,RE,TS,TE,BS,BE (a dock with
// _NET_WM_STRUT_PARTIAL), --maximized, --skip-taskbar, --unmanaged (override-redirect: no window
// manager lists or frames it). It then waits until it is killed.
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns command-line options into X windows with matching properties, then keeps them alive by
// waiting on the connection. main fills one Options, connects, and calls makeWindow for each
// window and then for the optional dialog, which needs the first window's id. makeWindow sends its
// properties through setProperty, which looks up names with atom; these share the global
// connection, so it must be open before they run. Windows are mapped only once their properties
// are set, and the final flush sends what is still buffered.
struct Options {
    std::string title = "test client";
    std::string latin1Name;
    bool latin1Only = false;
    std::string type = "normal";
    int width = 400, height = 300;
    int x = 0, y = 0;
    bool hasPos = false;
    bool fixed = false;
    int minWidth = 0, minHeight = 0;
    int aspect[4] = {};  // smallest then largest, each width:height
    std::vector<std::uint32_t> frameExtents;
    int count = 1;
    std::string dialogTitle;
    bool pid = true;
    std::string instance = "gridmoor-test-client", cls = "GridmoorTestClient";
    std::vector<std::uint32_t> strut;
    bool maximized = false;
    bool skipTaskbar = false;
    bool unmanaged = false;
};

xcb_connection_t* c;

// Each call is a round trip to the server. The 0 asks it to create a name it does not know yet, so
// XCB_ATOM_NONE comes back only when there is no reply. The reply is owned by the caller and freed
// here.
xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// `format` is the number of bits in an element and `count` the number of elements, not bytes:
// twelve strut values at format 32 are 48 bytes. A previous value is replaced.
void setProperty(xcb_window_t w, const char* name, xcb_atom_t type, int format, const void* data,
                 std::uint32_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(name), type, format, count, data);
}

// Joins a two-byte sequence into one Latin-1 byte, which holds for characters up to U+00FF: C3 A9
// gives (03 << 6) | 29 = E9, "é". Longer sequences match neither branch, neither their lead byte
// nor the bytes after it, and leave nothing in the result.
std::string utf8ToLatin1(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if ((b & 0xe0) == 0xc0 && i + 1 < in.size()) {
            out += static_cast<char>(((b & 0x1f) << 6) | (in[++i] & 0x3f));
        }
    }
    return out;
}

xcb_window_t makeWindow(const Options& o, const std::string& title, const std::string& type,
                        xcb_window_t transientFor) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // The values must stand in the order of the mask's bits, lowest first: background pixel, then
    // override-redirect.
    const std::uint32_t values[] = {screen->white_pixel, o.unmanaged ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, o.x, o.y, o.width, o.height, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Here `title` is not used at all, so a reader finds no _NET_WM_NAME and has to fall back on
    // WM_NAME.
    if (o.latin1Only) {
        const std::string bytes = utf8ToLatin1(o.latin1Name);
        setProperty(w, "WM_NAME", XCB_ATOM_STRING, 8, bytes.data(), bytes.size());
    } else {
        setProperty(w, "_NET_WM_NAME", atom("UTF8_STRING"), 8, title.data(), title.size());
        // WM_NAME of type STRING is read as Latin-1, so the UTF-8 bytes of any other title would
        // show as wrong characters there.
        bool ascii = true;
        for (unsigned char ch : title)
            ascii = ascii && ch < 0x80;
        if (ascii) setProperty(w, "WM_NAME", XCB_ATOM_STRING, 8, title.data(), title.size());
    }
    // WM_CLASS is two strings, each with its own terminating null. Adding '\0' as a char keeps it
    // in the string, and size() counts it: "a" and "b" make 4 bytes.
    const std::string wmClass = o.instance + '\0' + o.cls + '\0';
    setProperty(w, "WM_CLASS", XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
    char host[HOST_NAME_MAX + 1] = {};
    // The array is zeroed and its last byte is never offered to gethostname, so strlen finds an
    // end even when the name is cut.
    gethostname(host, sizeof host - 1);
    setProperty(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8, host, std::strlen(host));
    if (o.pid) {
        const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
        setProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    // "dialog" becomes _NET_WM_WINDOW_TYPE_DIALOG. The type is not checked against a list; an
    // unknown word simply becomes a new atom.
    const std::string typeName = "_NET_WM_WINDOW_TYPE_" + [&] {
        std::string t = type;
        for (char& ch : t)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    }();
    const xcb_atom_t typeAtom = atom(typeName.c_str());
    setProperty(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &typeAtom, 1);
    if (transientFor != XCB_WINDOW_NONE)
        setProperty(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 32, &transientFor, 1);

    xcb_size_hints_t hints{};
    // The 1 marks the position as chosen by the user rather than the program, which window
    // managers are more ready to respect.
    if (o.hasPos) xcb_icccm_size_hints_set_position(&hints, 1, o.x, o.y);
    xcb_icccm_size_hints_set_size(&hints, 1, o.width, o.height);
    // An equal minimum and maximum leave no room to resize. --fixed wins over --min-size when both
    // are given.
    if (o.fixed) {
        xcb_icccm_size_hints_set_min_size(&hints, o.width, o.height);
        xcb_icccm_size_hints_set_max_size(&hints, o.width, o.height);
    } else if (o.minWidth > 0 && o.minHeight > 0) {
        xcb_icccm_size_hints_set_min_size(&hints, o.minWidth, o.minHeight);
    }
    // All four numbers must be positive: "4:3" alone leaves the second pair at 0, and no aspect
    // hint is set.
    if (o.aspect[0] > 0 && o.aspect[1] > 0 && o.aspect[2] > 0 && o.aspect[3] > 0)
        xcb_icccm_size_hints_set_aspect(&hints, o.aspect[0], o.aspect[1], o.aspect[2], o.aspect[3]);
    xcb_icccm_set_wm_normal_hints(c, w, &hints);
    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(c, w, &wmHints);

    // A client writes _NET_WM_STATE itself only before mapping; on a mapped window it would have
    // to ask the manager by message. A dialog with a parent is not maximized along with it.
    std::vector<xcb_atom_t> states;
    if (o.maximized && transientFor == XCB_WINDOW_NONE) {
        states.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        states.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    if (o.skipTaskbar) states.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    if (!states.empty())
        setProperty(w, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, states.data(), states.size());
    if (o.frameExtents.size() == 4) {
        // Drawn by the client itself, as toolkits do where the manager draws no decorations.
        setProperty(w, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, o.frameExtents.data(), 4);
        const std::uint32_t motif[5] = {2 /* decorations given */, 0, 0 /* none */, 0, 0};
        setProperty(w, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"), 32, motif, 5);
    }
    if (o.strut.size() == 12) {
        setProperty(w, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, 32, o.strut.data(), 12);
        // The first four of the twelve values are the left, right, top and bottom widths, which is
        // all the older property holds, so the same array serves both.
        setProperty(w, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, 32, o.strut.data(), 4);
    }
    // Last, so that the window manager finds the type, hints and states when it handles the map
    // request.
    xcb_map_window(c, w);
    return w;
}

// Reads decimal numbers with one separator character between them: "10,20" gives 10, stops at the
// comma, steps over it and gives 20. Empty text gives an empty list. The callers' size checks in
// makeWindow then ignore lists that do not have exactly 4 or 12 values.
std::vector<std::uint32_t> numbers(const char* text) {
    std::vector<std::uint32_t> out;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        out.push_back(static_cast<std::uint32_t>(std::strtoul(p, &end, 10)));
        p = *end == '\0' ? end : end + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option at the very end without its value reads an empty string instead of running
        // past argv.
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--title")
            o.title = next, ++i;
        else if (a == "--latin1-name")
            o.latin1Name = next, o.latin1Only = true, ++i;
        else if (a == "--type")
            o.type = next, ++i;
        else if (a == "--size")
            std::sscanf(next, "%dx%d", &o.width, &o.height), ++i;
        else if (a == "--pos")
            std::sscanf(next, "%d,%d", &o.x, &o.y), o.hasPos = true, ++i;
        else if (a == "--fixed")
            o.fixed = true;
        else if (a == "--frame-extents")
            o.frameExtents = numbers(next), ++i;
        else if (a == "--min-size")
            std::sscanf(next, "%dx%d", &o.minWidth, &o.minHeight), ++i;
        else if (a == "--aspect")
            std::sscanf(next, "%d:%d,%d:%d", &o.aspect[0], &o.aspect[1], &o.aspect[2],
                        &o.aspect[3]),
                ++i;
        else if (a == "--count")
            o.count = std::atoi(next), ++i;
        else if (a == "--dialog")
            o.dialogTitle = next, ++i;
        else if (a == "--no-pid")
            o.pid = false;
        else if (a == "--class") {
            const std::string v = next;
            // "a,b" gives instance "a" and class "b". Without a comma find returns npos, and npos
            // + 1 wraps to 0, so both get the whole text.
            o.instance = v.substr(0, v.find(','));
            o.cls = v.substr(v.find(',') + 1);
            ++i;
        } else if (a == "--strut")
            o.strut = numbers(next), o.type = "dock", ++i;
        else if (a == "--maximized")
            o.maximized = true;
        else if (a == "--skip-taskbar")
            o.skipTaskbar = true;
        else if (a == "--unmanaged")
            o.unmanaged = true;
        else {
            std::fprintf(stderr, "gridmoor_test_client: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(c)) return 1;
    xcb_window_t first = XCB_WINDOW_NONE;
    for (int i = 0; i < o.count; ++i) {
        // The number is added only when there are several: "--title doc --count 2" gives "doc 1"
        // and "doc 2".
        const std::string title = o.count == 1 ? o.title : o.title + " " + std::to_string(i + 1);
        const xcb_window_t w = makeWindow(o, title, o.type, XCB_WINDOW_NONE);
        if (first == XCB_WINDOW_NONE) first = w;
    }
    if (!o.dialogTitle.empty()) {
        // The dialog takes over the other options, such as class and pid, but has its own size and
        // can be resized.
        Options d = o;
        d.fixed = false;
        d.width = 200;
        d.height = 120;
        makeWindow(d, o.dialogTitle, "dialog", first);
    }
    // Waiting for events does not send buffered requests; without this the last window might never
    // be mapped.
    xcb_flush(c);
    // The events themselves are dropped. The wait returns null once the connection breaks, for
    // example when the X server ends, and the client then exits.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c))
        std::free(e);
    xcb_disconnect(c);
    return 0;
}
