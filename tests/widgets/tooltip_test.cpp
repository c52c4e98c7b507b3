#include "widgets/orvu_tooltip.h"

#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvu {
namespace {

// What QToolTip shows: rich text is rendered, plain text is shown as it is.
QString shown(const QString& tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST(PlainToolTip, NamesFromOutsideAreShownAsWritten)
{
    const QString cases[] = {
        QStringLiteral("<b>作业</b>\n截止 12-31 23:59"),
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("李老师 · 王老师"),
        QStringLiteral("a < b & c > d"),
        QString(),
    };
    QWidget widget;
    for (const QString& text : cases) {
        setPlainToolTip(&widget, text);
        EXPECT_EQ(shown(widget.toolTip()), text) << text.toStdString();
    }
    // Plain text is left untouched, so an ordinary tooltip reads the same as before.
    setPlainToolTip(&widget, QStringLiteral("刷新校历"));
    EXPECT_EQ(widget.toolTip(), QStringLiteral("刷新校历"));
}

} // namespace
} // namespace orvu
