/*
 * Checks the frame skins and the free functions that turn a skin into window geometry.
 * WebFrameSkin and LoginFrameSkin supply the button records, border image slices and margins.
 * ButtonPlace, ClientRect, SlicePlaces, IconPlace and TitlePlace resolve those records against a
 * window size, and when the window is maximised they also take an inset offset. ImageColumn,
 * UpdateHoverStates, ButtonAt and HitTest read the same button list to choose image columns, hover
 * states and what lies under the pointer. CutCornerPixels and DragResize work on plain sizes and
 * rectangles.
 */
#include "geometry/frame_geometry.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zym;

namespace {

// Expected values for one button record. A negative x counts from the window's right edge, so -33
// in an 800-wide window resolves to 767.
struct ButtonExpect
{
    const char* image;
    FrameRect place; // x, y, width, height as stored in the record
    int columns;
    int message;
};

// Compares buttons in order. The ASSERT on size stops the test before the loop could index past
// either vector. Every freshly built skin must have its buttons in the normal state.
void ExpectButtons(const FrameSkin& skin, const std::vector<ButtonExpect>& expected)
{
    ASSERT_EQ(skin.buttons.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FrameButton& b = skin.buttons[i];
        const ButtonExpect& e = expected[i];
        // Tags each failure below with the button's image path, so a mismatch names the button.
        SCOPED_TRACE(e.image);
        EXPECT_EQ(b.image, e.image);
        EXPECT_EQ((FrameRect{b.x, b.y, b.width, b.height}), e.place);
        EXPECT_EQ(b.columns, e.columns);
        EXPECT_EQ(b.message, e.message);
        EXPECT_EQ(b.state, kButtonNormal);
    }
}

// A web skin with its button list emptied. TitlePlace then has no leftmost button to stop at and
// falls back to a fixed right margin.
FrameSkin NoButtons()
{
    FrameSkin skin = WebFrameSkin(true);
    skin.buttons.clear();
    return skin;
}

} // namespace

namespace zym {
// Readable failure messages for rectangles.
void PrintTo(const FrameRect& r, std::ostream* os)
{
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
} // namespace zym

TEST(FrameSkin, WebWindowButtonsDependOnTheMaximiseBox)
{
    // The buttons are 31 wide and packed leftwards from -33: -33-31 = -64 and -64-31 = -95. The
    // maximise button has 8 image columns, four more than the others, for its maximised look.
    ExpectButtons(WebFrameSkin(true), {{"/image/menuclose.png", {-33, 2, 31, 24}, 4, 2027},
                                       {"/image/menumax.png", {-64, 2, 31, 24}, 8, 2026},
                                       {"/image/menumin.png", {-95, 2, 31, 24}, 4, 2025}});
    // Without a maximise box the minimise button moves into the maximise button's place.
    ExpectButtons(WebFrameSkin(false), {{"/image/menuclose.png", {-33, 2, 31, 24}, 4, 2027},
                                        {"/image/menumin.png", {-64, 2, 31, 24}, 4, 2025}});
    // The login skin has a single, smaller close button, 28 from the right and 10 down.
    ExpectButtons(LoginFrameSkin(), {{"/image/loginmenuclose.png", {-28, 10, 16, 16}, 4, 2027}});
    EXPECT_EQ(WebFrameSkin(true).borderImage, "/image/border.png");
    EXPECT_EQ(LoginFrameSkin().borderImage, "/image/loginborder.png");
    EXPECT_EQ(LoginFrameSkin().titleColour, 0xFFFFFFu);
}

TEST(FrameSkin, SlicesOfTheBorderImage)
{
    const FrameSkin skin = WebFrameSkin(true);
    // The slices run in this order: caption left corner, caption middle, caption right corner,
    // left edge, right edge, bottom-left, bottom, bottom-right. The caption pieces are 5x30 and
    // the others are single pixels.
    const FrameRect expected[kFrameSliceCount] = {{0, 0, 5, 30}, {5, 0, 5, 30},  {10, 0, 5, 30},
                                                  {0, 30, 1, 1}, {13, 30, 1, 1}, {0, 31, 1, 1},
                                                  {5, 31, 1, 1}, {13, 31, 1, 1}};
    for (int i = 0; i < kFrameSliceCount; ++i)
        EXPECT_EQ(skin.slices[i], expected[i]) << "slice " << i;
    EXPECT_EQ(skin.captionHeight, 30);
    EXPECT_EQ((FrameMargins{skin.leftBorder, skin.captionHeight, skin.rightBorder, skin.bottomBorder}),
              (FrameMargins{1, 30, 1, 1}));
}

// ButtonPlace adds the window origin and the right edge, then moves the button inward by the
// offset. For example, 100+800-33-8 = 859 and 200+2+8 = 210. For the last web case, -8+1936-95-8 =
// 1825.
TEST(FrameGeometry, ButtonPlacesAgainstTheWindowRectangle)
{
    const FrameSkin web = WebFrameSkin(true);
    const FrameSkin login = LoginFrameSkin();
    struct Case
    {
        // Held by reference into web and login, which outlive the cases array.
        const FrameButton& button;
        FrameRect window;
        int offset;
        FrameRect expected;
    } cases[] = {
        {web.buttons[0], {0, 0, 800, 600}, 0, {767, 2, 31, 24}},
        {web.buttons[1], {0, 0, 800, 600}, 0, {736, 2, 31, 24}},
        {web.buttons[2], {0, 0, 800, 600}, 0, {705, 2, 31, 24}},
        {web.buttons[0], {100, 200, 800, 600}, 0, {867, 202, 31, 24}},
        {web.buttons[0], {100, 200, 800, 600}, 8, {859, 210, 31, 24}},
        {web.buttons[2], {-8, -8, 1936, 1056}, 8, {1825, -6 + 8, 31, 24}},
        {login.buttons[0], {0, 0, 400, 500}, 0, {372, 10, 16, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonPlace(c.button, c.window, c.offset), c.expected)
            << c.button.image << " in " << c.window.x << "," << c.window.y << " offset " << c.offset;
}

// Unmaximised, the client area is the window minus the margins: x=1, y=30, 800-1-1 = 798 and
// 600-30-1 = 569. When maximised, each side border grows by one, and the offset is added to all
// four sides: x = 1+1+8 = 10, y = 30+8 = 38, height = 600-38-(1+8) = 553. Sizes clamp at zero.
TEST(FrameGeometry, ClientRectangle)
{
    const FrameSkin skin = WebFrameSkin(true);
    struct Case
    {
        int w, h;
        bool maximised;
        int offset;
        FrameRect expected;
    } cases[] = {
        {800, 600, false, 0, {1, 30, 798, 569}},
        {800, 600, false, 8, {1, 30, 798, 569}}, // the offset counts only while maximised
        {800, 600, true, 0, {2, 30, 796, 569}},
        {800, 600, true, 8, {10, 38, 780, 553}},
        {2, 31, false, 0, {1, 30, 0, 0}}, // a window of frame only has an empty client area
        {0, 0, false, 0, {1, 30, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientRect(skin, c.w, c.h, c.maximised, c.offset), c.expected)
            << c.w << "x" << c.h << " maximised " << c.maximised << " offset " << c.offset;
}

// Each target is stretched between the client area and the window edges. The caption middle spans
// 800-5-5 = 790. When maximised, the side pieces widen to the inset, 10, and the bottom row grows
// to 1+8 = 9, starting at 600-9 = 591.
TEST(FrameGeometry, SlicePlacesFillTheFrameAroundTheClient)
{
    const FrameSkin skin = WebFrameSkin(true);
    struct Case
    {
        bool maximised;
        int offset;
        FrameRect expected[kFrameSliceCount];
    } cases[] = {
        {false,
         0,
         {{0, 0, 5, 30},
          {5, 0, 790, 30},
          {795, 0, 5, 30},
          {0, 30, 1, 569},
          {799, 30, 1, 569},
          {0, 599, 1, 1},
          {1, 599, 798, 1},
          {799, 599, 1, 1}}},
        {true,
         8,
         {{0, 8, 5, 30},
          {5, 8, 790, 30},
          {795, 8, 5, 30},
          {0, 38, 10, 553},
          {790, 38, 10, 553},
          {0, 591, 10, 9},
          {10, 591, 780, 9},
          {790, 591, 10, 9}}},
    };
    for (const Case& c : cases) {
        const auto places = SlicePlaces(skin, 800, 600, c.maximised, c.offset);
        // Checked before the loop indexes up to kFrameSliceCount.
        ASSERT_EQ(places.size(), static_cast<std::size_t>(kFrameSliceCount));
        for (int i = 0; i < kFrameSliceCount; ++i) {
            // Pieces come back in slice order, and each one carries its source rectangle unchanged
            // from the skin.
            EXPECT_EQ(static_cast<int>(places[i].slice), i);
            EXPECT_EQ(places[i].source, skin.slices[i]);
            EXPECT_EQ(places[i].target, c.expected[i]) << "slice " << i << " maximised " << c.maximised;
        }
    }
    // The pieces tile the frame: together with the client they cover each pixel of the window once.
    for (bool maximised : {false, true}) {
        // A small window, with an offset only in the maximised pass, exercises the same tiling at
        // other sizes.
        const int w = 120, h = 90, off = maximised ? 3 : 0;
        std::vector<int> cover(w * h, 0);
        // Clips each rectangle to the window and counts how many times every pixel is painted.
        auto paint = [&](const FrameRect& r) {
            for (int y = std::max(0, r.y); y < std::min(h, r.Bottom()); ++y)
                for (int x = std::max(0, r.x); x < std::min(w, r.Right()); ++x)
                    ++cover[y * w + x];
        };
        for (const auto& p : SlicePlaces(skin, w, h, maximised, off))
            paint(p.target);
        paint(ClientRect(skin, w, h, maximised, off));
        // Rows above the offset are left bare when maximised, because the caption slices start at
        // y = off. The check therefore begins there.
        for (int y = off; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(cover[y * w + x], 1) << "pixel " << x << "," << y << " maximised " << maximised;
    }
}

TEST(FrameGeometry, TinyWindowsDropEmptyPieces)
{
    // At 6x31 the caption corners, 5 wide each, and the one-pixel margins leave some pieces with
    // no area. Those must not be returned.
    const auto places = SlicePlaces(WebFrameSkin(true), 6, 31, false, 0);
    for (const auto& p : places)
        EXPECT_FALSE(p.target.Empty()) << "slice " << static_cast<int>(p.slice);
    const auto none = SlicePlaces(WebFrameSkin(true), 0, 0, false, 0);
    EXPECT_TRUE(none.empty());
}

TEST(FrameGeometry, IconAndTitlePlaces)
{
    const FrameSkin web = WebFrameSkin(true);
    // The icon sits at 10,8 at 16x16, and the offset moves it diagonally.
    EXPECT_EQ(IconPlace(web, 0), (FrameRect{10, 8, 16, 16}));
    EXPECT_EQ(IconPlace(web, 8), (FrameRect{18, 16, 16, 16}));
    struct Case
    {
        // Held by value, since each case builds its own skin.
        FrameSkin skin;
        int width;
        int offset;
        FrameRect expected;
    } cases[] = {
        // The title starts 5 pixels after the icon and stops before the leftmost button.
        {WebFrameSkin(true), 800, 0, {31, 6, 800 - 95 - 5 - 31, 20}},
        {WebFrameSkin(false), 800, 0, {31, 6, 800 - 64 - 5 - 31, 20}},
        {LoginFrameSkin(), 800, 0, {31, 6, 800 - 28 - 5 - 31, 20}},
        {NoButtons(), 800, 0, {31, 6, 800 - 30 - 31, 20}}, // 30 from the right edge
        {WebFrameSkin(true), 800, 8, {39, 14, 800 - 95 - 8 - 5 - 39, 20}},
        {WebFrameSkin(true), 100, 0, {31, 6, 0, 20}}, // no room: empty, never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitlePlace(c.skin, c.width, c.offset), c.expected) << c.width << " offset " << c.offset;
}

// For buttons with 4 columns, the column equals the state: normal 0, hover 1, disabled 3. The
// maximise button in maximised look adds 4: normal 4, hover 5, disabled 7.
TEST(FrameGeometry, ImageColumnsByStateAndMaximisedLook)
{
    const FrameSkin skin = WebFrameSkin(true);
    struct Case
    {
        int button; // 0 close, 1 maximise, 2 minimise
        int state;
        bool maximised;
        int column;
    } cases[] = {
        {0, kButtonNormal, false, 0}, {0, kButtonHover, false, 1},   {0, kButtonDisabled, false, 3},
        {0, kButtonHover, true, 1}, // only the maximise button has a maximised look
        {1, kButtonNormal, false, 0}, {1, kButtonHover, false, 1},   {1, kButtonNormal, true, 4},
        {1, kButtonHover, true, 5},   {1, kButtonDisabled, true, 7}, {2, kButtonHover, true, 1},
    };
    for (const Case& c : cases) {
        FrameButton b = skin.buttons[c.button];
        b.state = c.state;
        EXPECT_EQ(ImageColumn(b, c.maximised), c.column)
            << b.image << " state " << c.state << " maximised " << c.maximised;
    }

    FrameButton max = skin.buttons[1];
    max.state = kButtonHover;
    // The column width is the image width divided by the button's column count. For example, 248/8
    // = 31, so hover in maximised look is column 5 at x = 155. The login close image gives 64/4 =
    // 16, so disabled column 3 starts at 48. A 3-pixel image divided by 4 leaves a zero width, so
    // the result is empty.
    EXPECT_EQ(ImageColumnSource(max, true, 248, 24), (FrameRect{155, 0, 31, 24}));
    EXPECT_EQ(ImageColumnSource(max, false, 248, 24), (FrameRect{31, 0, 31, 24}));
    FrameButton close = LoginFrameSkin().buttons[0];
    close.state = kButtonDisabled;
    EXPECT_EQ(ImageColumnSource(close, false, 64, 16), (FrameRect{48, 0, 16, 16}));
    // A missing image gives nothing to draw.
    EXPECT_TRUE(ImageColumnSource(close, false, 0, 0).Empty());
    EXPECT_TRUE(ImageColumnSource(close, false, 3, 16).Empty());
}

TEST(FrameGeometry, HoverStatesFollowThePointer)
{
    std::vector<FrameButton> buttons = WebFrameSkin(true).buttons;
    // Snapshots the states in button order after each call.
    auto states = [&buttons] {
        std::vector<int> s;
        for (const auto& b : buttons)
            s.push_back(b.state);
        return s;
    };
    // Close spans x 767..797 and y 2..25 in an 800-wide window. The call returns true only when
    // some state changed.
    EXPECT_TRUE(UpdateHoverStates(buttons, 800, 0, 780, 10)); // on close
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(UpdateHoverStates(buttons, 800, 0, 781, 11)) << "still on close: nothing to repaint";
    EXPECT_TRUE(UpdateHoverStates(buttons, 800, 0, 710, 25)); // on minimise
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1}));

    buttons[1].state = kButtonDisabled;
    // Returns true because minimise loses its hover. The disabled button keeps state 3 and does
    // not take the hover.
    EXPECT_TRUE(UpdateHoverStates(buttons, 800, 0, 740, 10)); // on the disabled maximise button
    EXPECT_EQ(states(), (std::vector<int>{0, 3, 0}));
    EXPECT_FALSE(UpdateHoverStates(buttons, 800, 0, 400, 10));
    EXPECT_TRUE(UpdateHoverStates(buttons, 800, 0, 790, 3));
    // Clears hover back to normal but leaves disabled states alone. A second call has nothing to
    // change and returns false.
    EXPECT_TRUE(ResetButtonStates(buttons));
    EXPECT_EQ(states(), (std::vector<int>{0, 3, 0}));
    EXPECT_FALSE(ResetButtonStates(buttons));

    EXPECT_EQ(ButtonAt(buttons, 800, 0, 767, 2), 0);
    EXPECT_EQ(ButtonAt(buttons, 800, 0, 798, 2), -1) << "right edge is exclusive";
    EXPECT_EQ(ButtonAt(buttons, 800, 0, 767, 26), -1) << "bottom edge is exclusive";
    // Maximise spans 736..766, so 766 is its last column.
    EXPECT_EQ(ButtonAt(buttons, 800, 0, 766, 10), 1);
    EXPECT_EQ(ButtonAt(buttons, 800, 8, 767 - 8, 2 + 8), 0);
}

// Resizable: sizing zones are 4 pixels wide at the sides (x 0..3 and 796..799) and reach over the
// one-pixel border into the client. The caption ends at y = 29. Buttons are tested before the top
// zone. Fixed or maximised windows report Border instead of sizing edges, and the top corners fall
// to Caption.
TEST(FrameGeometry, HitTestResizableWindow)
{
    const FrameSkin skin = WebFrameSkin(true);
    FrameHitOptions resizable;
    resizable.resizable = true;
    FrameHitOptions fixed;
    FrameHitOptions maximised = resizable;
    maximised.maximised = true;
    struct Case
    {
        // Held by reference to the option objects above, which outlive the cases.
        const FrameHitOptions& options;
        int x, y;
        FrameHitResult expected;
    } cases[] = {
        {resizable, 400, 15, {FrameHit::Caption}},
        {resizable, 400, 29, {FrameHit::Caption}},
        {resizable, 400, 30, {FrameHit::Client}},
        {resizable, 790, 10, {FrameHit::Button, 0}},
        {resizable, 770, 2, {FrameHit::Button, 0}}, // a button wins over the top sizing zone
        {resizable, 740, 20, {FrameHit::Button, 1}},
        {resizable, 705, 2, {FrameHit::Button, 2}},
        {resizable, 799, 0, {FrameHit::TopRight}},
        {resizable, 0, 0, {FrameHit::TopLeft}},
        {resizable, 0, 5, {FrameHit::TopLeft}}, // near the corner along the left edge
        {resizable, 5, 1, {FrameHit::TopLeft}},
        {resizable, 400, 1, {FrameHit::Top}},
        {resizable, 0, 300, {FrameHit::Left}},
        {resizable, 3, 300, {FrameHit::Left}}, // the zone reaches into the client area
        {resizable, 4, 300, {FrameHit::Client}},
        {resizable, 799, 300, {FrameHit::Right}},
        {resizable, 796, 300, {FrameHit::Right}},
        {resizable, 400, 599, {FrameHit::Bottom}},
        {resizable, 0, 599, {FrameHit::BottomLeft}},
        {resizable, 10, 598, {FrameHit::BottomLeft}},
        {resizable, 799, 599, {FrameHit::BottomRight}},
        {resizable, 797, 590, {FrameHit::BottomRight}},
        {resizable, 400, 300, {FrameHit::Client}},
        {resizable, -1, 5, {FrameHit::Outside}},
        {resizable, 800, 5, {FrameHit::Outside}},
        {resizable, 5, 600, {FrameHit::Outside}},
        // A window that cannot be resized has borders, not sizing edges.
        {fixed, 0, 300, {FrameHit::Border}},
        {fixed, 799, 300, {FrameHit::Border}},
        {fixed, 400, 599, {FrameHit::Border}},
        {fixed, 1, 300, {FrameHit::Client}},
        {fixed, 0, 0, {FrameHit::Caption}},
        {fixed, 799, 0, {FrameHit::Caption}},
        {fixed, 790, 10, {FrameHit::Button, 0}},
        // Nor does a maximised one; its borders widen by one pixel on each side.
        {maximised, 0, 300, {FrameHit::Border}},
        {maximised, 1, 300, {FrameHit::Border}},
        {maximised, 2, 300, {FrameHit::Client}},
        {maximised, 400, 0, {FrameHit::Caption}},
        {maximised, 740, 20, {FrameHit::Button, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTest(skin, 800, 600, c.x, c.y, c.options), c.expected)
            << "point " << c.x << "," << c.y << " resizable " << c.options.resizable << " maximised "
            << c.options.maximised;
}

TEST(FrameGeometry, HitTestLoginWindowAndTinyWindows)
{
    const FrameSkin login = LoginFrameSkin();
    FrameHitOptions fixed;
    // The login close button spans 372..387 and 10..25, so 371 and the point 388,26 fall back to
    // the caption.
    EXPECT_EQ(HitTest(login, 400, 500, 372, 10, fixed), (FrameHitResult{FrameHit::Button, 0}));
    EXPECT_EQ(HitTest(login, 400, 500, 371, 10, fixed), (FrameHitResult{FrameHit::Caption}));
    EXPECT_EQ(HitTest(login, 400, 500, 388, 26, fixed), (FrameHitResult{FrameHit::Caption}));

    // A window smaller than two sizing zones still gives one answer per point.
    FrameHitOptions resizable;
    resizable.resizable = true;
    // In a 6-wide window the left and right zones overlap. Each point still gets exactly one
    // result: x = 2 is Left and x = 5 is Right.
    EXPECT_EQ(HitTest(WebFrameSkin(false), 6, 100, 2, 50, resizable), (FrameHitResult{FrameHit::Left}));
    EXPECT_EQ(HitTest(WebFrameSkin(false), 6, 100, 5, 50, resizable), (FrameHitResult{FrameHit::Right}));
    EXPECT_EQ(HitTest(WebFrameSkin(false), 6, 100, 3, 99, resizable), (FrameHitResult{FrameHit::BottomLeft}));
}

TEST(FrameGeometry, RoundedTopCorners)
{
    using P = std::pair<int, int>;
    // Sorted before comparing, so only the set of pixels matters and not the order the function
    // returns them in.
    auto sorted = [](std::vector<P> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Three pixels are cut at each top corner: the corner, its neighbour along the top and its
    // neighbour below. In a 2x2 window the two corners' pixels overlap, and each pixel appears
    // once, giving four. A 1x1 window gives one.
    EXPECT_EQ(sorted(CutCornerPixels(800, 600)),
              sorted({{0, 0}, {1, 0}, {0, 1}, {799, 0}, {798, 0}, {799, 1}}));
    EXPECT_EQ(sorted(CutCornerPixels(2, 2)), sorted({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(sorted(CutCornerPixels(1, 1)), sorted({{0, 0}}));
    EXPECT_TRUE(CutCornerPixels(0, 0).empty());
}

// DragResize moves only the edges named by the hit: Left shifts x by dx and takes dx from the
// width. When a size would drop below the minimum, it is held there, and the opposite edge stays
// put. For example, Left by 390 would leave 10, so the width becomes 200 and x = 500-200 = 300.
TEST(FrameGeometry, DragResizeKeepsTheOppositeEdgesAndTheMinimum)
{
    const FrameRect start{100, 100, 400, 300};
    struct Case
    {
        FrameHit edge;
        int dx, dy;
        FrameRect expected;
    } cases[] = {
        {FrameHit::Right, 50, 99, {100, 100, 450, 300}},
        {FrameHit::Bottom, 99, 50, {100, 100, 400, 350}},
        {FrameHit::Left, -50, 0, {50, 100, 450, 300}},
        {FrameHit::Left, 50, 0, {150, 100, 350, 300}},
        {FrameHit::Top, 0, 20, {100, 120, 400, 280}},
        {FrameHit::TopLeft, 10, 10, {110, 110, 390, 290}},
        {FrameHit::BottomRight, -10, -10, {100, 100, 390, 290}},
        {FrameHit::TopRight, 10, -10, {100, 90, 410, 310}},
        {FrameHit::BottomLeft, -10, 10, {90, 100, 410, 310}},
        // Past the minimum the moving edge stops and the opposite one stays.
        {FrameHit::Left, 390, 0, {300, 100, 200, 300}},
        {FrameHit::Top, 0, 290, {100, 200, 400, 200}},
        {FrameHit::BottomRight, -1000, -1000, {100, 100, 200, 200}},
        // Not an edge: nothing changes.
        {FrameHit::Caption, 30, 30, {100, 100, 400, 300}},
        {FrameHit::Client, 30, 30, {100, 100, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragResize(start, c.edge, c.dx, c.dy, 200, 200), c.expected)
            << "edge " << static_cast<int>(c.edge) << " by " << c.dx << "," << c.dy;
    // With a negative minimum the size still stops at zero: 400-1000 clamps to 0 and never goes
    // negative.
    EXPECT_EQ(DragResize(start, FrameHit::BottomRight, -1000, -1000, -5, 0), (FrameRect{100, 100, 0, 0}));
}
