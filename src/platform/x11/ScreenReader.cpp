// The monitors of the X screen as RandR describes them, their EDID identities and work areas.
#include "platform/x11/ScreenReader.h"

#include <algorithm>

#include "platform/x11/WindowFacts.h"

namespace gridmoor::x11 {
namespace {

// Strut spans and monitor edges are both root coordinates. A span of 0 to 1919 crosses a monitor
// from 0 to 1920 but not its neighbour from 1920 on, since 1919 >= 1920 fails.
bool spansCross(std::uint32_t start, std::uint32_t end, double from, double to) {
    // The strut's span is inclusive; the monitor's is half-open.
    return static_cast<double>(start) < to && static_cast<double>(end) >= from;
}

// Takes the running hash, so that several fields can be chained into one value. The multiplication
// wraps at 32 bits, as the hash requires.
std::uint32_t fnv1a(std::uint32_t hash, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

// Sends the requests for all monitors before waiting for their replies, so the waiting does not
// grow with each monitor. The list comes back empty only when the connection is dead or the root's
// geometry cannot be read either.
std::vector<Monitor> readMonitors(X11Connection& conn) {
    std::vector<Monitor> monitors;
    if (!conn.alive()) return monitors;
    xcb_connection_t* c = conn.xcb();
    auto rootGeometry = xcb_get_geometry(c, conn.root());
    if (conn.hasRandr()) {
        // The 1 asks for active monitors only.
        auto reply = conn.get<xcb_randr_get_monitors_reply_t>(
            xcb_randr_get_monitors(c, conn.root(), 1).sequence);
        if (reply) {
            const X11Connection::Batch batch(conn);
            // Both lists get one entry per monitor, in the order of `monitors`, so one index
            // serves all three.
            std::vector<unsigned> nameCookies, edidCookies;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                Monitor mon;
                mon.root = Rect{double(m->x), double(m->y), double(m->width), double(m->height)};
                mon.primary = m->primary != 0;
                monitors.push_back(mon);
                nameCookies.push_back(xcb_get_atom_name(c, m->name).sequence);
                const int outputs = xcb_randr_monitor_info_outputs_length(m);
                // The first output's EDID stands for the whole monitor, and 0 marks a monitor
                // without outputs, for which nothing was asked. The length counts 4-byte units: 64
                // reads up to 256 bytes.
                edidCookies.push_back(outputs > 0
                                          ? xcb_randr_get_output_property(
                                                c, xcb_randr_monitor_info_outputs(m)[0],
                                                conn.atoms().edid, XCB_ATOM_ANY, 0, 64, 0, 0)
                                                .sequence
                                          : 0);
            }
            for (std::size_t i = 0; i < monitors.size(); ++i) {
                if (auto name = conn.get<xcb_get_atom_name_reply_t>(nameCookies[i])) {
                    monitors[i].name.assign(xcb_get_atom_name_name(name.get()),
                                            xcb_get_atom_name_name_length(name.get()));
                }
                if (edidCookies[i] == 0) continue;
                auto prop = conn.get<xcb_randr_get_output_property_reply_t>(edidCookies[i]);
                // Only in format 8 does num_items count bytes, which the span's length relies on.
                if (prop && prop->format == 8) {
                    monitors[i].edid = parseEdid(std::span<const std::uint8_t>(
                        xcb_randr_get_output_property_data(prop.get()), prop->num_items));
                }
            }
        }
    }
    auto root = conn.get<xcb_get_geometry_reply_t>(rootGeometry.sequence);
    // Without RandR, or when it lists nothing, the whole root counts as one primary monitor with
    // no EDID.
    if (monitors.empty() && root) {
        monitors.push_back(
            Monitor{"screen", Rect{0, 0, double(root->width), double(root->height)}, true, {}});
    }
    // Puts the primary monitor first, because describeScreens and mainOrigin take the front one as
    // the main screen. The others keep the server's order, and its first one leads when none is
    // primary.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const Monitor& m) { return m.primary; });
    return monitors;
}

// Works in two rounds, since the windows to ask about are known only once the tree has arrived.
// Windows in `listed` are left out of the struts returned.
ReservedSpace readReservedSpace(X11Connection& conn, const std::vector<xcb_window_t>& listed,
                                std::optional<std::uint32_t> desktop) {
    ReservedSpace space;
    if (!conn.alive()) return space;
    xcb_connection_t* c = conn.xcb();
    xcb_ewmh_connection_t* e = conn.ewmh();
    const X11Connection::Batch batch(conn);
    const unsigned treeCookie = xcb_query_tree(c, conn.root()).sequence;
    // The property holds four values per desktop and the offset counts those values: desktop 2
    // starts at 8. An unknown desktop reads the first.
    const unsigned workAreaCookie = xcb_get_property(c, 0, conn.root(), e->_NET_WORKAREA,
                                                     XCB_ATOM_CARDINAL, 4 * desktop.value_or(0), 4)
                                        .sequence;
    auto tree = conn.get<xcb_query_tree_reply_t>(treeCookie);
    auto workArea = conn.get<xcb_get_property_reply_t>(workAreaCookie);
    if (auto v = cardinals(workArea.get()); v && v->size() >= 4) {
        // The position travels as unsigned but may be negative: 0xFFFFFFFF has to become -1, not
        // 4294967295.
        const Rect area{double(static_cast<std::int32_t>((*v)[0])),
                        double(static_cast<std::int32_t>((*v)[1])), double((*v)[2]),
                        double((*v)[3])};
        if (area.width > 0 && area.height > 0) space.workArea = area;
    }
    // A work area already read is still returned when the tree is not.
    if (!tree) return space;

    // Points into the tree's reply, so it is valid only while `tree` lives.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (std::find(listed.begin(), listed.end(), children[i]) == listed.end())
            windows.push_back(children[i]);
    struct Cookies {
        unsigned attributes, partial, full;
    };
    std::vector<Cookies> cookies;
    const std::uint32_t mask = clientEventMask;  // the cache's own, which this must not narrow
    // Events are selected before the properties are read. The server handles requests in order, so
    // a change covered by the mask cannot slip in unnoticed between the two.
    for (xcb_window_t w : windows)
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    for (xcb_window_t w : windows)
        cookies.push_back(
            {xcb_get_window_attributes(c, w).sequence,
             xcb_get_property(c, 0, w, e->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0, 12).sequence,
             xcb_get_property(c, 0, w, e->_NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4).sequence});
    // All three replies are collected before a window can be skipped, so none stays behind in the
    // connection's queue. A window destroyed since the tree was read has no attributes and drops
    // out here.
    for (const Cookies& k : cookies) {
        auto attributes = conn.get<xcb_get_window_attributes_reply_t>(k.attributes);
        auto partial = conn.get<xcb_get_property_reply_t>(k.partial);
        auto full = conn.get<xcb_get_property_reply_t>(k.full);
        // A hidden panel reserves nothing.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (auto v = cardinals(partial.get()); v && v->size() >= 12) {
            Strut s{};
            std::copy_n(v->begin(), 12, s.begin());
            space.unlistedStruts.push_back(s);
        } else if (auto v = cardinals(full.get()); v && v->size() >= 4) {
            // The older property has no spans, so each edge gets 0 to the largest value, its whole
            // length.
            space.unlistedStruts.push_back(
                Strut{(*v)[0], (*v)[1], (*v)[2], (*v)[3], 0, ~0u, 0, ~0u, 0, ~0u, 0, ~0u});
        }
    }
    return space;
}

// Struts say which stretch of an edge they cover, while the work area is one rectangle for the
// whole root. So an edge of the work area counts only where it reaches further in than the struts
// explain. With a 30 pixel top panel over the left of two monitors and a work area starting at y
// 30, 30 > 30 fails and the right monitor keeps its full height. A work area starting at 50 would
// lower the top of both.
Rect visibleArea(const Rect& m, std::span<const Strut> struts, Size root,
                 std::optional<Rect> workArea) {
    double minX = m.minX(), maxX = m.maxX(), minY = m.minY(), maxY = m.maxY();
    if (workArea) {
        // How far the struts reach in from each edge of the root: what the work area owes them.
        double left = 0, right = 0, top = 0, bottom = 0;
        for (const Strut& s : struts) {
            left = std::max(left, double(s[0]));
            right = std::max(right, double(s[1]));
            top = std::max(top, double(s[2]));
            bottom = std::max(bottom, double(s[3]));
        }
        const Rect& w = *workArea;
        if (w.minX() > left) minX = std::max(minX, w.minX());
        // The margin is measured from the root's far edge: a root 3840 wide with a work area
        // ending at 3780 leaves 60.
        if (root.width - w.maxX() > right) maxX = std::min(maxX, w.maxX());
        if (w.minY() > top) minY = std::max(minY, w.minY());
        if (root.height - w.maxY() > bottom) maxY = std::min(maxY, w.maxY());
    }
    // Struts are measured from the root's edges, not the monitor's. With a root 1440 high, a
    // bottom strut of 40 sets the limit at 1400, which takes nothing from a monitor ending at
    // 1080.
    for (const Strut& s : struts) {
        if (s[0] > 0 && spansCross(s[4], s[5], m.minY(), m.maxY()))
            minX = std::max(minX, static_cast<double>(s[0]));
        if (s[1] > 0 && spansCross(s[6], s[7], m.minY(), m.maxY()))
            maxX = std::min(maxX, root.width - s[1]);
        if (s[2] > 0 && spansCross(s[8], s[9], m.minX(), m.maxX()))
            minY = std::max(minY, static_cast<double>(s[2]));
        if (s[3] > 0 && spansCross(s[10], s[11], m.minX(), m.maxX()))
            maxY = std::min(maxY, root.height - s[3]);
    }
    // Struts that leave no room give an area of zero size, never a negative one.
    maxX = std::max(maxX, minX);
    maxY = std::max(maxY, minY);
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

// Expects the main monitor first, as readMonitors returns it, and keeps the order given.
std::vector<Screen> describeScreens(const std::vector<Monitor>& monitors,
                                    std::span<const Strut> struts, Size rootSize,
                                    std::optional<Rect> workArea) {
    std::vector<Screen> screens;
    if (monitors.empty()) return screens;
    const Rect main = monitors.front().root;
    // Turns root coordinates, where y grows downward, into ones growing upward from the main
    // monitor's bottom left corner. Beside a main monitor 1080 high, one 1024 high with its top
    // level lands at y = 1080 - 0 - 1024 = 56.
    auto flip = [&](const Rect& r) {
        return Rect{r.x - main.x, main.height - (r.y - main.y) - r.height, r.width, r.height};
    };
    for (const Monitor& m : monitors) {
        Screen s;
        s.id = m.name;
        s.frame = flip(m.root);
        s.visibleFrame = flip(visibleArea(m.root, struts, rootSize, workArea));
        if (m.edid) {
            s.vendor = m.edid->vendor;
            s.model = m.edid->product;
            s.serial = m.edid->serial;
        }
        // The number is derived from the name and EDID values alone, so it does not depend on the
        // monitor's position or place in the list. The name tells apart two displays whose EDID
        // values are equal.
        std::uint32_t hash = 2166136261u;
        hash = fnv1a(hash, m.name.data(), m.name.size());
        for (std::uint32_t v : {s.vendor, s.model, s.serial})
            hash = fnv1a(hash, &v, sizeof v);
        // Keeps 0 from ever being a screen's number.
        s.number = hash == 0 ? 1 : hash;
        s.localizedName = m.edid && !m.edid->name.empty() ? m.edid->name : m.name;
        screens.push_back(std::move(s));
    }
    return screens;
}

// Reads on first use and keeps the result, even an empty one. Callers get a reference to the
// cache's own list, so one who compares against it after a reset needs a copy, as Notifications
// keeps.
const std::vector<Monitor>& MonitorCache::monitors() {
    if (!monitors_) {
        monitors_ = readMonitors(conn_);
        // The size from the connection's setup dates from connecting and misses later resizes, so
        // it serves only when the geometry request fails.
        Size root{double(conn_.screen()->width_in_pixels),
                  double(conn_.screen()->height_in_pixels)};
        if (auto g = conn_.get<xcb_get_geometry_reply_t>(
                xcb_get_geometry(conn_.xcb(), conn_.root()).sequence))
            root = Size{double(g->width), double(g->height)};
        rootSize_ = root;
    }
    return *monitors_;
}

Size MonitorCache::rootSize() {
    // Called for its effect: it fills rootSize_ along with the list.
    monitors();
    return rootSize_;
}

// The same point describeScreens measures from, in root coordinates: (1920, 0) for a primary
// monitor to the right of one 1920 wide.
Point MonitorCache::mainOrigin() {
    const auto& all = monitors();
    if (all.empty()) return {};
    return Point{all.front().root.x, all.front().root.y};
}

}  // namespace gridmoor::x11
