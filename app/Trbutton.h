#pragma once

// The program's flat push button: windowless look (it paints over its parent's background),
// an optional glyph from a two-image strip, a bevel while the mouse is over it, a checker
// pattern while held down, toggle groups among sibling buttons and an optional drop-down menu.

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;
class QShortcut;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TFormAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelStyle { bsLowered, bsRaised };
enum TButtonLayout { blBitmapTop, blBitmapBottom, blBitmapLeft, blBitmapRight };
enum TShadingType { stLight, stMedium, stDark };

enum TButtonOption {
    boMonoDisplay = 0x1,
    boIconOnly = 0x2,
    boPopupMark = 0x4,
    boShowBevel = 0x8,
};
Q_DECLARE_FLAGS(TButtonOptions, TButtonOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TButtonOptions)

// The caption as shown to the user: a single "&" is dropped, "&&" becomes "&".
QString StripAccelerators(const QString& caption);

class TTransButton : public QWidget {
    Q_OBJECT
public:
    explicit TTransButton(QWidget* parent);
    ~TTransButton() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TFormAlign FormAlign() const { return FFormAlign; }
    void SetFormAlign(TFormAlign value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    TBevelStyle BevelStyle() const { return FBevelStyle; }
    void SetBevelStyle(TBevelStyle value);
    QImage Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage& bitmap);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    QMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu* menu);
    // The button's own enabled flag; a disabled parent also disables it, as in Qt.
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    TButtonOptions Options() const { return FOptions; }
    void SetOptions(TButtonOptions value);
    TShadingType ShadingType() const { return FShadingType; }
    void SetShadingType(TShadingType value);
    bool ShowDownPattern() const { return FShowDownPattern; }
    void SetShowDownPattern(bool value);
    QColor UnselectedFontColor() const { return FUnselectedFontColor; }
    void SetUnselectedFontColor(const QColor& value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    // A precomputed monochrome glyph, drawn in place of MonoGlyph() when that is empty.
    QImage IBitmap() const { return FIBitmap; }
    void SetIBitmap(const QImage& image);

    QImage NormalGlyph() const { return FNormalGlyph; }
    QImage DisabledGlyph() const { return FDisabledGlyph; }
    QImage MonoGlyph() const { return FMonoGlyph; }

    bool Hot() const { return FHot; }
    bool Pressed() const { return FPressed; }

    std::function<void()> OnClick;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Geometry;

    void FollowCursor();
    void MouseEntered();
    void MouseLeft();
    void LeftDown();
    void LeftUp(bool over);
    void Accelerate();
    void AfterMenu();
    bool CursorOver() const;
    bool HasPopupMenu() const;
    bool HasPopupMark() const;
    QList<TTransButton*> GroupMates() const;
    void ApplyHint();

    Geometry Measure() const;
    void DrawBevel(QPainter& painter, bool raised) const;
    void DrawCaption(QPainter& painter, const QRect& box, const QColor& color) const;
    void DrawPopupMark(QPainter& painter, int x, int y) const;

    TAlignment FAlignment = taCenter;
    TFormAlign FFormAlign = alNone;
    bool FAllowAllUp = false;
    TBevelStyle FBevelStyle = bsRaised;
    QImage FBitmap;
    QImage FNormalGlyph;
    QImage FDisabledGlyph;
    QImage FMonoGlyph;
    QImage FIBitmap;
    QString FCaption;
    int FGroupIndex = 0;
    bool FDown = false;
    QPointer<QMenu> FDropDownMenu;
    QPointer<QMenu> FPopupMenu;
    TButtonLayout FLayout = blBitmapTop;
    TButtonOptions FOptions = boMonoDisplay | boPopupMark | boShowBevel;
    TShadingType FShadingType = stMedium;
    bool FShowDownPattern = true;
    QColor FUnselectedFontColor;
    QColor FFontColor;
    bool FWordWrap = false;
    QString FHint;
    bool FShowHint = false;
    int FTag = 0;

    bool FHot = false;
    bool FPressed = false;
    // Whether OnEnter was raised without its OnExit yet; keeps the events paired when a
    // drag off the button reports leaving before Qt's own (deferred) leave event.
    bool FMouseInside = false;
    QShortcut* FShortcut = nullptr;
};
