// The preview panel on real files: the facts at once, the file's content
// once a pool has read it, never the main thread waiting on the disk.

#include "platform/gui/QVPreviewContent.h"
#include "platform/gui/QVPreviewPanel.h"
#include "support/QVAccessibleLabels.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// A picture larger than the panel ever decodes, saved as PNG.
std::string makeLargePicture(qvtest::TempTree &files, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const std::string path = files.pathOf("large.png");
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

TEST(QVPreviewPanelTest, ShowsTheFactsFirstAndTheImageOnceDecoded)
{
    qvtest::TempTree files;
    const QSize full(4096, 1024);
    const std::string picture = makeLargePicture(files, full);

    QVPreviewPanel panel;
    panel.showItem(picture, QStringLiteral("large.png"), 123456, 1.7e9);
    // Nothing of the file was read on the way here.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isReading());
    EXPECT_EQ(panel.content(), QVPreviewPanel::Content::Summary);
    EXPECT_TRUE(panel.summaryText().startsWith(QStringLiteral("large.png\n123,456 bytes\n")))
        << panel.summaryText().toStdString();
    EXPECT_EQ(qvtest::labelTextsUnheard(panel), QStringList()) << "the facts reach a screen reader";
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.isReading(); }));
    EXPECT_EQ(panel.content(), QVPreviewPanel::Content::Image);
    EXPECT_EQ(panel.imageSize(), full);

    // Decoded no larger than the bound, in the picture's proportions.
    const QVPreviewContent content = QVPreviewContent::read(picture);
    ASSERT_EQ(content.kind(), QVPreviewContent::Kind::Image);
    EXPECT_EQ(content.imageSize(), full);
    EXPECT_EQ(content.image().size(), QSize(QVPreviewContent::imageSideLimit, QVPreviewContent::imageSideLimit / 4));
}

// A file on a mount that never answers: the panel shows its facts at once
// and goes on to the next file, whose content replaces them; the stuck
// read never shows.
TEST(QVPreviewPanelTest, AFileOnAMountThatNeverAnswersHoldsNothingUp)
{
    qvtest::TempTree files;
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(files.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string text = files.makeFileWithContent("notes.txt", "first line\n");

    QVPreviewPanel panel;
    const auto started = std::chrono::steady_clock::now();
    panel.showItem(dead->path() + "/movie.mkv", QStringLiteral("movie.mkv"), 700, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(panel.isReading());
    EXPECT_EQ(panel.content(), QVPreviewPanel::Content::Summary);
    EXPECT_TRUE(panel.summaryText().startsWith(QStringLiteral("movie.mkv\n700 bytes"))) << panel.summaryText().toStdString();

    panel.showItem(text, QStringLiteral("notes.txt"), 11, std::nullopt);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.isReading(); }));
    EXPECT_EQ(panel.content(), QVPreviewPanel::Content::Text);
    EXPECT_EQ(panel.shownText(), QStringLiteral("first line\n"));
    dead.reset(); // ends the stuck read, whose late result is dropped
    EXPECT_FALSE(qvtest::spinUntil([&] { return panel.content() != QVPreviewPanel::Content::Text; },
                                   std::chrono::milliseconds(300)));
}

} // namespace
