#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>
#include <string>

#include "app/Trbutton.h"
#include "common/SimFixture.h"
#include "widgets/Palette.h"

using widgets::SysColor;
using widgets::SystemColor;

namespace {

const QColor Background(10, 200, 30); // the window behind the buttons, unlike any system colour
const QColor Magenta(255, 0, 255);

std::string Hex(const QColor& c) {
    return c.name().toStdString();
}
std::string Px(const QImage& image, int x, int y) {
    return Hex(image.pixelColor(x, y));
}

std::string Face() {
    return Hex(SystemColor(SysColor::BtnFace));
}
std::string Light() {
    return Hex(SystemColor(SysColor::BtnHighlight));
}
std::string Dark() {
    return Hex(SystemColor(SysColor::BtnShadow));
}

// A 2n x n strip: the key colour all over, a square of `normal` at (4, 4)-(11, 11) of the left
// half and of `disabled` at the same place in the right half.
QImage Strip(int n, const QColor& normal, const QColor& disabled) {
    QImage strip(2 * n, n, QImage::Format_RGB32);
    strip.fill(Magenta);
    QPainter p(&strip);
    p.fillRect(4, 4, 8, 8, normal);
    p.fillRect(n + 4, 4, 8, 8, disabled);
    return strip;
}

class ButtonTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        FForm = std::make_unique<QWidget>();
        FForm->setGeometry(100, 100, 300, 120);
        FForm->setAutoFillBackground(true);
        QPalette palette = FForm->palette();
        palette.setColor(QPalette::Window, Background);
        FForm->setPalette(palette);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        FForm->setFont(font);
        // Away from every window, so that no button starts out under the cursor.
        QCursor::setPos(QPoint(750, 550));
    }
    void TearDown() override {
        FForm.reset();
        SimTest::TearDown();
    }

    // A button at (20, 20) of the window, shown.
    TTransButton* Button(const QString& caption = {}) {
        auto* b = new TTransButton(FForm.get());
        b->move(20, 20);
        b->SetCaption(caption);
        b->show();
        Show();
        return b;
    }
    void Show() {
        if (FForm->isVisible()) return;
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }
    // The button as it looks on its window.
    QImage Look(TTransButton* b) { return FForm->grab(b->geometry()).toImage(); }
    void Hover(TTransButton* b) { QTest::mouseMove(b, QPoint(b->width() / 2, b->height() / 2)); }
    void Unhover() { QTest::mouseMove(FForm.get(), QPoint(290, 110)); }

    std::unique_ptr<QWidget> FForm;
};

TEST(StripAccelerators, DropsSingleMarksAndHalvesDoubleOnes) {
    const struct {
        const char* Caption;
        const char* Plain;
    } cases[] = {
        {"&Start", "Start"}, {"Save && Exit", "Save & Exit"},
        {"&&&Go", "&Go"},    {"End&", "End"},
        {"a&&&&b", "a&&b"},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripAccelerators(QString::fromLatin1(c.Caption)), QString::fromLatin1(c.Plain))
            << c.Caption;
}

// Groups ---------------------------------------------------------------------------------

TEST_F(ButtonTest, PressingAGroupMemberRaisesTheOthersOfItsParentOnly) {
    TTransButton* a = Button();
    TTransButton* b = Button();
    TTransButton* other = Button(); // another group of the same window
    QWidget panel(FForm.get());
    TTransButton elsewhere(&panel); // the same group number under another parent
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);
    elsewhere.SetGroupIndex(1);
    other->SetDown(true);
    elsewhere.SetDown(true);

    int clicks = 0;
    a->OnClick = [&] { ++clicks; };
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks, 1);

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(other->Down());
    EXPECT_TRUE(elsewhere.Down());

    // Without AllowAllUp a Down button stays down when clicked again.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Down());

    // Setting Down by code raises the others the same way.
    a->SetDown(true);
    EXPECT_FALSE(b->Down());
}

TEST_F(ButtonTest, DownNeedsAGroupIndex) {
    TTransButton* b = Button();
    b->SetDown(true);
    EXPECT_FALSE(b->Down());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Down());

    b->SetGroupIndex(3);
    b->SetDown(true);
    EXPECT_TRUE(b->Down());
    b->SetGroupIndex(0);
    EXPECT_FALSE(b->Down());
}

TEST_F(ButtonTest, AllowAllUpIsSharedByTheGroupAndLetsTheDownButtonRise) {
    TTransButton* a = Button();
    TTransButton* b = Button();
    TTransButton* other = Button();
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);

    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Down());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(a->Down());
}

// Glyphs ---------------------------------------------------------------------------------

TEST_F(ButtonTest, OnlyAStripTwiceAsWideAsHighGivesGlyphs) {
    TTransButton* b = Button();
    b->SetBitmap(Strip(16, Qt::red, Qt::blue));
    ASSERT_EQ(b->NormalGlyph().size(), QSize(16, 16));
    ASSERT_EQ(b->DisabledGlyph().size(), QSize(16, 16));
    EXPECT_EQ(Px(b->NormalGlyph(), 8, 8), Hex(Qt::red));
    EXPECT_EQ(Px(b->DisabledGlyph(), 8, 8), Hex(Qt::blue));
    EXPECT_EQ(b->MonoGlyph().size(), QSize(16, 16));

    for (const QSize size : {QSize(16, 16), QSize(30, 16), QSize(0, 0)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        b->SetBitmap(image);
        EXPECT_TRUE(b->NormalGlyph().isNull()) << size.width();
        EXPECT_TRUE(b->DisabledGlyph().isNull()) << size.width();
        EXPECT_TRUE(b->MonoGlyph().isNull()) << size.width();
    }
}

TEST_F(ButtonTest, MonoGlyphColoursFollowTheShadingThresholds) {
    const std::string white = Hex(Qt::white), black = Hex(Qt::black);
    const struct {
        TShadingType Type;
        int Sum;
        std::string Expected;
    } cases[] = {
        {stLight, 206, white},   {stLight, 205, Light()},  {stLight, 128, Light()},
        {stLight, 127, Dark()},  {stLight, 69, Dark()},    {stLight, 68, black},
        {stMedium, 554, white},  {stMedium, 553, Light()}, {stMedium, 232, Light()},
        {stMedium, 231, Dark()}, {stMedium, 58, Dark()},   {stMedium, 57, black},
        {stDark, 336, white},    {stDark, 335, Light()},   {stDark, 275, Light()},
        {stDark, 274, Dark()},   {stDark, 176, Dark()},    {stDark, 175, black},
        {stDark, 765, white},    {stLight, 0, black},
    };
    TTransButton* b = Button();
    for (const auto& c : cases) {
        // The colour with this sum, red filled first, then green, then blue.
        const int r = std::min(255, c.Sum), g = std::min(255, c.Sum - r);
        const QColor colour(r, g, c.Sum - r - g);
        QImage strip(16, 8, QImage::Format_RGB32);
        strip.fill(Magenta);
        strip.setPixelColor(3, 2, colour);
        b->SetShadingType(c.Type);
        b->SetBitmap(strip);
        EXPECT_EQ(Px(b->MonoGlyph(), 3, 2), c.Expected) << c.Type << " sum " << c.Sum;
        // The transparent colour is kept wherever it is.
        EXPECT_EQ(Px(b->MonoGlyph(), 0, 0), Hex(Magenta));
        EXPECT_EQ(Px(b->MonoGlyph(), 5, 5), Hex(Magenta));
    }

    // A new shading type shades the glyph already assigned.
    QImage strip(16, 8, QImage::Format_RGB32);
    strip.fill(Magenta);
    strip.setPixelColor(3, 2, QColor(250, 0, 0));
    b->SetShadingType(stMedium);
    b->SetBitmap(strip);
    EXPECT_EQ(Px(b->MonoGlyph(), 3, 2), Light());
    b->SetShadingType(stDark);
    EXPECT_EQ(Px(b->MonoGlyph(), 3, 2), Dark());
}

// Mouse and keyboard ---------------------------------------------------------------------

TEST_F(ButtonTest, AClickRaisesOneClickEvent) {
    TTransButton* b = Button(QStringLiteral("Start"));
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(b->Pressed());
    EXPECT_TRUE(b->Hot());
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->Pressed());

    // Other buttons do not click.
    QTest::mouseClick(b, Qt::RightButton);
    QTest::mouseClick(b, Qt::MiddleButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ReleasingAfterDraggingOffRaisesNoClick) {
    TTransButton* b = Button(QStringLiteral("Start"));
    int clicks = 0, enters = 0, exits = 0;
    b->OnClick = [&] { ++clicks; };
    b->OnEnter = [&] { ++enters; };
    b->OnExit = [&] { ++exits; };

    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseMove(b, QPoint(150, 12));
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(exits, 1);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->Pressed());

    // Dragging off and back before the release still clicks.
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseMove(b, QPoint(150, 12));
    QTest::mouseMove(b, QPoint(50, 12));
    EXPECT_TRUE(b->Hot());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(enters, 3);
}

TEST_F(ButtonTest, HoveringMakesTheButtonHotAndRaisesEnterAndExit) {
    TTransButton* b = Button(QStringLiteral("Start"));
    std::vector<QString> events;
    b->OnEnter = [&] { events.push_back(QStringLiteral("enter")); };
    b->OnExit = [&] { events.push_back(QStringLiteral("exit")); };
    Hover(b);
    EXPECT_TRUE(b->Hot());
    Unhover();
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("enter"), QStringLiteral("exit")}));
}

TEST_F(ButtonTest, TheDropDownMenuOpensUnderTheButtonAndNoClickFollows) {
    TTransButton* b = Button(QStringLiteral("Options"));
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    b->SetDropDownMenu(&menu);
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };

    QPoint shownAt;
    bool pressedWhileOpen = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!menu.isVisible()) return;
        shownAt = menu.pos();
        pressedWhileOpen = b->Pressed();
        menu.close();
    });
    watch.start();
    QTest::mousePress(b, Qt::LeftButton);
    watch.stop();

    EXPECT_EQ(shownAt, b->mapToGlobal(QPoint(0, b->height())));
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_FALSE(b->Pressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);

    // The reference goes when the menu does.
    auto* gone = new QMenu;
    b->SetDropDownMenu(gone);
    delete gone;
    EXPECT_EQ(b->DropDownMenu(), nullptr);
}

TEST_F(ButtonTest, AfterItsPopupMenuTheButtonIsNoLongerPressed) {
    TTransButton* b = Button(QStringLiteral("Start"));
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };

    // Without a popup menu the right button leaves a left press alone.
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::RightButton);
    EXPECT_TRUE(b->Pressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    QMenu menu;
    menu.addAction(QStringLiteral("Help"));
    b->SetPopupMenu(&menu);
    QPoint shownAt;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!menu.isVisible()) return;
        shownAt = menu.pos();
        menu.close();
    });
    watch.start();
    QTest::mousePress(b, Qt::LeftButton);
    const QPoint at = b->mapToGlobal(QPoint(30, 10));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(30, 10), at);
    QApplication::sendEvent(b, &request);
    watch.stop();
    EXPECT_EQ(shownAt, at);
    EXPECT_FALSE(b->Pressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // The right button's release ends a press too.
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::RightButton);
    EXPECT_FALSE(b->Pressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TheAcceleratorPressesAndReleasesTheButton) {
    TTransButton* start = Button(QStringLiteral("&Start"));
    TTransButton* tape = Button(QStringLiteral("&Tape"));
    tape->SetGroupIndex(1);
    int starts = 0, tapes = 0;
    start->OnClick = [&] { ++starts; };
    tape->OnClick = [&] { ++tapes; };
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));

    QTest::keyClick(FForm.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(start->Pressed());
    QTest::keyClick(FForm.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(tapes, 1);
    EXPECT_TRUE(tape->Down());

    // A plain key, or the accelerator of a disabled button, does nothing.
    QTest::keyClick(FForm.get(), Qt::Key_S);
    start->SetEnabled(false);
    QTest::keyClick(FForm.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(starts, 1);

    // The accelerator follows the caption.
    start->SetEnabled(true);
    start->SetCaption(QStringLiteral("Sto&p"));
    QTest::keyClick(FForm.get(), Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(FForm.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(starts, 2);
}

TEST_F(ButtonTest, DisablingClearsTheMouseState) {
    TTransButton* b = Button(QStringLiteral("Start"));
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    QTest::mousePress(b, Qt::LeftButton);
    ASSERT_TRUE(b->Pressed());
    b->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(b->Pressed());
    EXPECT_FALSE(b->Hot());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

// Properties -----------------------------------------------------------------------------

TEST_F(ButtonTest, FillingTheWindowIsRefusedWithAWarning) {
    TTransButton* b = Button();
    b->SetFormAlign(alTop);
    EXPECT_EQ(b->FormAlign(), alTop);
    EXPECT_TRUE(Sim().SimDialog().Log.empty());

    b->SetFormAlign(alClient);
    EXPECT_EQ(b->FormAlign(), alTop);
    ASSERT_EQ(Sim().SimDialog().Log.size(), 1u);
    EXPECT_EQ(Sim().SimDialog().Log[0].Type, platform::MessageKind::Warning);
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Don't be silly.")});
}

TEST_F(ButtonTest, AnIconOnlyButtonShowsItsCaptionAsHint) {
    TTransButton* b = Button(QStringLiteral("E&xit && close"));
    b->SetOptions(b->Options() | boIconOnly);
    EXPECT_EQ(b->Hint(), QStringLiteral("Exit & close"));
    EXPECT_TRUE(b->ShowHint());
    EXPECT_EQ(b->toolTip(), QStringLiteral("Exit & close"));
    b->SetCaption(QStringLiteral("&Quit"));
    EXPECT_EQ(b->Hint(), QStringLiteral("Quit"));

    b->SetOptions(b->Options() & ~TButtonOptions(boIconOnly));
    EXPECT_EQ(b->Hint(), QString());
    EXPECT_FALSE(b->ShowHint());
    EXPECT_EQ(b->toolTip(), QString());

    // A hint of its own stays.
    b->SetHint(QStringLiteral("Leave the program"));
    b->SetShowHint(true);
    b->SetOptions(b->Options() | boIconOnly);
    b->SetOptions(b->Options() & ~TButtonOptions(boIconOnly));
    EXPECT_EQ(b->Hint(), QStringLiteral("Leave the program"));
    EXPECT_TRUE(b->ShowHint());
}

// Painting -------------------------------------------------------------------------------

TEST_F(ButtonTest, TheBevelShowsOnlyWhileHotInTheColoursOfTheBevelStyle) {
    const struct {
        TBevelStyle Style;
        std::string TopLeft, BottomRight;
    } cases[] = {{bsRaised, Light(), Dark()}, {bsLowered, Dark(), Light()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        TTransButton* b = Button();
        b->SetBevelStyle(c.Style);
        Hover(b);
        ASSERT_TRUE(b->Hot());
        QImage look = Look(b);
        EXPECT_EQ(Px(look, 0, 12), c.TopLeft);
        EXPECT_EQ(Px(look, 50, 0), c.TopLeft);
        EXPECT_EQ(Px(look, 0, 24), c.TopLeft);
        EXPECT_EQ(Px(look, 99, 12), c.BottomRight);
        EXPECT_EQ(Px(look, 50, 24), c.BottomRight);
        EXPECT_EQ(Px(look, 99, 0), c.BottomRight);
        EXPECT_EQ(Px(look, 50, 12), Hex(Background)); // the window shows through

        Unhover();
        look = Look(b);
        EXPECT_EQ(Px(look, 0, 12), Hex(Background));
        EXPECT_EQ(Px(look, 99, 12), Hex(Background));
        delete b;
    }
}

TEST_F(ButtonTest, ADownButtonShowsTheCheckerPatternInALoweredBevel) {
    TTransButton* b = Button();
    b->SetGroupIndex(1);
    b->SetDown(true);
    QImage look = Look(b);
    int wrong = 0;
    for (int y = 1; y < 24; ++y)
        for (int x = 1; x < 99; ++x)
            wrong += Px(look, x, y) != (x % 2 == y % 2 ? Light() : Face());
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Px(look, 0, 12), Dark());
    EXPECT_EQ(Px(look, 50, 0), Dark());
    EXPECT_EQ(Px(look, 99, 12), Light());
    EXPECT_EQ(Px(look, 50, 24), Light());

    b->SetShowDownPattern(false);
    look = Look(b);
    EXPECT_EQ(Px(look, 50, 12), Hex(Background));
    EXPECT_EQ(Px(look, 0, 12), Dark());
}

TEST_F(ButtonTest, ThePopupMarkIsATriangleBesideTheText) {
    TTransButton* b = Button();
    QMenu menu;
    b->SetDropDownMenu(&menu);
    // No text, no glyph: the 10 pixels of the mark are centred, 45 + 3 = 48 from the left,
    // on row 25 / 2 = 12.
    const std::set<std::pair<int, int>> mark = {
        {48, 11}, {49, 11}, {50, 11}, {51, 11}, {52, 11}, {53, 11}, {54, 11}, {49, 12},
        {50, 12}, {51, 12}, {52, 12}, {53, 12}, {50, 13}, {51, 13}, {52, 13}, {51, 14}};
    QImage look = Look(b);
    int wrong = 0;
    for (int y = 8; y < 18; ++y)
        for (int x = 44; x < 60; ++x)
            wrong += Px(look, x, y) != (mark.count({x, y}) ? Hex(Qt::black) : Hex(Background));
    EXPECT_EQ(wrong, 0);

    b->SetOptions(b->Options() & ~TButtonOptions(boPopupMark));
    look = Look(b);
    EXPECT_EQ(Px(look, 51, 12), Hex(Background));
}

TEST_F(ButtonTest, TheGlyphIsMonochromeUntilHotAndKeyedOnItsFirstPixel) {
    TTransButton* b = Button();
    b->SetBitmap(Strip(16, Qt::red, Qt::blue));
    // No text: the 16 x 16 glyph sits at ((100 - 16) / 2, (25 - 16) / 2) = (42, 4).
    QImage look = Look(b);
    EXPECT_EQ(Px(look, 48, 10), Light()); // red shaded by the medium thresholds
    EXPECT_EQ(Px(look, 43, 5), Hex(Background));

    Hover(b);
    look = Look(b);
    EXPECT_EQ(Px(look, 46, 8), Hex(Qt::red));
    EXPECT_EQ(Px(look, 53, 15), Hex(Qt::red));
    EXPECT_EQ(Px(look, 45, 7), Hex(Background));

    b->SetOptions(b->Options() & ~TButtonOptions(boMonoDisplay));
    Unhover();
    look = Look(b);
    EXPECT_EQ(Px(look, 48, 10), Hex(Qt::red));

    // Down: the normal glyph one pixel down and right.
    b->SetGroupIndex(1);
    b->SetDown(true);
    look = Look(b);
    EXPECT_EQ(Px(look, 47, 9), Hex(Qt::red));
    EXPECT_EQ(Px(look, 54, 16), Hex(Qt::red));
    EXPECT_NE(Px(look, 46, 8), Hex(Qt::red));

    b->SetDown(false);
    b->SetEnabled(false);
    look = Look(b);
    EXPECT_EQ(Px(look, 48, 10), Hex(Qt::blue));
    EXPECT_EQ(Px(look, 43, 5), Hex(Background));
}

// The top-left corner of the pixels that pass `test`, or (-1, -1).
template <typename Test> QPoint InkCorner(const QImage& image, Test test) {
    QPoint corner(-1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y))) {
                if (corner.x() < 0 || x < corner.x()) corner.setX(x);
                if (corner.y() < 0 || y < corner.y()) corner.setY(y);
            }
    return corner;
}

TEST_F(ButtonTest, GlyphAndTextArePlacedByLayoutAndAlignment) {
    const QString caption = QStringLiteral("Go");
    const auto dark = [](const QColor& c) {
        return c.red() < 100 && c.green() < 100 && c.blue() < 100;
    };
    const auto red = [](const QColor& c) { return c == QColor(Qt::red); };

    // Where the letters' ink starts inside their box, from a button without a glyph.
    TTransButton* plain = Button(caption);
    plain->resize(100, 40);
    plain->SetAlignment(taLeftJustify);
    const QFontMetrics metrics(plain->font());
    const QRect box = metrics.boundingRect(
        QRect(0, 0, 96, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
    const int tw = box.width(), th = box.height();
    const QPoint bearing = InkCorner(Look(plain), dark) - QPoint(3, (40 - th) / 2);
    delete plain;

    // A 100 x 40 button, glyph 16 x 16, spacing 2.
    const int w = 100, h = 40;
    const struct {
        TButtonLayout Layout;
        TAlignment Alignment;
        int GlyphLeft, GlyphTop, TextLeft, TextTop;
    } cases[] = {
        {blBitmapTop, taLeftJustify, 3, (h - th - 18) / 2, 3, (h - th - 18) / 2 + 18},
        {blBitmapTop, taRightJustify, w - 19, (h - th - 18) / 2, w - tw - 3,
         (h - th - 18) / 2 + 18},
        {blBitmapTop, taCenter, 42, (h - th - 18) / 2, (w - tw) / 2, (h - th - 18) / 2 + 18},
        {blBitmapBottom, taCenter, 42, (h - th - 18) / 2 + th + 2, (w - tw) / 2, (h - th - 18) / 2},
        {blBitmapLeft, taLeftJustify, 3, 12, 21, (h - th) / 2},
        {blBitmapLeft, taRightJustify, w - tw - 21, 12, w - tw - 3, (h - th) / 2},
        {blBitmapLeft, taCenter, (w - tw - 18) / 2, 12, (w - tw - 18) / 2 + 18, (h - th) / 2},
        {blBitmapRight, taLeftJustify, tw + 5, 12, 3, (h - th) / 2},
        {blBitmapRight, taRightJustify, w - 19, 12, w - tw - 21, (h - th) / 2},
        {blBitmapRight, taCenter, (w - tw - 18) / 2 + tw + 2, 12, (w - tw - 18) / 2, (h - th) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.Layout << " alignment " << c.Alignment);
        TTransButton* b = Button(caption);
        b->resize(w, h);
        b->SetOptions(boShowBevel); // the normal glyph, so its colours are known
        b->SetBitmap(Strip(16, Qt::red, Qt::blue));
        b->SetLayout(c.Layout);
        b->SetAlignment(c.Alignment);
        const QImage look = Look(b);
        EXPECT_EQ(InkCorner(look, red), QPoint(c.GlyphLeft + 4, c.GlyphTop + 4));
        EXPECT_EQ(InkCorner(look, dark), QPoint(c.TextLeft, c.TextTop) + bearing);
        delete b;
    }

    // Glyph and text wider than the button: the text gives way, to 100 - 2 - 16 - 4 = 78.
    TTransButton* b = Button(QStringLiteral("A caption much wider than the button"));
    b->resize(w, h);
    b->SetOptions(boShowBevel);
    b->SetBitmap(Strip(16, Qt::red, Qt::blue));
    b->SetLayout(blBitmapLeft);
    b->SetAlignment(taRightJustify);
    EXPECT_EQ(InkCorner(Look(b), red), QPoint(w - 78 - 3 - 18 + 4, 12 + 4));
}

TEST_F(ButtonTest, ADisabledCaptionIsEmbossed) {
    TTransButton* b = Button(QStringLiteral("HIH"));
    // Where ink of each colour lies; text edges are smoothed, so colours count when close.
    struct Ink {
        int Count = 0, Right = -1, Bottom = -1;
    };
    const auto ink = [&](const QColor& colour) {
        const QImage look = Look(b);
        Ink found;
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x) {
                const QColor c = look.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 16 &&
                    std::abs(c.green() - colour.green()) < 16 &&
                    std::abs(c.blue() - colour.blue()) < 16) {
                    ++found.Count;
                    found.Right = std::max(found.Right, x);
                    found.Bottom = std::max(found.Bottom, y);
                }
            }
        return found;
    };
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor dark = SystemColor(SysColor::BtnShadow);
    EXPECT_GT(ink(Qt::black).Count, 0);
    EXPECT_EQ(ink(light).Count, 0);

    b->SetEnabled(false);
    EXPECT_EQ(ink(Qt::black).Count, 0);
    const Ink shadow = ink(dark), highlight = ink(light);
    EXPECT_GT(shadow.Count, 0);
    EXPECT_GT(highlight.Count, 0);
    // The highlight copy lies one pixel down and right of the shadow.
    EXPECT_EQ(highlight.Right, shadow.Right + 1);
    EXPECT_EQ(highlight.Bottom, shadow.Bottom + 1);
}

TEST_F(ButtonTest, ACaptionTooWideIsCutInsideTheTextBox) {
    TTransButton* b = Button(QStringLiteral("A caption far too wide for the button"));
    b->resize(60, 25);
    const QImage look = Look(b);
    int inside = 0, outside = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            if (Px(look, x, y) != Hex(Background)) ++(x >= 2 && x < 58 ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

} // namespace
