// Draws the program's pictures and writes them as PNG files into the folder given on the
// command line (resources/pictures): the splash, the button glyph strips, the hand cursor,
// the program icon and the About box logos. Run it again after changing a drawing and
// commit the files it writes.

#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace {

// The colour that button glyphs treat as transparent; it appears nowhere in a glyph.
const QColor GlyphKey(255, 0, 255);
const QColor Navy(22, 42, 104);
const QColor Teal(0, 128, 150);
const QColor Amber(236, 140, 36);

QFont Arial(int pixels, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QImage Transparent(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- motifs shared by the splash, the icon and the logo

// A compact disc: silver with a rainbow sheen, a clear centre ring and the hole.
void DrawDisc(QPainter& p, QPointF c, qreal r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    disc.addEllipse(c, r * 0.12, r * 0.12);
    QRadialGradient silver(c, r);
    silver.setColorAt(0.0, QColor(250, 250, 252));
    silver.setColorAt(0.7, QColor(214, 218, 226));
    silver.setColorAt(1.0, QColor(176, 182, 196));
    p.fillPath(disc, silver);
    QConicalGradient sheen(c, 30);
    const QColor rainbow[] = {QColor(255, 120, 120, 110), QColor(255, 230, 120, 110),
                              QColor(120, 230, 150, 110), QColor(110, 180, 255, 110),
                              QColor(200, 130, 255, 110), QColor(255, 255, 255, 0)};
    for (int i = 0; i < 12; ++i)
        sheen.setColorAt(i / 12.0, rainbow[i % 6]);
    sheen.setColorAt(1.0, rainbow[0]);
    p.fillPath(disc, sheen);
    // The clear plastic ring around the hole.
    QPainterPath ring;
    ring.addEllipse(c, r * 0.32, r * 0.32);
    ring.addEllipse(c, r * 0.12, r * 0.12);
    p.fillPath(ring, QColor(235, 240, 248, 230));
    p.setPen(QPen(QColor(120, 128, 146), std::max(1.0, r / 60)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(150, 156, 170), 1));
    p.drawEllipse(c, r * 0.32, r * 0.32);
    p.drawEllipse(c, r * 0.12, r * 0.12);
    p.restore();
}

// A cassette seen from the front, in the rectangle r.
void DrawCassette(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 100.0; // drawn on a 100 x 64 grid
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    auto box = [&](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(at(x, y), QSizeF(w * u, h * u));
    };

    p.setPen(QPen(QColor(24, 28, 40), 1.2 * u));
    p.setBrush(QColor(52, 60, 82));
    p.drawRoundedRect(box(0, 0, 100, 64), 4 * u, 4 * u);
    // The label with its coloured stripe.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 244, 226));
    p.drawRoundedRect(box(7, 5, 86, 38), 2 * u, 2 * u);
    p.setBrush(Amber);
    p.drawRect(box(7, 11, 86, 5));
    p.setBrush(Teal);
    p.drawRect(box(7, 16, 86, 3));
    // The window with the two reels.
    p.setBrush(QColor(40, 44, 58));
    p.drawRoundedRect(box(24, 22, 52, 16), 7 * u, 7 * u);
    for (qreal x : {35.0, 65.0}) {
        p.setBrush(QColor(236, 236, 240));
        p.drawEllipse(at(x, 30), 6.5 * u, 6.5 * u);
        p.setBrush(QColor(40, 44, 58));
        for (int k = 0; k < 6; ++k) {
            const qreal a = k * M_PI / 3;
            p.drawEllipse(at(x + 3.6 * std::cos(a), 30 + 3.6 * std::sin(a)), 1.1 * u, 1.1 * u);
        }
        p.drawEllipse(at(x, 30), 1.6 * u, 1.6 * u);
    }
    // The tape between the reels.
    p.setBrush(QColor(96, 60, 36));
    p.drawRect(box(41, 33, 18, 3));
    // The bottom edge where the head reaches the tape.
    QPolygonF foot;
    foot << at(18, 64) << at(24, 50) << at(76, 50) << at(82, 64);
    p.setBrush(QColor(70, 78, 100));
    p.setPen(QPen(QColor(24, 28, 40), 0.8 * u));
    p.drawPolygon(foot);
    p.setBrush(QColor(24, 28, 40));
    p.setPen(Qt::NoPen);
    for (qreal x : {32.0, 50.0, 68.0})
        p.drawEllipse(at(x, 57), 2 * u, 2 * u);
    for (qreal x : {5.0, 95.0})
        for (qreal y : {5.0, 59.0})
            p.drawEllipse(at(x, y), 1.3 * u, 1.3 * u);
    p.restore();
}

// Text filled with a gradient, with a soft drop shadow.
void DrawTitle(QPainter& p, const QPointF& baseline, const QFont& font, const QString& text,
               const QColor& from, const QColor& to) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addText(baseline, font, text);
    p.fillPath(path.translated(2, 2), QColor(0, 0, 0, 50));
    const QRectF b = path.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillPath(path, g);
    p.restore();
}

// ---- pictures

// The font made smaller, one pixel at a time, until the text fits the width.
QFont Fitted(QFont font, const QString& text, int width) {
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QImage Splash() {
    QImage img(403, 184, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 184);
    sky.setColorAt(0, QColor(253, 249, 238));
    sky.setColorAt(1, QColor(220, 232, 248));
    p.fillRect(img.rect(), sky);

    // A faint sound wave along the bottom.
    QPainterPath wave;
    for (int x = 0; x <= 403; ++x) {
        const qreal y = 166 + 7 * std::sin(x / 9.0) * std::sin(x / 61.0);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(120, 160, 210, 120), 2));
    p.drawPath(wave);

    DrawDisc(p, QPointF(334, 72), 60);
    DrawCassette(p, QRectF(248, 106, 104, 66.56));

    // The version label goes at (20, 36) on the window; the title and the line under it
    // stay below it and left of the motifs.
    const int textWidth = 222;
    DrawTitle(p, QPointF(16, 112),
              Fitted(Arial(54, true, true), QStringLiteral("Corvelle"), textWidth),
              QStringLiteral("Corvelle"), Navy, Teal);
    // What it copies from and to, in lines that keep clear of the wave along the bottom.
    const QStringList tagLines = {QStringLiteral("CD, disc image or audio files"),
                                  QStringLiteral("to wave, RealAudio, FLAC, Opus,"),
                                  QStringLiteral("Ogg Vorbis, MP3 and tape")};
    p.setPen(QColor(70, 90, 130));
    qreal baseline = 130;
    for (const QString& line : tagLines) {
        p.setFont(Fitted(Arial(12), line, textWidth));
        p.drawText(QPointF(20, baseline), line);
        baseline += 13;
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Navy);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 402, 183);
    return img;
}

// A 32 x 16 strip: the glyph on the key colour, then its disabled form, engraved: the
// glyph's darker pixels in the highlight colour one pixel down and right, then in the shadow
// colour at their place. Light pixels drop out, as on a disabled button.
QImage GlyphStrip(const std::function<void(QPainter&)>& draw) {
    QImage normal(16, 16, QImage::Format_RGB32);
    normal.fill(GlyphKey);
    {
        QPainter p(&normal);
        // Hard edges: a blended edge pixel would not match the key and would show.
        p.setRenderHint(QPainter::Antialiasing, false);
        draw(p);
    }
    auto dark = [&](int x, int y) {
        const QRgb c = normal.pixel(x, y);
        return c != GlyphKey.rgb() && qGray(c) < 176;
    };
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(GlyphKey);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            strip.setPixel(x, y, normal.pixel(x, y));
            if (dark(x, y) && x + 1 < 16 && y + 1 < 16)
                strip.setPixel(16 + x + 1, y + 1, qRgb(255, 255, 255));
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (dark(x, y)) strip.setPixel(16 + x, y, qRgb(128, 128, 128));
    // Both halves start with the key colour, which marks it as transparent.
    strip.setPixel(0, 0, GlyphKey.rgb());
    strip.setPixel(16, 0, GlyphKey.rgb());
    return strip;
}

void GlyphStart(QPainter& p) {
    QPolygon tri;
    tri << QPoint(4, 2) << QPoint(12, 7) << QPoint(12, 8) << QPoint(4, 13);
    p.setPen(QColor(0, 90, 0));
    p.setBrush(QColor(40, 170, 60));
    p.drawPolygon(tri);
}

void GlyphAbort(QPainter& p) {
    p.setPen(QColor(110, 0, 0));
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(3, 3, 9, 9);
    p.setPen(QColor(240, 120, 120));
    p.drawLine(4, 4, 10, 4);
    p.drawLine(4, 4, 4, 10);
}

void GlyphExit(QPainter& p) {
    // A door frame, the door swung open, and an arrow leaving through it.
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(1, 1, 8, 13);
    QPolygon door;
    door << QPoint(2, 2) << QPoint(6, 4) << QPoint(6, 15) << QPoint(2, 14);
    p.setPen(QColor(90, 50, 20));
    p.setBrush(QColor(170, 110, 50));
    p.drawPolygon(door);
    p.setPen(QColor(0, 60, 140));
    p.setBrush(QColor(30, 110, 220));
    QPolygon arrow;
    arrow << QPoint(7, 6) << QPoint(11, 6) << QPoint(11, 3) << QPoint(15, 7) << QPoint(15, 8)
          << QPoint(11, 12) << QPoint(11, 9) << QPoint(7, 9);
    p.drawPolygon(arrow);
}

void GlyphHide(QPainter& p) {
    // A small window with its title bar, and an arrow pointing down.
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(1, 1, 10, 8);
    p.fillRect(2, 2, 9, 2, QColor(0, 0, 128));
    QPolygon arrow;
    arrow << QPoint(11, 8) << QPoint(13, 8) << QPoint(13, 11) << QPoint(15, 11) << QPoint(12, 14)
          << QPoint(9, 11) << QPoint(11, 11);
    p.setPen(QColor(0, 60, 140));
    p.setBrush(QColor(30, 110, 220));
    p.drawPolygon(arrow);
}

void GlyphClose(QPainter& p) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 10; ++i) {
        p.fillRect(3 + i, 3 + i, 2, 1, QColor(170, 20, 20));
        p.fillRect(11 - i, 3 + i, 2, 1, QColor(170, 20, 20));
    }
}

// A pointing hand, its index finger up; the hot spot is the tip of that finger.
const QPoint HandHotSpot(10, 1);

QImage HandCursor() {
    QImage img = Transparent(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto rounded = [](qreal x, qreal y, qreal w, qreal h, qreal r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
        return path;
    };
    QPainterPath hand = rounded(8, 1, 5, 17, 2.5);
    hand = hand.united(rounded(12.5, 9, 4.5, 10, 2.2));
    hand = hand.united(rounded(16.5, 10.5, 4.5, 9, 2.2));
    hand = hand.united(rounded(20.5, 12, 4, 8, 2));
    hand = hand.united(rounded(8, 15, 16.5, 10, 3));
    hand = hand.united(rounded(10, 23, 13, 8, 1.5));
    QPainterPath thumb;
    thumb.moveTo(9, 21);
    thumb.lineTo(3.5, 15.5);
    thumb.quadTo(2, 14, 3.5, 13);
    thumb.quadTo(5, 12.2, 6.5, 13.5);
    thumb.lineTo(9, 16);
    thumb.closeSubpath();
    hand = hand.united(thumb);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(hand.simplified());
    // The gaps between the curled fingers and the cuff line.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawLine(13, 14, 13, 18);
    p.drawLine(17, 15, 17, 19);
    p.drawLine(21, 16, 21, 19);
    p.drawLine(11, 26, 22, 26);
    return img;
}

QImage ProgramIcon() {
    QImage img = Transparent(128, 128);
    QPainter p(&img);
    DrawDisc(p, QPointF(58, 56), 52);
    DrawCassette(p, QRectF(50, 78, 74, 47.4));
    return img;
}

QImage Logo(const std::function<void(QPainter&)>& draw) {
    QImage img = Transparent(200, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

void LogoCorvelle(QPainter& p) {
    DrawDisc(p, QPointF(30, 30), 26);
    DrawTitle(p, QPointF(62, 41), Arial(32, true, true), QStringLiteral("Corvelle"), Navy, Teal);
}

void LogoCdEvents(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Amber);
    p.drawRoundedRect(QRectF(6, 10, 62, 40), 8, 8);
    p.setPen(Qt::white);
    p.setFont(Arial(28, true));
    p.drawText(QRectF(6, 10, 62, 40), Qt::AlignCenter, QStringLiteral("CD"));
    DrawTitle(p, QPointF(76, 41), Arial(28, true), QStringLiteral("Events"), QColor(60, 60, 70),
              QColor(20, 20, 30));
    p.setPen(QPen(Amber, 2));
    p.drawLine(QPointF(78, 49), QPointF(190, 49));
}

void LogoQdb(QPainter& p) {
    // A stack of three discs: the classic sign of a database.
    const QColor side(40, 110, 80), top(90, 180, 130);
    for (int i = 2; i >= 0; --i) {
        const qreal y = 14 + i * 12;
        QPainterPath body;
        body.addRect(QRectF(10, y, 44, 10));
        body.addEllipse(QRectF(10, y + 4, 44, 12));
        p.fillPath(body.simplified(), side);
        p.setPen(QPen(QColor(20, 60, 40), 1));
        p.setBrush(top);
        p.drawEllipse(QRectF(10, y - 6, 44, 12));
    }
    DrawTitle(p, QPointF(68, 44), Arial(36, true), QStringLiteral("QDB"), QColor(40, 110, 80),
              QColor(20, 60, 40));
}

void LogoAudio(QPainter& p) {
    QRadialGradient ball(QPointF(24, 22), 30);
    ball.setColorAt(0, QColor(90, 150, 240));
    ball.setColorAt(1, QColor(20, 50, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(30, 30), 24, 24);
    p.setPen(Qt::white);
    p.setFont(Arial(22, true));
    p.drawText(QRectF(6, 6, 48, 48), Qt::AlignCenter, QStringLiteral("RA"));
    // Sound waves spreading to the right.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(20, 50, 140, 220 - 50 * i), 3, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 30 + 9 * i;
        p.drawArc(QRectF(30 - r, 30 - r, 2 * r, 2 * r), -35 * 16, 70 * 16);
    }
    DrawTitle(p, QPointF(96, 40), Arial(24, true, true), QStringLiteral("audio"),
              QColor(60, 100, 180), QColor(20, 50, 140));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr), out(stdout);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: make-art <pictures folder>\n";
        return 2;
    }
    const QDir dir(args.at(1));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }

    const std::pair<const char*, QImage> pictures[] = {
        {"splash.png", Splash()},
        {"btn_start.png", GlyphStrip(GlyphStart)},
        {"btn_abort.png", GlyphStrip(GlyphAbort)},
        {"btn_exit.png", GlyphStrip(GlyphExit)},
        {"btn_hide.png", GlyphStrip(GlyphHide)},
        {"btn_close.png", GlyphStrip(GlyphClose)},
        {"crhand.png", HandCursor()},
        {"corvelle.png", ProgramIcon()},
        {"cvlogo.png", Logo(LogoCorvelle)},
        {"cdlogo.png", Logo(LogoCdEvents)},
        {"qdlogo.png", Logo(LogoQdb)},
        {"ralogo.png", Logo(LogoAudio)},
    };
    int failures = 0;
    for (const auto& [name, image] : pictures) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Glyph strips keep exact colours: no alpha channel, so the key colour stays a colour.
        const QImage saved = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                                     : image.convertToFormat(QImage::Format_RGB888);
        if (saved.save(path, "PNG")) {
            out << path << " " << image.width() << "x" << image.height() << "\n";
        } else {
            err << "cannot write " << path << "\n";
            ++failures;
        }
    }
    out << "hand cursor hot spot: " << HandHotSpot.x() << "," << HandHotSpot.y() << "\n";
    return failures == 0 ? 0 : 1;
}
