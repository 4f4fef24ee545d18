// Batched reads of what the window system needs to know about client windows.
#include "platform/x11/WindowFacts.h"

#include <xcb/res.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/x11/CompoundText.h"
#include "platform/x11/X11Errors.h"

namespace gridmoor::x11 {
namespace {

// Turns raw window properties and geometry into WindowProps, WindowIdentity and WindowFrame, and
// answers questions from them. readWindowFacts sends the requests for all windows first and only
// then collects the replies, with Cookies linking the two passes; bytes and cardinals unpack
// property replies and turn missing ones into empty results. The frame it computes feeds
// allowedFrame, which uses constrainToHints to fit a wanted frame to the client's size hints. The
// props feed subroleOf, isStandard and onCurrentDesktop, which ask the server nothing. topLevels
// stands apart and climbs the window tree with requests of its own.
std::string bytes(const xcb_get_property_reply_t* r) {
    if (r == nullptr || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

// Composes the text, so that a letter sent as a base and a combining accent, such as e followed by
// U+0301, equals the single character U+00E9 when titles are compared. Bytes that are not valid
// UTF-8 become replacement characters.
std::string nfc(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

// The sequence numbers of one window's requests. A field stays 0 when its request was not sent;
// only `res` is tested for that, as the others are read under the same `which` bit that sent them.
struct Cookies {
    unsigned type = 0, transient = 0, state = 0, desktop = 0, netName = 0, wmName = 0,
             strutPartial = 0, strut = 0;
    unsigned pid = 0, machine = 0, wmClass = 0, leader = 0, res = 0, gtkId = 0, kdeFile = 0,
             bamfFile = 0;
    unsigned geometry = 0, translate = 0, extents = 0, hints = 0, margins = 0;
};

}  // namespace

bool WindowProps::hasState(xcb_atom_t atom) const {
    return std::find(states.begin(), states.end(), atom) != states.end();
}

// Clamps to the minimum and maximum, then fits the aspect ratio, then steps down to a whole
// increment. Sizes are of the client area without decorations. A hint whose flag is unset has no
// effect, so zeroed hints return `wanted` unchanged.
Size constrainToHints(const xcb_size_hints_t& h, Size wanted) {
    double size[2] = {wanted.width, wanted.height};
    const double minimum[2] = {double(h.min_width), double(h.min_height)};
    const double maximum[2] = {double(h.max_width), double(h.max_height)};
    const double increment[2] = {double(h.width_inc), double(h.height_inc)};
    const double base[2] = {double(h.base_width), double(h.base_height)};
    auto clamp = [&] {
        for (int i = 0; i < 2; ++i) {
            if ((h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && minimum[i] > 0)
                size[i] = std::max(size[i], minimum[i]);
            if ((h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) && maximum[i] > 0)
                size[i] = std::min(size[i], maximum[i]);
        }
    };
    clamp();
    if ((h.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT) && h.min_aspect_num > 0 && h.min_aspect_den > 0 &&
        h.max_aspect_num > 0 && h.max_aspect_den > 0) {
        // ICCCM: the ratio holds for the size less the base size, when there is one. Only ever
        // smaller, so the window stays in the space asked for; the height follows the width
        // last, so a manager that fits the height to the width keeps the size as it is.
        const bool based = (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) != 0;
        const double from[2] = {based ? base[0] : 0, based ? base[1] : 0};
        double width = std::max(0.0, std::floor(size[0]) - from[0]);
        double height = std::max(0.0, std::floor(size[1]) - from[1]);
        // Multiplying across avoids dividing by a height of 0. For 800x300 with no base and a
        // largest ratio of 16/9, 7200 exceeds 4800, so the width drops to floor(4800 / 9) = 533.
        if (width * h.max_aspect_den > height * h.max_aspect_num)
            width = std::floor(height * h.max_aspect_num / h.max_aspect_den);
        // The opposite case: 400x600 with a smallest ratio of 4/3 gives 1200 against 2400, so the
        // height drops to 300 and the width stays.
        if (width * h.min_aspect_den < height * h.min_aspect_num)
            height = std::floor(width * h.min_aspect_den / h.min_aspect_num);
        size[0] = width + from[0];
        size[1] = height + from[1];
        clamp();  // a minimum still wins
    }
    for (int i = 0; i < 2; ++i) {
        if ((h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) && increment[i] > 1) {
            // ICCCM: increments count from the base size, else from the minimum size.
            const double from = (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE)    ? base[i]
                                : (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) ? minimum[i]
                                                                             : 0;
            // With base 4 and increment 9, a width of 500 holds 55 whole steps and becomes 499. A
            // size at or below the start is left alone, since rounding down from there would
            // shrink it further.
            if (size[i] > from)
                size[i] = from + std::floor((size[i] - from) / increment[i]) * increment[i];
        }
    }
    return Size{size[0], size[1]};
}

// Hints speak of the client area, so the decorations come off before the check and go back on
// after. With a left and right of 1, a top of 24 and a bottom of 1, a wanted 802x625 is checked as
// 800x600. Sides can be negative for clients that draw their own shadow, which makes the checked
// size larger than the frame. The top-left corner stays as asked.
Rect allowedFrame(const WindowFrame& f, const Rect& wanted) {
    const double decoWidth = double(f.left) + f.right, decoHeight = double(f.top) + f.bottom;
    const Size client =
        constrainToHints(f.hints, Size{wanted.width - decoWidth, wanted.height - decoHeight});
    return Rect{wanted.x, wanted.y, client.width + decoWidth, client.height + decoHeight};
}

std::string subroleOf(const WindowProps& p, const xcb_ewmh_connection_t& e) {
    // The first type we know wins, as EWMH orders them by preference.
    for (xcb_atom_t type : p.types) {
        if (type == e._NET_WM_WINDOW_TYPE_NORMAL) return "AXStandardWindow";
        if (type == e._NET_WM_WINDOW_TYPE_DIALOG) return "AXDialog";
        if (type == e._NET_WM_WINDOW_TYPE_UTILITY || type == e._NET_WM_WINDOW_TYPE_TOOLBAR ||
            type == e._NET_WM_WINDOW_TYPE_MENU)
            return "AXFloatingWindow";
        if (type == e._NET_WM_WINDOW_TYPE_DOCK || type == e._NET_WM_WINDOW_TYPE_DESKTOP)
            return "AXSystemFloatingWindow";
        if (type == e._NET_WM_WINDOW_TYPE_SPLASH || type == e._NET_WM_WINDOW_TYPE_NOTIFICATION ||
            type == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
            type == e._NET_WM_WINDOW_TYPE_POPUP_MENU || type == e._NET_WM_WINDOW_TYPE_TOOLTIP ||
            type == e._NET_WM_WINDOW_TYPE_COMBO || type == e._NET_WM_WINDOW_TYPE_DND)
            return "AXUnknown";
    }
    // No known type: a window that is transient for another is taken as a dialog. An explicit
    // normal type has returned above, so it stays standard even when transient.
    return p.transient ? "AXDialog" : "AXStandardWindow";
}

bool isStandard(const WindowProps& p, const xcb_ewmh_connection_t& e) {
    return subroleOf(p, e) == "AXStandardWindow";
}

// In doubt it answers yes: a window without a desktop, or a root that names none, hides nothing.
bool onCurrentDesktop(const WindowProps& p, std::optional<std::uint32_t> current,
                      const xcb_ewmh_connection_t& e) {
    constexpr std::uint32_t allDesktops = 0xffffffff;
    if (!p.desktop || !current || *p.desktop == allDesktops) return true;
    if (p.hasState(e._NET_WM_STATE_STICKY)) return true;
    return *p.desktop == *current;
}

std::vector<xcb_window_t> topLevels(X11Connection& conn, const std::vector<xcb_window_t>& windows) {
    // Managers nest clients one or two windows deep.
    std::vector<xcb_window_t> top = windows;
    // A client two windows deep takes three rounds: two climbs, then one that finds the root as
    // the parent and ends the loop. The bound keeps a tree that changes meanwhile from holding us
    // here.
    for (int level = 0; level < 8; ++level) {
        const X11Connection::Batch batch(conn);
        std::vector<std::pair<std::size_t, unsigned>> asked;
        for (std::size_t i = 0; i < top.size(); ++i)
            if (top[i] != XCB_WINDOW_NONE)
                asked.emplace_back(i, xcb_query_tree(conn.xcb(), top[i]).sequence);
        bool climbed = false;
        for (const auto& [i, sequence] : asked) {
            auto tree = conn.get<xcb_query_tree_reply_t>(sequence);
            if (!tree || tree->parent == XCB_WINDOW_NONE) {
                top[i] = XCB_WINDOW_NONE;
            } else if (tree->parent != conn.root()) {
                top[i] = tree->parent;
                climbed = true;
            }
        }
        if (!climbed) break;
    }
    return top;
}

// Serves for any 32-bit property, window ids and atoms included. An absent property gives nullopt,
// while one of another 32-bit type than asked for gives an empty vector, as the server then sends
// no value; so callers test for both before taking an element.
std::optional<std::vector<std::uint32_t>> cardinals(const xcb_get_property_reply_t* r) {
    if (r == nullptr || r->format != 32 || r->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    return std::vector<std::uint32_t>(data, data + n);
}

// The result has one entry per window at the same index, left as constructed when the connection
// is already dead.
std::vector<WindowFacts> readWindowFacts(X11Connection& conn, std::span<const xcb_window_t> windows,
                                         unsigned which,
                                         std::span<const xcb_window_t> selectFirst) {
    std::vector<WindowFacts> facts(windows.size());
    if (!conn.alive() || windows.empty()) return facts;
    xcb_connection_t* c = conn.xcb();
    xcb_ewmh_connection_t* e = conn.ewmh();
    // The server handles requests in order, so with the mask set before the reads, a change after
    // a read brings an event. The other way round, a change between the two would go unseen.
    for (xcb_window_t w : selectFirst) {
        const std::uint32_t mask = clientEventMask;
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    }
    auto prop = [&](xcb_window_t w, xcb_atom_t atom, xcb_atom_t type, std::uint32_t length) {
        return xcb_get_property(c, 0, w, atom, type, 0, length).sequence;
    };

    const X11Connection::Batch batch(conn);
    std::vector<Cookies> cookies(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        Cookies& k = cookies[i];
        if (which & propsFacts) {
            k.type = prop(w, e->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
            k.transient = prop(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
            k.state = prop(w, e->_NET_WM_STATE, XCB_ATOM_ATOM, 32);
            k.desktop = prop(w, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1);
            k.netName = prop(w, e->_NET_WM_NAME, e->UTF8_STRING, 1024);
            k.wmName = prop(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
            k.strutPartial = prop(w, e->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 12);
            k.strut = prop(w, e->_NET_WM_STRUT, XCB_ATOM_CARDINAL, 4);
        }
        if (which & identityFacts) {
            k.pid = prop(w, e->_NET_WM_PID, XCB_ATOM_CARDINAL, 1);
            k.machine = prop(w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 64);
            k.wmClass = prop(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
            k.leader = prop(w, conn.atoms().wmClientLeader, XCB_ATOM_WINDOW, 1);
            k.gtkId = prop(w, conn.atoms().gtkApplicationId, XCB_GET_PROPERTY_TYPE_ANY, 256);
            k.kdeFile = prop(w, conn.atoms().kdeDesktopFile, XCB_GET_PROPERTY_TYPE_ANY, 256);
            k.bamfFile = prop(w, conn.atoms().bamfDesktopFile, XCB_GET_PROPERTY_TYPE_ANY, 1024);
            if (conn.hasRes()) {
                xcb_res_client_id_spec_t wanted{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                k.res = xcb_res_query_client_ids(c, 1, &wanted).sequence;
            }
        }
        if (which & frameFacts) {
            k.geometry = xcb_get_geometry(c, w).sequence;
            // xcb_get_geometry gives a place relative to the parent, often the manager's frame;
            // translating the window's own corner gives it on the root.
            k.translate = xcb_translate_coordinates(c, w, conn.root(), 0, 0).sequence;
            k.extents = prop(w, e->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
            k.hints = xcb_icccm_get_wm_normal_hints(c, w).sequence;
            k.margins = prop(w, conn.atoms().gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
        }
    }

    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        WindowFacts& f = facts[i];
        std::uint8_t err = 0;
        // Any one of these replies can reveal that the window died. That is only noted here and
        // the reading goes on; what was gathered is cleared at the end.
        auto property = [&](unsigned seq) {
            auto r = conn.get<xcb_get_property_reply_t>(seq, err);
            if (xerror::meansGone(err)) f.gone = true;
            return r;
        };
        if (which & propsFacts) {
            WindowProps p;
            auto type = property(k.type);
            if (auto v = cardinals(type.get())) p.types.assign(v->begin(), v->end());
            auto transient = property(k.transient);
            p.transient =
                cardinals(transient.get()).value_or(std::vector<std::uint32_t>{}).size() > 0;
            auto state = property(k.state);
            if (auto v = cardinals(state.get())) p.states.assign(v->begin(), v->end());
            auto desktop = property(k.desktop);
            if (auto v = cardinals(desktop.get()); v && !v->empty()) p.desktop = (*v)[0];
            auto netName = property(k.netName);
            auto wmName = property(k.wmName);
            // The UTF-8 name wins even when it is empty. An absent one has another type and falls
            // through to WM_NAME, whose type names its encoding; types not listed are read as
            // Latin-1.
            if (netName && netName->type == e->UTF8_STRING && netName->format == 8) {
                p.title = nfc(bytes(netName.get()));
            } else if (wmName && wmName->format == 8) {
                const std::string raw = bytes(wmName.get());
                if (wmName->type == conn.atoms().compoundText)
                    p.title = nfc(compoundTextToUtf8(raw));
                else if (wmName->type == e->UTF8_STRING)
                    p.title = nfc(raw);
                else
                    p.title = nfc(latin1ToUtf8(raw));
            }
            auto partial = property(k.strutPartial);
            auto full = property(k.strut);
            if (auto v = cardinals(partial.get()); v && v->size() >= 12) {
                std::array<std::uint32_t, 12> s{};
                std::copy_n(v->begin(), 12, s.begin());
                p.strut = s;
            } else if (auto v = cardinals(full.get()); v && v->size() >= 4) {
                // A plain strut spans its whole edge.
                p.strut = std::array<std::uint32_t, 12>{(*v)[0], (*v)[1], (*v)[2], (*v)[3], 0, ~0u,
                                                        0,       ~0u,     0,       ~0u,     0, ~0u};
            }
            f.props = std::move(p);
        }
        if (which & identityFacts) {
            WindowIdentity id;
            auto pid = property(k.pid);
            if (auto v = cardinals(pid.get()); v && !v->empty()) id.netPid = (*v)[0];
            auto machine = property(k.machine);
            id.machine = bytes(machine.get());
            auto wmClass = property(k.wmClass);
            const std::string cls = bytes(wmClass.get());
            // WM_CLASS holds two NUL-terminated strings: term, NUL, Term, NUL gives the instance
            // term and the class Term. Without a NUL the whole value is the instance and the class
            // stays empty.
            const auto nul = cls.find('\0');
            id.wmInstance = cls.substr(0, nul);
            if (nul != std::string::npos) {
                id.wmClass = cls.substr(nul + 1);
                id.wmClass = id.wmClass.substr(0, id.wmClass.find('\0'));
            }
            auto leader = property(k.leader);
            if (auto v = cardinals(leader.get()); v && !v->empty()) id.leader = (*v)[0];
            auto gtkId = property(k.gtkId);
            id.gtkApplicationId = bytes(gtkId.get());
            auto kdeFile = property(k.kdeFile);
            id.kdeDesktopFile = bytes(kdeFile.get());
            auto bamfFile = property(k.bamfFile);
            id.bamfDesktopFile = bytes(bamfFile.get());
            if (k.res != 0) {
                auto res = conn.get<xcb_res_query_client_ids_reply_t>(k.res);
                if (res) {
                    auto it = xcb_res_query_client_ids_ids_iterator(res.get());
                    for (; it.rem > 0; xcb_res_client_id_value_next(&it)) {
                        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                            xcb_res_client_id_value_value_length(it.data) >= 1) {
                            id.resPid = *xcb_res_client_id_value_value(it.data);
                        }
                    }
                }
            }
            f.identity = std::move(id);
        }
        if (which & frameFacts) {
            auto geometry = conn.get<xcb_get_geometry_reply_t>(k.geometry, err);
            if (xerror::meansGone(err)) f.gone = true;
            auto translate = conn.get<xcb_translate_coordinates_reply_t>(k.translate, err);
            if (xerror::meansGone(err)) f.gone = true;
            auto extents = property(k.extents);
            auto hints = property(k.hints);
            auto margins = property(k.margins);
            // Without both replies there is no frame, though the window may live; the cache's get
            // then returns nullptr. Missing extents, hints or margins only count as zero.
            if (geometry && translate && !f.gone) {
                WindowFrame fr;
                if (!hints || !xcb_icccm_get_wm_size_hints_from_reply(&fr.hints, hints.get()))
                    fr.hints = xcb_size_hints_t{};
                std::array<std::uint32_t, 4> decorations{};
                if (auto v = cardinals(extents.get()); v && v->size() >= 4)
                    std::copy_n(v->begin(), 4, decorations.begin());
                // Margins the client area cannot hold are nonsense: ignored.
                if (auto v = cardinals(margins.get());
                    v && v->size() >= 4 && (*v)[0] + (*v)[1] < std::uint32_t{geometry->width} &&
                    (*v)[2] + (*v)[3] < std::uint32_t{geometry->height})
                    std::copy_n(v->begin(), 4, fr.margins.begin());
                // What the manager adds on one side, border included, less the margin the client
                // draws inside its own window. The casts to signed come before the subtraction,
                // since a client with a margin of 26 and no decoration must give -26, not a
                // wrapped value.
                const auto side = [&](int i) {
                    return static_cast<std::int32_t>(decorations[i] + geometry->border_width) -
                           static_cast<std::int32_t>(fr.margins[i]);
                };
                fr.left = side(0);
                fr.right = side(1);
                fr.top = side(2);
                fr.bottom = side(3);
                // A client at 100,100 of 852x652 with margins of 26 all round and no decoration
                // has sides of -26, hence a frame at 126,126 of 800x600. A title bar of 24 without
                // margins would instead move the top from 100 to 76.
                fr.outer = Rect{static_cast<double>(translate->dst_x) - fr.left,
                                static_cast<double>(translate->dst_y) - fr.top,
                                static_cast<double>(geometry->width) + fr.left + fr.right,
                                static_cast<double>(geometry->height) + fr.top + fr.bottom};
                f.frame = fr;
            }
        }
        // A later reply can report the death after earlier facts were filled in, so all are
        // cleared: the caller sees either facts or a gone window, not both.
        if (f.gone) {
            f.props.reset();
            f.identity.reset();
            f.frame.reset();
        }
    }
    return facts;
}

}  // namespace gridmoor::x11
