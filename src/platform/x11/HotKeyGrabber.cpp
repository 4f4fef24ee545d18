// System-wide hotkeys as passive key grabs on the root window.
#include "platform/x11/HotKeyGrabber.h"

// keysymdef.h declares only the groups asked for.
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <algorithm>
#include <cstdlib>

#include "platform/WindowSystem.h"
#include "platform/x11/KeyTable.h"
#include "platform/x11/X11Errors.h"

namespace gridmoor::x11 {
namespace {

// Turns a key code and modifiers into passive grabs, and finds the hotkey id for a key press the
// server then delivers. A grab applies only to an exact modifier state, so each combination is
// grabbed once per keycode and per state of the lock keys. The grabs made depend on numLock_ and
// the keycodes stored with each id, and releasing needs the same values that were used for
// grabbing. That is why a keyboard mapping change releases with the old values before it grabs
// with the new ones.
constexpr std::uint16_t comboMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                    XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                    XCB_MOD_MASK_5;

}  // namespace

HotKeyGrabber::HotKeyGrabber(X11Connection& conn) : conn_(conn) {
    // On a dead connection no key table is made, and the mapping isn't read.
    if (!conn_.alive()) return;
    symbols_ = xcb_key_symbols_alloc(conn_.xcb());
    readNumLockMask();
}

HotKeyGrabber::~HotKeyGrabber() {
    if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
}

// One keysym can sit on several keys, so all its keycodes are collected, each once. The result is
// empty when no key carries the symbol.
std::vector<xcb_keycode_t> HotKeyGrabber::keycodesOf(std::uint32_t keysym) const {
    std::vector<xcb_keycode_t> out;
    if (symbols_ == nullptr || !conn_.alive()) return out;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) return out;
    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k)
        if (std::find(out.begin(), out.end(), *k) == out.end()) out.push_back(*k);
    // The library allocates this list with malloc and ends it with XCB_NO_SYMBOL; the caller has
    // to free it.
    std::free(codes);
    return out;
}

void HotKeyGrabber::readNumLockMask() {
    // Cleared first, so a failed reply or a keyboard without Num Lock leaves no modifier to add or
    // mask out.
    numLock_ = 0;
    const auto numLockCodes = keycodesOf(XK_Num_Lock);
    auto map =
        conn_.get<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(conn_.xcb()).sequence);
    if (!map) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            // The reply is a flat table of eight rows, one per modifier, with perModifier keycodes
            // in each; zero fills unused places. Num Lock found in row 4 gives 1 << 4 = 16, which
            // is XCB_MOD_MASK_2.
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code != 0 &&
                std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end())
                numLock_ = static_cast<std::uint16_t>(1u << mod);
        }
    }
}

std::vector<std::uint16_t> HotKeyGrabber::lockVariants() const {
    // Caps Lock alone needs two variants; a Num Lock modifier doubles them to four: none, Caps,
    // Num and both.
    std::vector<std::uint16_t> v{0, XCB_MOD_MASK_LOCK};
    if (numLock_ != 0) {
        v.push_back(numLock_);
        v.push_back(static_cast<std::uint16_t>(numLock_ | XCB_MOD_MASK_LOCK));
    }
    return v;
}

// Grabs all or nothing: if one attempt fails, those granted are released again and the first error
// is returned. Two keycodes with four lock variants make eight attempts. An empty keycode list
// makes none and returns 0.
std::uint8_t HotKeyGrabber::grabKeys(const std::vector<xcb_keycode_t>& keycodes,
                                     std::uint16_t mods) {
    struct Attempt {
        xcb_keycode_t key;
        std::uint16_t mods;
        xcb_void_cookie_t cookie;
    };
    std::vector<Attempt> attempts;
    for (xcb_keycode_t key : keycodes) {
        for (std::uint16_t lock : lockVariants()) {
            const auto m = static_cast<std::uint16_t>(mods | lock);
            attempts.push_back({key, m,
                                xcb_grab_key_checked(conn_.xcb(), 1, conn_.root(), m, key,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    // All checks after all grabs: the first waits for the server, the rest are answered by then.
    const X11Connection::Batch batch(conn_);
    std::uint8_t firstError = 0;
    // These pointers into attempts stay valid because the vector no longer grows from here on.
    std::vector<const Attempt*> granted;
    for (const Attempt& a : attempts) {
        const std::uint8_t error = conn_.check(a.cookie);
        if (error == 0)
            granted.push_back(&a);
        else if (firstError == 0)
            firstError = error;
    }
    if (firstError != 0) {
        for (const Attempt* a : granted)
            xcb_ungrab_key(conn_.xcb(), a->key, conn_.root(), a->mods);
        conn_.sync();
    }
    return firstError;
}

void HotKeyGrabber::ungrabKeys(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t mods) {
    if (!conn_.alive()) return;
    for (xcb_keycode_t key : keycodes)
        for (std::uint16_t lock : lockVariants())
            xcb_ungrab_key(conn_.xcb(), key, conn_.root(), static_cast<std::uint16_t>(mods | lock));
    // Once released, the combination is free for other clients at once, not at some later time.
    conn_.sync();
}

int HotKeyGrabber::grab(std::uint32_t id, std::uint32_t keyCode, std::uint32_t mods) {
    // The id's earlier grab goes first, so a combination refused below leaves the id with no
    // hotkey at all.
    release(id);
    const auto keysym = keysymForKeyCode(keyCode);
    const auto xMods = xModifiers(mods);
    if (!keysym || !xMods) return invalidCombination;
    if (!conn_.alive()) return grabFailed;
    const auto keycodes = keycodesOf(*keysym);
    if (keycodes.empty()) return invalidCombination;
    const std::uint8_t error = grabKeys(keycodes, *xMods);
    // The server answers BadAccess when another client already holds the same key and modifiers.
    if (error == xerror::badAccess) return WindowSystem::hotKeyExists;
    if (error != 0) return grabFailed;
    // The keysym is stored beside the keycodes because it survives a layout change, and
    // mappingChanged looks up the new keycodes from it.
    grabs_[id] = Grab{*keysym, *xMods, keycodes};
    return 0;
}

void HotKeyGrabber::release(std::uint32_t id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrabKeys(it->second.keycodes, it->second.mods);
    grabs_.erase(it);
}

std::optional<std::uint32_t> HotKeyGrabber::match(const xcb_key_press_event_t& press) const {
    // Drops Caps Lock, pointer buttons and Num Lock from the state. With Num Lock on 16, Control
    // pressed under it arrives as 4 + 16 = 20 and is compared as 4.
    const auto clean = static_cast<std::uint16_t>(press.state & comboMask & ~numLock_);
    for (const auto& [id, g] : grabs_) {
        if (g.mods == clean &&
            std::find(g.keycodes.begin(), g.keycodes.end(), press.detail) != g.keycodes.end())
            return id;
    }
    return std::nullopt;
}

void HotKeyGrabber::mappingChanged(xcb_mapping_notify_event_t* event) {
    // A change of the pointer's button mapping can't move any key.
    if (symbols_ == nullptr || event->request == XCB_MAPPING_POINTER) return;
    xcb_refresh_keyboard_mapping(symbols_, event);
    const std::uint16_t oldNumLock = numLock_;
    readNumLockMask();
    for (auto& [id, g] : grabs_) {
        auto keycodes = keycodesOf(g.keysym);
        // Both must be unchanged to keep a grab: a new Num Lock modifier alters the lock variants
        // even if the keycodes stay the same.
        if (keycodes == g.keycodes && numLock_ == oldNumLock) continue;
        const std::uint16_t newNumLock = numLock_;
        // lockVariants reads numLock_, so the old mask is put back while the old grabs are
        // released; with the new one, some of them would stay in place.
        numLock_ = oldNumLock;
        ungrabKeys(g.keycodes, g.mods);
        numLock_ = newNumLock;
        // Another client may have taken the combination meanwhile; the old grab is gone anyway.
        if (grabKeys(keycodes, g.mods) == 0)
            g.keycodes = std::move(keycodes);
        else
            g.keycodes.clear();
    }
}

}  // namespace gridmoor::x11
