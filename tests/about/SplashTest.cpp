#include <QLabel>

#include "about/dmSplash.h"
#include "common/SimFixture.h"

namespace {

class SplashTest : public SimTest {};

TEST_F(SplashTest, FitsThePictureAndPlacesTheVersion) {
    TfrmSplash splash;
    splash.show();
    const QSize picture = splash.imgSplash->pixmap().size();
    ASSERT_EQ(picture, QSize(403, 184));
    EXPECT_EQ(splash.size(), picture);
    EXPECT_EQ(splash.lblVer->text(), QStringLiteral("v2.91"));
    EXPECT_EQ(splash.lblVer->pos(), QPoint(20, 36));
    EXPECT_TRUE(splash.lblVer->font().italic());
    EXPECT_EQ(splash.lblVer->palette().color(QPalette::WindowText), QColor(128, 0, 64));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.CaptionBar(), nullptr);
}

} // namespace
