/*
 * Exercises the study document viewer with real widgets and documents built in memory, then checks
 * what it reports back. In a typical test a recorder supplies the callbacks, a helper builds and
 * shows the viewer, and the test waits for a report before reading the recorder or asking the
 * received access object for pages. Opening and some selections finish later on the event loop, so
 * assertions about reports must follow a wait, and a short extra spin gives an unwanted report
 * time to show up. Page numbers in reports, loads and selections start at 1, while frame lists and
 * the PDF page view count from 0.
 */
#include "models/study/study_document_format.h"
#include "pages/study/pdf_study_document_view.h"
#include "pages/study/pptx_page_canvas.h"
#include "pages/study/pptx_study_document_view.h"
#include "pages/study/single_page_study_document_view.h"
#include "pages/study/study_document_viewer.h"
#include "pages/study/study_thumbnail_frame.h"
#include "pdf_fixture.h"
#include "platform/pdf_engine.h"
#include "pptx_fixture.h"
#include "support/async_test.h"
#include "support/qt_printers.h"
#include "support/screenshots.h"
#include "widgets/orvu_text.h"
#include "widgets/pdf_page_view.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;
using test::PptxFixture;

const QString pdfType = QStringLiteral("application/pdf");
const QString pptxType = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");

// Collects what a viewer sends to its host. The callbacks capture this object's address, so it
// must stay in place and outlive the viewer; the tests declare it first, which makes it the last
// of the two to be destroyed.
struct Recorder {
    QList<StudyPageSnapshot> pages;
    // Plain pointers that are not owned here. The tests use them only while the viewer that handed
    // them over is still alive.
    QList<StudyDocumentAccess*> accesses;
    QList<double> drags;

    StudyDocumentViewerCallbacks callbacks()
    {
        // The lambdas are matched to the struct's members by position, so their order matters:
        // page, access, drag.
        return StudyDocumentViewerCallbacks {
            [this](const StudyPageSnapshot& snapshot) { pages.append(snapshot); },
            [this](StudyDocumentAccess* access) { accesses.append(access); },
            [this](double dx) { drags.append(dx); },
        };
    }
    // Keeps arrival order and duplicates, so comparing with a list of one number also fails when
    // the same page is reported twice.
    [[nodiscard]] QList<int> pageNumbers() const
    {
        QList<int> numbers;
        for (const StudyPageSnapshot& page : pages) {
            numbers.append(page.pageNumber);
        }
        return numbers;
    }
};

// Returns once the window is exposed, which does not mean the document is open; callers still wait
// for a report, a message or the end of loading. The recorder is held by reference through the
// callbacks.
std::unique_ptr<StudyDocumentViewer> showViewer(const QString& title, const QByteArray& bytes, const QString& type,
    Recorder& recorder, QWidget* bottomPanel = nullptr)
{
    auto viewer = std::make_unique<StudyDocumentViewer>(title, bytes, type, bottomPanel, 176, recorder.callbacks());
    viewer->resize(1100, 700);
    viewer->show();
    // ASSERT_TRUE cannot be used in a function that returns a value, so a window that never
    // appears is recorded as a failure and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    return viewer;
}

// Blocks until the load finishes. A page number outside the document gives an empty optional.
std::optional<StudyPageSnapshot> load(StudyDocumentAccess* access, int page) { return await(access->loadPage(page)); }

// Gives a null image both when the snapshot has no loader and when the loader delivers nothing, so
// callers can test either case with isNull or a size check.
QImage imageOf(const StudyPageSnapshot& snapshot)
{
    if (!snapshot.loadImage) {
        return {};
    }
    const std::optional<QByteArray> png = await(snapshot.loadImage());
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

// Paints the top left quarter amber over the given colour, so a flipped or cropped picture stands
// out in a screenshot. For 640 by 360 the amber part is 320 by 180.
QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xF2, 0xA9, 0x00));
    // Painting has to end before the image is saved, since the painter is still active on it until
    // then.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Four slides: a title slide, a picture with a caption, a table, a closing slide.
QByteArray lectureDeck()
{
    // Font sizes in this markup are hundredths of a point, so 4000 is 40 pt.
    const QByteArray red = R"(<a:rPr sz="4000" b="1"><a:solidFill><a:srgbClr val="9E1B32"/></a:solidFill></a:rPr>)";
    const QByteArray white = R"(<a:rPr sz="2400"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:rPr>)";
    const QByteArray blue = R"(<a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill>)";
    // One row with three cells. Offsets and extents are in EMU, 914400 to the inch, so the table
    // starts 1 inch from the left and 3 inches down and is 2 inches high.
    const QByteArray table
        = R"(<p:graphicFrame><p:xfrm><a:off x="914400" y="2743200"/><a:ext cx="10363200" cy="1828800"/>)"
          R"(</p:xfrm><a:graphic><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>阶段</a:t></a:r></a:p>)"
          R"(</a:txBody></a:tc><a:tc><a:txBody><a:p><a:r><a:t>熵变</a:t></a:r></a:p></a:txBody></a:tc>)"
          R"(<a:tc><a:txBody><a:p><a:r><a:t>ΔS ≥ 0</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>)"
          R"(</a:graphic></p:graphicFrame>)";
    // Each list entry is one slide, and + puts several shapes on the same slide. The slide order
    // and the text here are what the PPTX viewer test expects, so changes must be made in both
    // places.
    PptxFixture deck = PptxFixture::deck({
        PptxFixture::textBox({ "热力学第二定律" }, red, {}, 914400, 2286000)
            + PptxFixture::textBox({ "第 3 讲", "物理学院" }, R"(<a:rPr sz="2000"/>)", {}, 914400, 3886200),
        PptxFixture::picture("rId2", 6705600, 1371600)
            + PptxFixture::textBox({ "卡诺循环", "效率只取决于两个热源的温度" }, white, blue, 914400, 1371600),
        PptxFixture::textBox({ "各阶段的熵" }, R"(<a:rPr sz="3200" b="1"/>)", {}, 914400, 914400) + table,
        PptxFixture::textBox({ "小结：孤立系统的熵不会减少" }, R"(<a:rPr sz="2800"/>)", {}, 914400, 2743200),
    });
    // Relationship ids are local to a slide, so the rId2 used by the picture is resolved in slide
    // 2's own file. Its target is relative to ppt/slides, which makes ../media/image1.png the part
    // ppt/media/image1.png added next.
    deck.part("ppt/slides/_rels/slide2.xml.rels",
        PptxFixture::relationships({ PptxFixture::relationship("rId2", "../media/image1.png") }));
    deck.part("ppt/media/image1.png", pngOf(QSize(640, 360), QColor(0x2E, 0x75, 0xB6)));
    return deck.bytes();
}

TEST(StudyDocumentFormatTest, ResolvesByTypeThenTitle)
{
    // A recognised type wins over the title, after case, surrounding spaces and parameters such as
    // "; x=1" are ignored. An empty or generic type leaves the decision to the title, which is
    // also matched without regard to case.
    const struct {
        const char* type;
        const char* title;
        StudyDocumentFormat format;
    } cases[] = {
        { "Application/PDF; x=1", "slides.pptx", StudyDocumentFormat::pdf },
        { " application/vnd.openxmlformats-officedocument.presentationml.presentation ", "a.pdf",
            StudyDocumentFormat::pptx },
        { "", "Lecture 3.PPTX", StudyDocumentFormat::pptx },
        { "application/octet-stream", "notes.pdf.pptx", StudyDocumentFormat::pdf },
        { "application/octet-stream", " notes.PDF ", StudyDocumentFormat::pdf },
        { "application/x-iwork-keynote-sffkey", "deck.key", StudyDocumentFormat::unsupported },
        { "", "", StudyDocumentFormat::unsupported },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(resolveStudyDocumentFormat(QString::fromUtf8(row.type), QString::fromUtf8(row.title)), row.format);
    }
}

TEST(PdfStudyViewerTest, ReportsPageOneAndDescribesEveryPage)
{
    Recorder recorder;
    auto viewer = showViewer(QStringLiteral("热学.pdf"), test::studyPdf(3), pdfType, recorder);
    ASSERT_EQ(viewer->format(), StudyDocumentFormat::pdf);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    // Leaves time for a second report of page 1, which the exact list comparison would then catch.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.pageNumbers(), QList<int> { 1 });
    EXPECT_EQ(recorder.pages[0].pageLabel(), QStringLiteral("第 1 页 / 共 3 页"));
    EXPECT_EQ(recorder.pages[0].documentTitle, QStringLiteral("热学.pdf"));
    ASSERT_FALSE(recorder.accesses.isEmpty());
    StudyDocumentAccess* access = recorder.accesses.last();

    // 0 and 4 are the nearest numbers outside a document of three pages.
    EXPECT_FALSE(load(access, 0));
    EXPECT_FALSE(load(access, 4));
    const std::optional<StudyPageSnapshot> second = load(access, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pageNumber, 2);
    EXPECT_TRUE(second->text.contains(QStringLiteral("Page 2 notes"))) << second->text.toStdString();
    EXPECT_FALSE(second->text.contains(QStringLiteral("Page 1")));
    // The assistant's image: 1440 wide, the page's own proportions, on paper.
    const QImage image = imageOf(*second);
    EXPECT_EQ(image.size(), QSize(1440, 810));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    test::spin(std::chrono::milliseconds(300));
    viewer->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("pdf_viewer")));
}

TEST(PdfStudyViewerTest, QuickTapsReportOnlyTheLastPageAndScrollingSelects)
{
    Recorder recorder;
    auto viewer = showViewer(QStringLiteral("six.pdf"), test::studyPdf(6), pdfType, recorder);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    // The cast is unchecked and relies on the PDF type passed above having produced a PDF view.
    auto* view = static_cast<PdfStudyDocumentView*>(viewer->view());
    const QList<StudyThumbnailFrame*> frames = view->thumbnailList()->frames();
    ASSERT_EQ(frames.size(), 6);
    EXPECT_TRUE(frames[0]->isSelected());
    // Drops the opening report of page 1 so that only the taps are counted.
    recorder.pages.clear();

    // Three taps before the event loop runs again: the first two are overtaken.
    for (int index : { 1, 2, 3 }) {
        const QPointF at = frames[index]->rect().center();
        const QPointF global = frames[index]->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
        // sendEvent delivers straight to the frame without running the event loop, which is what
        // lets the later taps overtake the earlier ones. Indices 1, 2 and 3 are pages 2, 3 and 4.
        QCoreApplication::sendEvent(frames[index], &press);
        QCoreApplication::sendEvent(frames[index], &release);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    // A late report from one of the overtaken taps would arrive during this wait and lengthen the
    // list.
    test::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(recorder.pageNumbers(), QList<int> { 4 });
    EXPECT_EQ(view->selectedPage(), 4);
    EXPECT_TRUE(frames[3]->isSelected());
    EXPECT_FALSE(frames[0]->isSelected());
    // The page view went there and did not report the pages it passed.
    EXPECT_EQ(view->pageView()->currentPage(), 3);

    // Scrolling the page view to page 2 selects page 2.
    recorder.pages.clear();
    PdfPageView* pages = view->pageView();
    // pageRect counts from 0, so 1 is page 2; its top edge is used as the scroll position that
    // brings that page to the top.
    pages->verticalScrollBar()->setValue(int(pages->pageRect(1).top()));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    EXPECT_EQ(recorder.pageNumbers(), QList<int> { 2 });
    EXPECT_TRUE(frames[1]->isSelected());
}

// The first page is selected while a viewer's list is still a few points high (before its tab has
// its size); once the list has its size the first card shows whole, and later selections bring
// their card into view.
TEST(StudyThumbnailListTest, ASelectionMadeBeforeTheListHasItsSizeKeepsTheCardsTopInView)
{
    StudyThumbnailList list;
    QList<StudyThumbnailFrame*> frames;
    for (int n = 1; n <= 6; ++n) {
        frames.append(new StudyThumbnailFrame(n, {}, {}));
    }
    list.setFrames(frames);
    list.resize(220, 30);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Selecting at a height of 30 is the point of the test: the card cannot fit, and scrolling to
    // it now must not leave an offset behind after the resize.
    list.select(1);
    list.resize(220, 600);
    test::spin(std::chrono::milliseconds(20));
    // Maps the frame into viewport coordinates and requires the whole rectangle to lie inside, so
    // a card cut off at an edge does not count.
    const auto inView = [&](StudyThumbnailFrame* frame) {
        return list.viewport()->rect().contains(QRect(frame->mapTo(list.viewport(), QPoint()), frame->size()));
    };
    ASSERT_LT(list.viewport()->height(), list.content()->height()); // the list does scroll
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(inView(frames.first()));
    // There is no wait after this call, so the list has to scroll before select returns.
    list.select(6);
    EXPECT_TRUE(inView(frames.last()));
    list.select(1);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
}

TEST(PdfStudyViewerTest, ABrokenPdfShowsThePlaceholderAndReportsNothing)
{
    Recorder recorder;
    auto viewer
        = showViewer(QStringLiteral("broken.pdf"), QByteArray("%PDF-1.4\nthis is not a document"), pdfType, recorder);
    ASSERT_TRUE(test::waitUntil([&] { return viewer->view()->message() == QStringLiteral("课件无法预览"); }));
    // The message is already up; this wait would expose a page or access reported after the
    // failure.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(recorder.pages.isEmpty());
    EXPECT_TRUE(recorder.accesses.isEmpty());
}

// The engine gives a page of zero width a size of its own (US Letter); the view then lays it out
// like any other page.
TEST(PdfStudyViewerTest, APageOfZeroWidthStillOpens)
{
    Recorder recorder;
    auto viewer = showViewer(QStringLiteral("odd.pdf"),
        test::studyPdf({ QSizeF(720, 405), QSizeF(0, 405), QSizeF(720, 405) }), pdfType, recorder);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.accesses.isEmpty(); }));
    auto* view = static_cast<PdfStudyDocumentView*>(viewer->view());
    ASSERT_EQ(view->pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        // A rectangle is empty when its width or height is not positive, so this fails if the zero
        // width reaches the layout.
        EXPECT_FALSE(view->pageView()->pageRect(page).isEmpty()) << page;
        // The page view counts from 0 and _renderPage from 1, hence the + 1.
        EXPECT_EQ(view->_renderPage(page + 1).width(), 1440) << page;
    }
}

TEST(PptxStudyViewerTest, SlidesSelectedByThumbnailAndOnlyTheSlideOnScreenHasAnImage)
{
    Recorder recorder;
    // The empty type makes the viewer choose the format from the .pptx title.
    auto viewer = showViewer(QStringLiteral("热力学.pptx"), lectureDeck(), QString(), recorder);
    ASSERT_EQ(viewer->format(), StudyDocumentFormat::pptx);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    EXPECT_EQ(recorder.pageNumbers(), QList<int> { 1 });
    // Paragraphs of one text box are joined by a line break, and separate boxes by a blank line.
    EXPECT_EQ(recorder.pages[0].text, QStringLiteral("热力学第二定律\n\n第 3 讲\n物理学院"));
    EXPECT_TRUE(recorder.pages[0].hasImage());
    test::spin(std::chrono::milliseconds(300));
    viewer->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("pptx_viewer_slide1")));

    auto* view = static_cast<PptxStudyDocumentView*>(viewer->view());
    StudyThumbnailFrame* third = view->thumbnailList()->frames().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    // No wait comes before this check, so a slide click must report synchronously, unlike the PDF
    // taps, which are waited for.
    EXPECT_EQ(recorder.pageNumbers(), (QList<int> { 1, 3 }));
    StudyDocumentAccess* access = recorder.accesses.last();
    for (int page : { 0, 5 }) {
        EXPECT_FALSE(load(access, page)) << page;
    }
    const std::optional<StudyPageSnapshot> onScreen = load(access, 3);
    // Slide 4 exists but is not on screen, so it loads with its text and without an image.
    const std::optional<StudyPageSnapshot> other = load(access, 4);
    ASSERT_TRUE(onScreen && other);
    EXPECT_TRUE(onScreen->hasImage());
    EXPECT_FALSE(other->hasImage());
    EXPECT_EQ(other->text, QStringLiteral("小结：孤立系统的熵不会减少"));
    // Cells of a table row are joined by two spaces, and the table is set off from the title box
    // by a blank line.
    EXPECT_EQ(onScreen->text, QStringLiteral("各阶段的熵\n\n阶段  熵变  ΔS ≥ 0"));
    // One pixel per point, the canvas as it is on screen.
    const QImage capture = imageOf(*onScreen);
    EXPECT_EQ(capture.size(), view->pageArea()->canvas()->size());
    EXPECT_EQ(capture.pixelColor(capture.width() - 3, capture.height() - 3), QColor(Qt::white));

    QTest::mouseClick(view->thumbnailList()->frames().at(1), Qt::LeftButton);
    test::spin(std::chrono::milliseconds(300));
    viewer->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("pptx_viewer_slide2")));
    // Hidden, the slide cannot be captured.
    viewer->hide();
    // The snapshot was taken while the slide was visible, yet its loader captures only when
    // called, so after hiding it delivers nothing.
    EXPECT_TRUE(imageOf(recorder.pages.last()).isNull());
}

TEST(PptxStudyViewerTest, SixtyFourMebibytesIsTheLargestDeck)
{
    // Builds a deck of exactly the requested size by measuring it with empty padding and filling
    // the difference: if the empty deck took 2,000 bytes, a total of 10,000 would need 8,000 bytes
    // of padding. This works only while padding adds its own length to the file, which the size
    // check confirms.
    const auto deckOf = [](qsizetype total) {
        const auto build = [](qsizetype padding) {
            return PptxFixture::deck({ PptxFixture::textBox({ "a" }) })
                .part("ppt/media/padding.bin", QByteArray(padding, 'x'))
                .bytes();
        };
        const QByteArray bytes = build(total - build(0).size());
        EXPECT_EQ(bytes.size(), total);
        return bytes;
    };
    // The limit is inclusive: a deck of exactly maxFileBytes opens with no message, and one byte
    // more is refused.
    const struct {
        qsizetype size;
        QString message;
    } cases[] = {
        { PptxStudyDocumentView::maxFileBytes, QString() },
        { PptxStudyDocumentView::maxFileBytes + 1, QStringLiteral("PPTX 文件超过 64 MB，无法在学业模式中展开") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.size);
        Recorder recorder;
        PptxStudyDocumentView view(QStringLiteral("big.pptx"), deckOf(row.size), 176, recorder.callbacks());
        ASSERT_TRUE(test::waitUntil([&] { return !view.isLoading(); }));
        EXPECT_EQ(view.message(), row.message);
        EXPECT_EQ(view.document() != nullptr, row.message.isEmpty());
        // The view is never shown here, so an accepted deck reports its first page without being
        // visible.
        EXPECT_EQ(recorder.pages.size(), row.message.isEmpty() ? 1 : 0);
    }
}

TEST(PptxStudyViewerTest, AnUnreadableDeckShowsTheReadersText)
{
    Recorder recorder;
    auto viewer = showViewer(QStringLiteral("x.pptx"),
        PptxFixture::deck({ PptxFixture::textBox({ "a" }) }).remove("ppt/presentation.xml").bytes(), pptxType,
        recorder);
    ASSERT_TRUE(test::waitUntil([&] { return !viewer->view()->isLoading(); }));
    EXPECT_EQ(viewer->view()->message(), QStringLiteral("PPTX 缺少 ppt/presentation.xml"));
    EXPECT_TRUE(recorder.pages.isEmpty());
    EXPECT_TRUE(recorder.accesses.isEmpty());
    // After a failed open, asking for a page still completes and gives an empty result.
    EXPECT_FALSE(await(viewer->view()->loadPage(1)));
}

TEST(PptxCanvasTest, TextScalesWithTheCanvasWidth)
{
    PptxStudyPage page;
    PptxStudyElement text;
    // The four values are left, top, right and bottom as fractions of the slide. On a 480 by 270
    // canvas that gives x 120, y 135, width 0.5 * 480 = 240 and height 0.25 * 270 = 67.5.
    text.rect = PptxStudyRect { 0.25, 0.5, 0.75, 0.75 };
    text.text = QStringLiteral("标题");
    text.fontSize = 18;
    page.elements = { text };
    const QList<PptxCanvasItem> full = pptxCanvasLayout(page, QSizeF(480, 270), false);
    ASSERT_EQ(full.size(), 1);
    // Font size scales with canvas width, with 960 as the width where it is unchanged: 18 * 480 /
    // 960 = 9.
    EXPECT_DOUBLE_EQ(full[0].fontPixels, 9);
    EXPECT_EQ(full[0].box, QRectF(120, 135, 240, 67.5));
    EXPECT_EQ(full[0].inset, 6);
    EXPECT_EQ(full[0].maxLines, 0);
    // The thumbnail flag is tried on a canvas larger than the first, which shows that the smaller
    // inset and the limit of 10 lines come from the flag and not from the size.
    const QList<PptxCanvasItem> thumbnail = pptxCanvasLayout(page, QSizeF(960, 540), true);
    EXPECT_DOUBLE_EQ(thumbnail[0].fontPixels, 18);
    EXPECT_EQ(thumbnail[0].inset, 2);
    EXPECT_EQ(thumbnail[0].maxLines, 10);
}

TEST(SinglePageStudyViewerTest, ReportsOnePageWithoutTextOrImage)
{
    Recorder recorder;
    auto* bottom = new QLabel(QStringLiteral("整理面板"));
    bottom->setObjectName(QStringLiteral("host-bottom-panel"));
    // The bytes are not a real presentation; an unsupported type still opens as a single page.
    auto viewer = showViewer(QStringLiteral("第三讲.key"), QByteArray("keynote"),
        QStringLiteral("application/x-iwork-keynote-sffkey"), recorder, bottom);
    ASSERT_EQ(viewer->format(), StudyDocumentFormat::unsupported);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.pages.isEmpty(); }));
    test::spin(std::chrono::milliseconds(250));
    ASSERT_EQ(recorder.pages.size(), 1);
    EXPECT_EQ(recorder.pages[0].pageLabel(), QStringLiteral("第 1 页 / 共 1 页"));
    EXPECT_EQ(recorder.pages[0].text, QString());
    EXPECT_FALSE(recorder.pages[0].hasImage());
    ASSERT_EQ(recorder.accesses.size(), 1);
    EXPECT_TRUE(load(recorder.accesses[0], 1));
    EXPECT_FALSE(load(recorder.accesses[0], 0));
    EXPECT_FALSE(load(recorder.accesses[0], 2));
    EXPECT_TRUE(viewer->findChild<OrvuText*>(QStringLiteral("study-document-unsupported"))->isVisible());
    // mapTo requires the panel to be a descendant of the viewer, so this also depends on the
    // viewer having taken it into its widget tree.
    EXPECT_GT(bottom->mapTo(viewer.get(), QPoint(0, 0)).y(), viewer->height() / 2);
    viewer->grab().save(test::screenshotPath(QStringLiteral("study"), QStringLiteral("single_page_viewer")));
}

TEST(StudyDividerTest, EachHorizontalDragMovementReachesTheHost)
{
    Recorder recorder;
    auto viewer = showViewer(QStringLiteral("six.pdf"), test::studyPdf(2), pdfType, recorder);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.accesses.isEmpty(); }));
    auto* divider = viewer->findChild<StudyDivider*>(QStringLiteral("study-thumbnail-divider"));
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->width(), 6);
    EXPECT_EQ(divider->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(3, 200));
    QTest::mouseMove(divider, QPoint(23, 200));
    QTest::mouseMove(divider, QPoint(13, 210));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(13, 210));
    // Each entry is the horizontal change since the previous position: 3 to 23 gives 20, and 23 to
    // 13 gives -10. The vertical shift of 10 is left out, and the release at the last position
    // adds no entry.
    EXPECT_EQ(recorder.drags, (QList<double> { 20, -10 }));
    viewer->setThumbnailWidth(240);
    // Lets the layout run before the column's width is read.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(viewer->findChild<StudyThumbnailColumn*>()->width(), 240);
}

} // namespace
} // namespace orvu
