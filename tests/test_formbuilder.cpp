// Design rows in twips become widgets at the right pixels, fonts, colours and order.
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/shellwindow.h"
#include "kit/svgpicture.h"
#include "kit/vbcolor.h"
#include "program/program.h"
#include "testsupport.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>

// Feeds tables of design rows to FormBuilder, looks the finished widgets up by name and compares
// their geometry, colours, fonts, stacking, focus order, clicks and pixels with numbers worked out
// by hand. Rows go in through build(), and control() fetches a widget from the window; for a frame
// marked Later that lookup is also what builds it. The expected pixels count on 96 dpi, where 15
// twips make one pixel. One test opens windows of the program itself instead and checks their
// stored pictures against fresh drawings.
class TestFormBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }

    void twipsToPixels_data()
    {
        // A twip is 1/1440 inch, so each expected value is twips × dpi / 1440, rounded to the
        // nearest pixel. At 96 dpi that is twips / 15: 7 gives 0.47 and becomes 0, 8 gives 0.53
        // and becomes 1.
        QTest::addColumn<int>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("15 is one pixel") << 15 << 96.0 << 1;
        QTest::newRow("7 rounds down") << 7 << 96.0 << 0;
        QTest::newRow("8 rounds up") << 8 << 96.0 << 1;
        QTest::newRow("half a pixel rounds up") << 2408 << 96.0 << 161; // 160.53
        QTest::newRow("menu width") << 10845 << 96.0 << 723;
        QTest::newRow("negative place") << -1080 << 96.0 << -72;
        // -8 / 15 is -0.53 and must become -1. Adding 0.5 and cutting off the fraction would give
        // 0, so this row tells true rounding from that shortcut.
        QTest::newRow("negative rounds to nearest") << -8 << 96.0 << -1;
        QTest::newRow("high density screen") << 1095 << 192.0 << 146;
        QTest::newRow("one and a half") << 15 << 144.0 << 2;
    }

    void twipsToPixels()
    {
        QFETCH(int, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(FormBuilder::toPixels(twips, dpi), pixels);
    }

    void buildsRows()
    {
        using R = ControlRow;
        constexpr FontSpec sans{DesignFont::SansSerif, 13.5, true, true};
        constexpr FontSpec times{DesignFont::Times, 12, true};
        const ControlRow rows[] = {
            {.kind = R::Frame,
             .name = "Panel",
             .x = 150,
             .y = 60,
             .w = 3000,
             .h = 1500,
             .text = "Opciones",
             .font = sans,
             .back = DesignColor::Blue},
            {.kind = R::Line,
             .name = "Stroke",
             .parent = "Panel",
             .x = 15,
             .y = 30,
             .w = 150,
             .h = 300,
             .fore = DesignColor::Orange,
             .lineWidth = 3},
            {.kind = R::Label,
             .name = "Caption",
             .index = 2,
             .parent = "Panel",
             .x = 120,
             .y = 120,
             .w = 900,
             .h = 255,
             .text = "Nº ñ",
             .font = times,
             .fore = DesignColor::Navy,
             .flags = R::Centered | R::Border},
            {.kind = R::TextBox, .name = "Box", .x = 120, .y = 1700, .w = 735, .h = 375, .font = sans, .tab = 2},
            {.kind = R::TextBox, .name = "First", .x = 1000, .y = 1700, .w = 735, .h = 375, .tab = 1},
            {.kind = R::Button,
             .name = "Go",
             .x = 2000,
             .y = 1700,
             .w = 1215,
             .h = 495,
             .text = "Ir",
             .back = DesignColor::Red,
             .tab = 3},
            {.kind = R::Rect,
             .name = "Bar",
             .parent = "Panel",
             .x = 1500,
             .y = 300,
             .w = 1095,
             .h = 975,
             .flags = R::Hidden},
            {.kind = R::Label, .name = "Auto", .x = 3000, .y = 120, .text = "SIZED TO TEXT", .flags = R::AutoSize},
        };
        DesignSurface window;
        window.setBackColor(QColor(fromBgr(DesignColor::LightGrey)));
        FormBuilder builder(&window);
        builder.build(rows);

        auto *panel = control<DesignSurface>(&window, QStringLiteral("Panel"));
        QCOMPARE(panel->geometry(), QRect(10, 4, 200, 100));
        QCOMPARE(panel->backColor(), QColor(0, 0, 255));
        QCOMPARE(panel->caption(), QStringLiteral("Opciones"));
        // A Line row is kept in its parent's list of lines, so it is read through Panel and not
        // looked up by name.
        QCOMPARE(panel->lines().size(), std::size_t(1));
        QCOMPARE(panel->lines()[0].from, QPoint(1, 2));
        // In a Line row w and h hold the far end point, not a size: 150 and 300 twips are the
        // point (10, 20). Added to the start they would give (11, 22).
        QCOMPARE(panel->lines()[0].to, QPoint(10, 20));
        QCOMPARE(panel->lines()[0].color, QColor(255, 128, 0));

        auto *caption = control<QLabel>(&window, QStringLiteral("Caption"), 2);
        QCOMPARE(caption->parentWidget(), panel);
        QCOMPARE(caption->text(), QStringLiteral("Nº ñ"));
        QCOMPARE(caption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(caption->frameShape(), QFrame::Box);
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        // QFontInfo reports the font actually picked for drawing, while QFont::family() repeats
        // what was asked for. A machine without Liberation Serif fails here instead of passing
        // with a substitute.
        QCOMPARE(QFontInfo(caption->font()).family(), QStringLiteral("Liberation Serif"));
        QVERIFY(caption->font().bold());
        QCOMPARE(caption->font().pointSizeF(), 12.0);

        auto *box = control<QLineEdit>(&window, QStringLiteral("Box"));
        QCOMPARE(QFontInfo(box->font()).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(box->font().italic());
        QCOMPARE(box->size(), QSize(49, 25));

        // Tab order follows the numbers, not the rows.
        QCOMPARE(control<QWidget>(&window, QStringLiteral("First"))->nextInFocusChain(), box);
        // The chain has to run First, Box, Go, tab numbers 1, 2 and 3, although the rows list Box
        // before First. nextInFocusChain() also steps through widgets that take no focus, so none
        // may lie between these three.
        QCOMPARE(box->nextInFocusChain(), control<QWidget>(&window, QStringLiteral("Go")));

        auto *bar = control<ShapeWidget>(&window, QStringLiteral("Bar"));
        // The window is not shown in this test, so isVisible() would be false for every widget.
        // isHidden() tells whether this widget itself was hidden.
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->backColor(), bar->palette().color(QPalette::Base));
        QCOMPARE(control<ColorButton>(&window, QStringLiteral("Go"))->backColor(), QColor(255, 0, 0));

        auto *autoSized = control<QLabel>(&window, QStringLiteral("Auto"));
        // The row has no w or h: the design gives the place, 3000 / 15 = 200 and 120 / 15 = 8, and
        // the text gives the size.
        QCOMPARE(autoSized->pos(), QPoint(200, 8));
        QCOMPARE(autoSized->size(), autoSized->sizeHint());

        // Later rows lie above earlier ones of the same container.
        const auto order = window.children();
        // children() lists sibling widgets from the bottom of the stack to the top, so a smaller
        // index means lying underneath.
        QVERIFY(order.indexOf(panel) < order.indexOf(box));
        QVERIFY(order.indexOf(box) < order.indexOf(autoSized));
    }

    void aFrameLeftForLaterIsBuiltOnItsFirstLookup()
    {
        using R = ControlRow;
        // Axis and Inner belong to Chart, and Limb to Inner, so all of them wait with Chart. Below
        // and Above are outside it and are built at once.
        const ControlRow rows[] = {
            {.kind = R::Label, .name = "Below", .x = 0, .y = 0, .w = 600, .h = 300, .text = "abajo"},
            {.kind = R::Frame, .name = "Chart", .x = 0, .y = 0, .w = 3000, .h = 3000, .flags = R::Hidden | R::Later},
            {.kind = R::Line, .name = "Axis", .parent = "Chart", .x = 15, .y = 15, .w = 15, .h = 300},
            {.kind = R::Frame, .name = "Inner", .parent = "Chart", .w = 1500, .h = 1500, .flags = R::Hidden},
            {.kind = R::Rect, .name = "Limb", .parent = "Inner", .x = 150, .y = 150, .w = 300, .h = 300},
            {.kind = R::Label, .name = "Above", .x = 0, .y = 0, .w = 600, .h = 300, .text = "arriba"},
        };
        DesignSurface window;
        FormBuilder builder(&window);
        builder.build(rows);
        int built = 0;
        // Connected before the first control() call, since that lookup builds the part and sends
        // the signal.
        connect(&window, &DesignSurface::deferredBuilt, &window, [&built] { ++built; });
        // findChild() is Qt's plain search and builds nothing, so it can show that Chart does not
        // exist yet. The two widgets counted next are the labels Below and Above.
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("Chart")));
        QCOMPARE(window.findChildren<QWidget *>().size(), 2);

        // Any name inside the part builds all of it, once.
        auto *limb = control<ShapeWidget>(&window, QStringLiteral("Limb"));
        auto *chart = control<DesignSurface>(&window, QStringLiteral("Chart"));
        auto *inner = control<DesignSurface>(&window, QStringLiteral("Inner"));
        // Three lookups, one build: asking for Limb brought in the whole of Chart, and the other
        // two found their widgets ready.
        QCOMPARE(built, 1);
        QCOMPARE(limb->parentWidget(), inner);
        QCOMPARE(inner->parentWidget(), chart);
        QCOMPARE(chart->geometry(), QRect(0, 0, 200, 200));
        QCOMPARE(chart->lines().size(), std::size_t(1));
        // Building the part does not reveal it: Chart and Inner keep their Hidden flag. Limb has
        // none, so isHidden() is false for it even though its hidden parents keep it off the
        // screen.
        QVERIFY(chart->isHidden());
        QVERIFY(inner->isHidden());
        QVERIFY(!limb->isHidden());
        window.buildDeferred();
        QCOMPARE(built, 1);

        // Stacked where it was drawn: above the rows before it, below those after.
        const auto order = window.children();
        // Chart was made after Above, so simply adding it as the newest child would put it on top;
        // it has to be slipped in between the two labels.
        QVERIFY(order.indexOf(control<QWidget>(&window, QStringLiteral("Below"))) < order.indexOf(chart));
        QVERIFY(order.indexOf(chart) < order.indexOf(control<QWidget>(&window, QStringLiteral("Above"))));
    }

    void aWordThatDoesNotFitWidensItsLabel()
    {
        using R = ControlRow;
        const ControlRow rows[] = {
            {.kind = R::Label, .name = "Left", .x = 1500, .y = 0, .w = 300, .h = 255, .text = "LUDRAVENIQUE"},
            {.kind = R::Label,
             .name = "Centred",
             .x = 1500,
             .y = 300,
             .w = 300,
             .h = 255,
             .text = "LUDRAVENIQUE",
             .flags = R::Centered},
            {.kind = R::Label,
             .name = "Wraps",
             .x = 1500,
             .y = 600,
             .w = 1200,
             .h = 500,
             .text = "CON AYUDA DE PIERNAS"},
        };
        DesignSurface window;
        FormBuilder builder(&window);
        builder.build(rows);
        auto *left = control<QLabel>(&window, QStringLiteral("Left"));
        // Measured in the label's own font, so the expected width follows whatever font the
        // machine supplies.
        const int needed = QFontMetrics(left->font()).horizontalAdvance(QStringLiteral("LUDRAVENIQUE"));
        // The designed box is 300 / 15 = 20 pixels wide. It grows to the right, and the left edge
        // stays at 1500 / 15 = 100.
        QCOMPARE(left->geometry().left(), 100);
        QCOMPARE(left->width(), needed);
        auto *centred = control<QLabel>(&window, QStringLiteral("Centred"));
        QCOMPARE(centred->width(), needed);
        // A centred label grows to both sides around the middle of its designed box, 100 + 20 / 2
        // = 110. The pixel of slack covers the half lost when an odd width is split.
        QVERIFY(qAbs(centred->geometry().center().x() - 110) <= 1);
        // Words that fit keep the designed box and wrap inside it.
        QCOMPARE(control<QLabel>(&window, QStringLiteral("Wraps"))->geometry(), QRect(100, 40, 80, 33));
    }

    void labelsAndPicturesSwallowClicksLinesDoNot()
    {
        using R = ControlRow;
        const ControlRow rows[] = {
            {.kind = R::Frame, .name = "Panel", .x = 0, .y = 0, .w = 3000, .h = 3000, .back = DesignColor::Blue},
            {.kind = R::Line,
             .name = "Stroke",
             .parent = "Panel",
             .x = 1500,
             .y = 0,
             .w = 1500,
             .h = 3000,
             .lineWidth = 3},
            {.kind = R::Label, .name = "Title", .parent = "Panel", .x = 150, .y = 150, .w = 600, .h = 300, .text = "T"},
            {.kind = R::Picture,
             .name = "Pic",
             .parent = "Panel",
             .x = 150,
             .y = 1500,
             .w = 600,
             .h = 600,
             .flags = R::Stretch,
             .picture = ":/pictures/icon.svg"},
        };
        DesignSurface window;
        FormBuilder builder(&window);
        builder.build(rows);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *panel = control<DesignSurface>(&window, QStringLiteral("Panel"));
        int clicks = 0;
        connect(panel, &DesignSurface::clicked, [&] { ++clicks; });

        // Qt passes a mouse event that a widget ignores on to its parent, so a label that did not
        // swallow the click would raise Panel's count.
        QTest::mouseClick(control<QWidget>(&window, QStringLiteral("Title")), Qt::LeftButton);
        QTest::mouseClick(control<QWidget>(&window, QStringLiteral("Pic")), Qt::LeftButton);
        QCOMPARE(clicks, 0);
        // Stroke runs down x = 100 from y = 0 to y = 200, so this point lies on it, and the click
        // still has to count as one on Panel.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 150)); // on the line
        QCOMPARE(clicks, 1);
        QVERIFY(!control<QLabel>(&window, QStringLiteral("Pic"))->pixmap().isNull());
    }

    // A repaint of part of a surface draws every line that reaches into it,
    // however it was drawn (here right to left), down to the edge of a wide stroke.
    void aPartialRepaintDrawsTheLinesItTouches()
    {
        const auto surface = [](DesignSurface &window) {
            window.setBackColor(Qt::white);
            window.addLine({QStringLiteral("Stroke"), QPoint(200, 100), QPoint(20, 100), Qt::black, 5});
            window.setFixedSize(240, 200);
            window.show();
            return QTest::qWaitForWindowExposed(&window);
        };
        // Reads the pixels on the screen. QWidget::grab() would paint the whole surface afresh and
        // hide a gap left by the partial repaint.
        const auto shown = [](DesignSurface &window) { return window.screen()->grabWindow(window.winId()).toImage(); };
        DesignSurface whole;
        QVERIFY(surface(whole));
        DesignSurface window;
        auto *cover = new QWidget(&window); // hidden, it leaves only the edge of the stroke to repaint
        cover->setAutoFillBackground(true);
        cover->setPalette(QPalette(Qt::red));
        // The stroke is 5 wide around y = 100 and covers rows 98 to 102. The cover starts at 101,
        // so hiding it exposes just the two lowest rows: a test against the bare line at y = 100
        // would miss the stroke.
        cover->setGeometry(100, 101, 40, 20);
        QVERIFY(surface(window));
        cover->hide();
        // hide() merely schedules the repaint, so the comparison is retried until the event loop
        // has done it or the time runs out.
        QTRY_COMPARE(shown(window), shown(whole));
    }

    // The build draws the pictures at the sizes the windows show them: a size
    // that drifted from the designs would silently fall back to drawing at
    // every start, and stale pixels would show a picture other than its SVG.
    void windowPicturesComeDrawnByTheBuild_data()
    {
        QTest::addColumn<WindowId>("id");
        QTest::newRow("menu") << WindowId::Splash;
        QTest::newRow("metodologia") << WindowId::Metodologia;
        QTest::newRow("formatos") << WindowId::Formato;
    }

    void windowPicturesComeDrawnByTheBuild()
    {
        QFETCH(WindowId, id);
        ProgramRun run;
        QVERIFY(showNow(run.shell(), id));
        const auto pictures = run.shell().instance(id)->findChildren<DesignPicture *>();
        QVERIFY(!pictures.isEmpty());
        for (const DesignPicture *picture : pictures) {
            // A stretched picture fills its contents area, so that is the size to look for. The
            // others are asked for with a default QSize, which names no size.
            const QSize size = picture->stretched() ? picture->contentsRect().size() : QSize();
            const QImage stored = SvgPicture::loadRendered(picture->resource(), size);
            QVERIFY2(!stored.isNull(), qPrintable(SvgPicture::renderedResource(picture->resource(), size)));
            const QImage drawn = SvgPicture::render(picture->resource(), size, 1.0);
            QCOMPARE(stored, drawn);
            // QImage compares the format as well as the pixels, and a pixmap may come back in
            // another format, so it is converted first. With the check above, the stored, the
            // freshly drawn and the shown picture are all the same.
            QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), stored);
        }
    }

    void pictureAtAnotherSizeIsDrawnFromItsSvg()
    {
        using R = ControlRow;
        const ControlRow rows[] = {
            {.kind = R::Picture,
             .name = "Pic",
             .x = 0,
             .y = 0,
             .w = 1500,
             .h = 900,
             .flags = R::Stretch,
             .picture = ":/pictures/menu_blocks.svg"},
        };
        DesignSurface window;
        FormBuilder builder(&window);
        builder.build(rows);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *picture = control<QLabel>(&window, QStringLiteral("Pic"));
        // The row measures 1500 / 15 = 100 by 900 / 15 = 60 pixels. The picture shown must equal a
        // drawing made at that size, not another size scaled to it.
        QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 SvgPicture::render(QStringLiteral(":/pictures/menu_blocks.svg"), QSize(100, 60), 1.0));
    }
};

QTEST_MAIN(TestFormBuilder)
#include "test_formbuilder.moc"
