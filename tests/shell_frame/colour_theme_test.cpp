// The colour theme: the choice against the desktop's scheme, the palette it sets for frames and
// native dialogs, and the frame drawn in the dark caption colour with the image's shapes.
#include "frame_fixture.h"
#include "shell/skin/colour_theme.h"

#include <QStyle>

using namespace zym;
using namespace zym::frametest;

TEST(ThemeChoice, ForcedChoicesWinFollowingTakesTheDesktops)
{
    struct Case
    {
        int choice;
        bool desktopDark;
        bool dark;
    } cases[] = {
        {0, false, false}, {0, true, true}, {1, true, false}, {1, false, false},
        {2, false, true},  {2, true, true}, {7, true, true},  {-1, false, false}, // unknown: follows
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemeIsDark(c.choice, c.desktopDark), c.dark) << c.choice << " " << c.desktopDark;
}

TEST(ThemeChoice, DesktopLightnessDecidesWhereItsSchemeIsUnknown)
{
    EXPECT_TRUE(DesktopIsDark(DarkThemePalette()));
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    EXPECT_FALSE(DesktopIsDark(QApplication::style()->standardPalette()));
#endif
}

TEST_F(FrameTest, DarkChoiceDarkensPaletteAndFrameAndLightOrDesktopBringsThemBack)
{
    int choice = 2;
    ColourTheme theme([&choice] { return choice; });
    int changes = 0;
    QObject::connect(&theme, &ColourTheme::changed, [&changes](bool) { ++changes; });
    Drain();
    ASSERT_TRUE(theme.Dark());
    EXPECT_TRUE(DarkPalette());
    EXPECT_LT(dlg->palette().color(QPalette::Window).lightness(), 128) << "a window takes the palette";

    const QImage border = SourceImage("border.png");
    QImage shot = Shot(*dlg);
    const QColor caption = shot.pixelColor(300, 15);
    EXPECT_LT(caption.lightness(), 64);
    EXPECT_NE(caption, CaptionColour());
    EXPECT_EQ(shot.pixelColor(320, 479), caption) << "the bottom edge in the same colour";
    // The rounded corner stays cut out: what the image leaves transparent is not drawn.
    EXPECT_EQ(qAlpha(border.pixel(0, 0)) == 0, shot.pixelColor(0, 0) != caption);

    choice = 1;
    theme.Apply();
    EXPECT_FALSE(theme.Dark());
    EXPECT_FALSE(DarkPalette());
    EXPECT_EQ(Shot(*dlg).pixel(300, 15), border.pixel(7, 15)) << "the light caption from the image";
    EXPECT_EQ(changes, 1) << "one change: dark to light";

    choice = 0; // the offscreen desktop is light
    theme.Apply();
    EXPECT_FALSE(theme.Dark());
    EXPECT_EQ(changes, 1);
}
