/*
 * Turns a frame skin into images and paints them. LoadFrameImages reads the border and button
 * images once, and also builds a dark-theme border by recolouring the border's pixels while
 * keeping their transparency. PaintFrame then draws, for the size in a FrameLook, the border
 * slices, each caption button from its state column, the icon and the elided title, taking every
 * position from the frame geometry functions. An image that fails to load stays null, and its
 * parts are skipped.
 */
#include "shell/skin/frame_painter.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace zym {

namespace {

// Copies x, y, width and height across unchanged, so a zero or negative size from the geometry
// reaches Qt as it is.
QRect ToQRect(const FrameRect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

QImage LoadImage(const QString& installFolder, const std::string& path)
{
    // An empty path means the skin names no image, and the result is a null image without touching
    // the file system.
    if (path.empty())
        return {};
    QImage image(installFolder + QString::fromStdString(path));
    return image; // a missing or unreadable file gives a null image
}

} // namespace

FrameImages LoadFrameImages(const QString& installFolder, const FrameSkin& skin)
{
    FrameImages images;
    images.border = LoadImage(installFolder, skin.borderImage);
    if (!images.border.isNull()) {
        // The same slices and rounded corners (the image's alpha), in one dark caption colour.
        images.darkBorder = images.border.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&images.darkBorder);
        // SourceAtop keeps each destination pixel's alpha and replaces only its colour, so
        // transparent corners stay transparent and soft edges keep their coverage; the
        // premultiplied copy above is what the painter draws into.
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(images.darkBorder.rect(), QColor(0x2a, 0x2f, 0x37));
    }
    // Pushes one entry per skin button even when loading fails, so images.buttons[i] always
    // belongs to skin.buttons[i].
    for (const FrameButton& b : skin.buttons)
        images.buttons.push_back(LoadImage(installFolder, b.image));
    return images;
}

QFont FrameTitleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

void PaintFrame(QPainter& painter, const FrameSkin& skin, const FrameImages& images, const FrameLook& look)
{
    // The save and restore around the whole paint keep the render hint, font, pen and clip set
    // below out of the caller's painter.
    painter.save();
    // Slices are stretched pixel for pixel; smoothing would blur the one-pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    const QImage& border = look.dark ? images.darkBorder : images.border;
    if (!border.isNull()) {
        for (const SlicePlace& p :
             SlicePlaces(skin, look.width, look.height, look.maximised, look.maximisedOffset))
            painter.drawImage(ToQRect(p.target), border, ToQRect(p.source));
    }

    const FrameRect window{0, 0, look.width, look.height};
    // Bounding by both sizes keeps a skin with more buttons than loaded images from indexing past
    // the image vector.
    for (std::size_t i = 0; i < skin.buttons.size() && i < images.buttons.size(); ++i) {
        const QImage& image = images.buttons[i];
        // The source column depends on the button's state and on whether the window is maximised.
        const FrameRect source =
            ImageColumnSource(skin.buttons[i], look.maximised, image.width(), image.height());
        if (image.isNull() || source.Empty())
            continue;
        const FrameRect place = ButtonPlace(skin.buttons[i], window, look.maximisedOffset);
        painter.drawImage(ToQRect(place), image, ToQRect(source));
    }

    const QRect icon = ToQRect(IconPlace(skin, look.maximisedOffset));
    if (!look.icon.isNull())
        look.icon.paint(&painter, icon);

    const QRect title = ToQRect(TitlePlace(skin, look.width, look.maximisedOffset));
    // A zero-width title box in a narrow window draws no title; otherwise the text is first
    // shortened to the box width with a trailing ellipsis, then clipped to the box.
    if (!look.title.isEmpty() && title.width() > 0) {
        painter.setFont(look.titleFont);
        // The QRgb overload of fromRgb ignores the alpha byte, so the title is always drawn
        // opaque.
        painter.setPen(QColor::fromRgb(static_cast<QRgb>(skin.titleColour)));
        const QString text =
            QFontMetrics(look.titleFont).elidedText(look.title, Qt::ElideRight, title.width());
        painter.setClipRect(title);
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}

} // namespace zym
