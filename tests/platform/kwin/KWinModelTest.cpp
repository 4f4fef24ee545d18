// The KWin script's reports as the backend's model takes them in.
#include <gtest/gtest.h>

#include "platform/kwin/KWinModel.h"

namespace gridmoor::kwin {
namespace {

const char* const state =
    R"({"type":"state","active":"a","screens":[{"frame":[0,0,1440,900],"work":[0,0,1440,860]}],)"
    R"("windows":[{"id":"a","pid":7,"caption":"A","frame":[0,0,400,300],"kind":"normal"},)"
    R"({"id":"b","pid":7,"caption":"B","frame":[10,10,400,300],"kind":"dialog"}]})";

TEST(KWinModelTest, KeepsElementsAndTellsWhatChanged) {
    KWinModel model;
    const ModelChange first = model.apply(state);
    EXPECT_TRUE(first.screens);
    EXPECT_EQ(first.activated, "a");
    EXPECT_EQ(first.newPids, std::vector<std::int32_t>{7});
    const auto before = model.snapshot();
    ASSERT_EQ(before.windows.size(), 2u);
    const std::uint64_t a = before.windows[0].element;

    // The same state again changes nothing a caller is told of, and keeps the elements.
    const ModelChange again = model.apply(state);
    EXPECT_FALSE(again.screens);
    EXPECT_FALSE(again.activated);
    EXPECT_TRUE(again.newPids.empty());
    EXPECT_EQ(model.snapshot().windows[0].element, a);

    model.apply(R"({"type":"removed","id":"a"})");
    EXPECT_FALSE(model.window(a));
    // A window that comes back under the same id is the same element; a new one gets another.
    model.apply(R"({"type":"window","window":{"id":"a","pid":7,"frame":[0,0,1,1]}})");
    model.apply(R"({"type":"window","window":{"id":"c","pid":9,"frame":[0,0,1,1]}})");
    EXPECT_EQ(model.window(a)->uuid, "a");
    EXPECT_NE(model.snapshot().windows.back().element, a);
    // Nothing it cannot read changes anything.
    for (const char* junk : {"", "[]", "{", R"({"type":"window"})", R"({"type":"other"})"})
        EXPECT_TRUE(model.apply(junk).newPids.empty()) << junk;
}

// A write's acknowledgement tells what the window was; only a report after it tells that the
// window answered, which the frame writer waits for before it writes again.
TEST(KWinModelTest, AWritesAcknowledgementIsNoAnswer) {
    KWinModel model;
    model.apply(state);
    const auto changes = [&] { return model.snapshot().windows[0].changes; };
    const std::uint64_t before = changes();
    model.apply(
        R"({"type":"written","batch":1,"windows":[{"id":"a","pid":7,"frame":[0,0,400,300]}]})");
    EXPECT_EQ(changes(), before);
    model.apply(R"({"type":"window","window":{"id":"a","pid":7,"frame":[5,5,500,300]}})");
    EXPECT_EQ(changes(), before + 1);
    EXPECT_EQ(model.snapshot().windows[0].frame, (Rect{5, 5, 500, 300}));
}

TEST(KWinModelTest, AClosedModelEndsEveryWait) {
    KWinModel model;
    model.close();
    EXPECT_FALSE(model.waitUntil([](const KWinModel::Snapshot&) { return false; },
                                 std::chrono::steady_clock::now() + std::chrono::hours(1)));
}

}  // namespace
}  // namespace gridmoor::kwin
