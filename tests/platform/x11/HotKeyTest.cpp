// Global hotkeys: grabs, presses under lock states, combinations held by other clients.
#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

constexpr std::uint32_t cmd = 0x100, shift = 0x200, opt = 0x800, ctrl = 0x1000;
constexpr std::uint32_t keyA = 0, keyZ = 6, keyLeft = 123, key6 = 22;

using HotKeyTest = X11Test;

TEST_F(HotKeyTest, PressesReachTheCallbackOncePerPressUnderAnyLockState) {
    std::vector<std::uint32_t> pressed;
    ws().onHotKey([&](std::uint32_t id) { pressed.push_back(id); });
    ASSERT_EQ(ws().registerHotKey(7, keyA, ctrl | opt | cmd), 0);
    ASSERT_EQ(ws().registerHotKey(8, keyLeft, ctrl | opt | cmd), 0);
    ASSERT_EQ(ws().registerHotKey(9, key6, ctrl | shift | opt), 0);
    auto term = session().launchXterm();  // presses arrive while another client has the focus
    ASSERT_TRUE(term);

    ASSERT_EQ(session().xdotool({"key", "ctrl+alt+super+a"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return !pressed.empty(); }));
    ASSERT_EQ(session().xdotool({"key", "ctrl+alt+super+Left"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return pressed.size() >= 2; }));
    ASSERT_EQ(session().xdotool({"key", "ctrl+shift+alt+6"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return pressed.size() >= 3; }));
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 8, 9}));

    // NumLock and CapsLock on: the grabs cover those states too.
    ASSERT_EQ(session().xdotool({"key", "Num_Lock", "Caps_Lock"}).exitCode, 0);
    ASSERT_EQ(session().xdotool({"key", "ctrl+alt+super+a"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return pressed.size() >= 4; }));
    EXPECT_EQ(pressed.back(), 7u);

    // Released combinations stay quiet; a wrong modifier set is not the hotkey.
    ws().unregisterHotKey(8);
    ws().unregisterHotKey(12345);  // unknown ids are ignored
    ASSERT_EQ(session()
                  .xdotool({"key", "ctrl+alt+super+Left", "ctrl+alt+a", "ctrl+alt+super+a"})
                  .exitCode,
              0);
    ASSERT_TRUE(pumpUntil([&] { return pressed.size() >= 5; }));
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 8, 9, 7, 7}));
}

TEST_F(HotKeyTest, FollowsTheKeyWhenTheKeyboardMappingChanges) {
    std::vector<std::uint32_t> pressed;
    ws().onHotKey([&](std::uint32_t id) { pressed.push_back(id); });
    ASSERT_EQ(ws().registerHotKey(4, keyA, ctrl | opt | cmd), 0);
    // The first synthetic key switches the server to the XTEST keyboard and its key map; the
    // mapping change must be made to that one.
    ASSERT_EQ(session().xdotool({"key", "shift"}).exitCode, 0);
    // Swap a and b: "a" now lives on the key that used to be "b".
    ASSERT_EQ(
        session().run({"xmodmap", "-e", "keycode 38 = b B", "-e", "keycode 56 = a A"}).exitCode, 0);
    ws().screens();  // takes in the MappingNotify that the change sent
    ASSERT_EQ(session().xdotool({"key", "ctrl+alt+super+b", "ctrl+alt+super+a"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return !pressed.empty(); }));
    // Then the old key of "a" (now "b") was pressed first and was not the hotkey.
    ASSERT_EQ(session().xdotool({"key", "ctrl+alt+super+a"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return pressed.size() >= 2; }));
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{4, 4}));
}

TEST_F(HotKeyTest, ACombinationHeldElsewhereIsReportedAndOthersStillRegister) {
    auto other = x11::X11WindowSystem::connect(session().display().c_str());
    ASSERT_TRUE(other);
    ASSERT_EQ(other->registerHotKey(1, keyA, ctrl | opt | cmd), 0);

    EXPECT_EQ(ws().registerHotKey(1, keyA, ctrl | opt | cmd), WindowSystem::hotKeyExists);
    EXPECT_EQ(ws().registerHotKey(2, keyZ, ctrl | opt | cmd), 0);
    const int invalid = ws().registerHotKey(3, 10, ctrl | opt);  // no such key in the table
    EXPECT_LT(invalid, 0);
    EXPECT_NE(invalid, WindowSystem::hotKeyExists);

    // The refused registration left no partial grab behind: once released elsewhere, it is free.
    other->unregisterHotKey(1);
    EXPECT_EQ(ws().registerHotKey(1, keyA, ctrl | opt | cmd), 0);
    EXPECT_EQ(other->registerHotKey(1, keyA, ctrl | opt | cmd), WindowSystem::hotKeyExists);
    EXPECT_EQ(other->registerHotKey(5, keyZ, ctrl | opt | cmd), WindowSystem::hotKeyExists);
}

}  // namespace
}  // namespace gridmoor::testing
