// Reading and writing outer frames under openbox and fluxbox, including refusals and closures.
#include <signal.h>

#include "X11TestHelpers.h"

namespace gridmoor::testing {
namespace {

class FrameTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
  protected:
    FrameTest() : X11Test(GetParam()) {}

    // The frame as the window manager's own frame window has it; the main display is at 0,0.
    Rect oracle(xcb_window_t w) { return session().frameOf(w).value_or(Rect{}); }
};

TEST_P(FrameTest, WritesLandAsOuterFramesAndReadBackAtOnce) {
    std::vector<Client> clients;
    for (int i = 0; i < 3; ++i) {
        auto c = session().launchXlogo();
        ASSERT_TRUE(c);
        clients.push_back(*c);
    }
    // Decorations make the outer frame larger than the client window.
    const Rect before = *axFrame(ws(), Element{clients[0].window});
    EXPECT_EQ(before, oracle(clients[0].window));

    // The callers' pattern: write size, position, size to every window, then read them all.
    const std::vector<Rect> targets{{100, 80, 500, 400}, {700, 90, 320, 240}, {-40, 600, 640, 300}};
    for (std::size_t i = 0; i < clients.size(); ++i)
        writeFrame(ws(), Element{clients[i].window}, targets[i]);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(axFrame(ws(), Element{clients[i].window}), targets[i]) << i;
        EXPECT_EQ(oracle(clients[i].window), targets[i]) << i;
    }

    // Moving only, then resizing only, keep the other half of the frame.
    ws().setAttribute(Element{clients[0].window}, Attr::position, Point{300, 200});
    EXPECT_EQ(axFrame(ws(), Element{clients[0].window}), (Rect{300, 200, 500, 400}));
    ws().setAttribute(Element{clients[0].window}, Attr::size, Size{450, 350});
    EXPECT_EQ(axFrame(ws(), Element{clients[0].window}), (Rect{300, 200, 450, 350}));

    // A write that changes nothing gets no answer from some managers; it must not stall the read.
    writeFrame(ws(), Element{clients[0].window}, Rect{300, 200, 450, 350});
    EXPECT_EQ(axFrame(ws(), Element{clients[0].window}), (Rect{300, 200, 450, 350}));
}

TEST_P(FrameTest, ReadBackTellsWhereIncrementsAndLimitsPutTheWindow) {
    auto term = session().launchXterm();
    auto fixed = session().launchTestClient({"--fixed", "--size", "300x200"});
    ASSERT_TRUE(term && fixed);
    writeFrame(ws(), Element{term->window}, Rect{50, 60, 498, 375});
    writeFrame(ws(), Element{fixed->window}, Rect{600, 60, 600, 500});
    const auto termFrame = axFrame(ws(), Element{term->window});
    const auto fixedFrame = axFrame(ws(), Element{fixed->window});
    ASSERT_TRUE(termFrame && fixedFrame);
    // Whatever the manager decided, the answer is what is on the screen, and the move happened.
    EXPECT_EQ(*termFrame, oracle(term->window));
    EXPECT_EQ(termFrame->x, 50);
    EXPECT_EQ(termFrame->y, 60);
    EXPECT_EQ(*fixedFrame, oracle(fixed->window));
    EXPECT_EQ(fixedFrame->x, 600);
    if (GetParam() == WindowManager::openbox) {
        // openbox honours xterm's character cells and the fixed size.
        EXPECT_NE(termFrame->size(), (Size{498, 375}));
        EXPECT_LT(fixedFrame->width, 600);
    }
}

TEST_P(FrameTest, MaximizedWindowsAreRestoredBeforeTheyMove) {
    auto app = session().launchTestClient({"--maximized"});
    ASSERT_TRUE(app);
    ASSERT_TRUE(session().waitUntil([&] { return oracle(app->window).width >= 1900; }));
    writeFrame(ws(), Element{app->window}, Rect{200, 150, 640, 480});
    EXPECT_EQ(axFrame(ws(), Element{app->window}), (Rect{200, 150, 640, 480}));
}

TEST_P(FrameTest, AWindowClosedMidSequenceReadsAbsent) {
    auto doomed = session().launchXlogo();
    auto survivor = session().launchXlogo();
    ASSERT_TRUE(doomed && survivor);
    writeFrame(ws(), Element{doomed->window}, Rect{10, 20, 300, 300});
    writeFrame(ws(), Element{survivor->window}, Rect{400, 20, 300, 300});
    session().end(doomed->pid);
    ASSERT_TRUE(session().waitUntil([&] { return session().windowsOf(doomed->pid).empty(); }));
    EXPECT_FALSE(axFrame(ws(), Element{doomed->window}));
    EXPECT_EQ(axFrame(ws(), Element{survivor->window}), (Rect{400, 20, 300, 300}));

    // Closed between the write and the read, with the write already on its way.
    writeFrame(ws(), Element{survivor->window}, Rect{450, 40, 310, 310});
    ws().performAction(Element{survivor->window}, Attr::raise);  // sends the pending write
    session().end(survivor->pid);
    ASSERT_TRUE(session().waitUntil([&] { return !session().frameOf(survivor->window); }));
    EXPECT_FALSE(ws().attribute(Element{survivor->window}, Attr::position));
    EXPECT_FALSE(ws().attribute(Element{survivor->window}, Attr::subrole));
    ws().setAttribute(Element{survivor->window}, Attr::size, Size{100, 100});
    EXPECT_FALSE(ws().attribute(Element{survivor->window}, Attr::size));
}

TEST_P(FrameTest, FractionalFramesRoundByTheirEdges) {
    auto left = session().launchXlogo();
    auto right = session().launchXlogo();
    ASSERT_TRUE(left && right);
    // Two neighbours planned in half pixels, the right one ending at the screen's right edge.
    writeFrame(ws(), Element{left->window}, Rect{1208.5, 100, 356, 300});
    writeFrame(ws(), Element{right->window}, Rect{1564.5, 420, 355.5, 300});
    const auto a = axFrame(ws(), Element{left->window});
    const auto b = axFrame(ws(), Element{right->window});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, (Rect{1209, 100, 356, 300}));
    EXPECT_EQ(*b, (Rect{1565, 420, 355, 300}));
    EXPECT_EQ(*b, oracle(right->window));
}

INSTANTIATE_TEST_SUITE_P(Managers, FrameTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::fluxbox),
                         [](const auto& info) {
                             return info.param == WindowManager::openbox ? "openbox" : "fluxbox";
                         });

}  // namespace
}  // namespace gridmoor::testing
