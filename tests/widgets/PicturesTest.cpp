#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace {

QImage Picture(const char* name) {
    return QImage(QStringLiteral(":/pictures/") + QString::fromLatin1(name));
}

} // namespace

TEST(Pictures, AreCompiledInWithTheirSizes) {
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"splash.png", {403, 184}}, {"crhand.png", {32, 32}},    {"corvelle.png", {128, 128}},
        {"cvlogo.png", {200, 60}},  {"cdlogo.png", {200, 60}},   {"qdlogo.png", {200, 60}},
        {"ralogo.png", {200, 60}},  {"btn_start.png", {32, 16}}, {"btn_abort.png", {32, 16}},
        {"btn_exit.png", {32, 16}}, {"btn_hide.png", {32, 16}},  {"btn_close.png", {32, 16}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QImage img = Picture(k.name);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), k.size);
    }
}

// Each half of a strip is keyed on its pixel (0, 0); the disabled half is engraved, in the
// highlight and shadow colours only.
TEST(Pictures, GlyphStripsHoldANormalAndADisabledGlyph) {
    for (const char* name :
         {"btn_start.png", "btn_abort.png", "btn_exit.png", "btn_hide.png", "btn_close.png"}) {
        SCOPED_TRACE(name);
        const QImage img = Picture(name).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(img.width(), 2 * img.height());
        const QRgb key = img.pixel(0, 0);
        EXPECT_EQ(img.pixel(img.height(), 0), key);
        int normal = 0, disabled = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.height(); ++x) {
                if (img.pixel(x, y) != key) ++normal;
                const QRgb d = img.pixel(img.height() + x, y);
                if (d == key) continue;
                ++disabled;
                EXPECT_TRUE(d == qRgb(128, 128, 128) || d == qRgb(255, 255, 255)) << x << "," << y;
            }
        EXPECT_GT(normal, 20);
        EXPECT_GT(disabled, 20);
    }
}

TEST(Pictures, CursorAndIconHaveTransparentBackgrounds) {
    const QImage hand = Picture("crhand.png");
    ASSERT_TRUE(hand.hasAlphaChannel());
    for (QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        EXPECT_EQ(qAlpha(hand.pixel(corner)), 0);
    // The hot spot, the tip of the finger, is on the hand.
    EXPECT_GT(qAlpha(hand.pixel(10, 1)), 128);
    EXPECT_LT(qAlpha(hand.pixel(10, 0)), 128);

    const QImage icon = Picture("corvelle.png");
    ASSERT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(64, 60)), 255);
}

// The splash carries the version label at (20, 36), in dark red on a light, quiet ground.
TEST(Pictures, SplashLeavesRoomForTheVersionLabel) {
    const QImage img = Picture("splash.png").convertToFormat(QImage::Format_RGB32);
    for (int y = 36; y < 58; ++y)
        for (int x = 20; x < 80; ++x)
            EXPECT_GT(qGray(img.pixel(x, y)), 210) << x << "," << y;
}
