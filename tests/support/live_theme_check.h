#pragma once

#include "support/async_test.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace orvu::test {

// Switches the application to the light or dark theme as the desktop's switch does. Pages under a
// window with a theme of its own do not follow it.
inline void switchThemeLive(bool dark)
{
    OrvuTheme::installApplication(std::make_shared<const OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
    // Past the cards' colour change.
    spin(std::chrono::milliseconds(300));
}

// Whether the button, as `shot` (a grab of `window`) shows it, has the theme's filled face: a
// point just inside its left edge, clear of its text, in the primary colour.
inline bool showsFilledFace(const QImage& shot, const QWidget* window, const QWidget* button)
{
    const QColor face = shot.pixelColor(button->mapTo(window, QPoint(6, button->height() / 2)));
    const QColor primary = OrvuTheme::of(window).colorScheme.primary;
    return std::abs(face.red() - primary.red()) + std::abs(face.green() - primary.green())
        + std::abs(face.blue() - primary.blue())
        < 12;
}

inline double themeCheckLuminance(QRgb pixel)
{
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255;
}

// The part of the widget the page shows, in the page's coordinates (empty when scrolled away).
inline QRect shownRect(const QWidget* widget, const QWidget* page)
{
    QRect shown(widget->mapTo(page, QPoint()), widget->size());
    for (const QWidget* above = widget->parentWidget(); above && above != page; above = above->parentWidget()) {
        shown &= QRect(above->mapTo(page, QPoint()), above->size());
    }
    return shown & page->rect();
}

// How far the lightest or darkest ink of the widget, as `window` shows it, stands from its commonest
// colour (its fill), in luminance: below about 0.12 its text or glyph all but vanishes.
inline double inkContrast(const QWidget* widget, QWidget* window, QRgb* fillOut = nullptr)
{
    const QRect shown = shownRect(widget, window);
    const QImage image = window->grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.isEmpty()) {
        return 0;
    }
    const QRgb fill = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(), [](auto a, auto b) {
        return a.second < b.second;
    })->first;
    if (fillOut) {
        *fillOut = fill;
    }
    double most = 0;
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it) {
        most = std::max(most, std::abs(themeCheckLuminance(it->first) - themeCheckLuminance(fill)));
    }
    return most;
}

// What is wrong with the colours on the shown part of `page` after a theme change: a text or icon
// that all but vanishes into what is behind it (the background being the commonest colour of its
// box), and a one-pixel rule that is not in the theme's border colour. `shot` is the page as grabbed.
inline QStringList staleThemeColours(QWidget* page, QImage* shot = nullptr)
{
    const QImage image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot) {
        *shot = image;
    }
    QStringList faults;
    const auto describe = [](const QWidget* widget, const QString& text) {
        return QStringLiteral("%1 %2 \"%3\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(24));
    };
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page)) {
            continue;
        }
        const QRect shown = shownRect(widget, page);
        if (shown.width() < 1 || shown.height() < 1) {
            continue;
        }
        // Under a dialog or a sheet, what shows is the dialog.
        const QWidget* onTop = page->childAt(shown.center());
        if (onTop && onTop != widget && !widget->isAncestorOf(onTop)) {
            continue;
        }
        // Texts, what is typed into fields, and the glyphs of buttons that show only an icon.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
            text = label->text();
        } else if (auto* orvuText = qobject_cast<OrvuText*>(widget)) {
            text = orvuText->text();
        } else if (auto* field = qobject_cast<QPlainTextEdit*>(widget)) {
            text = field->toPlainText();
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            text = line->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && button->isEnabled() && button->text().isEmpty() && !button->icon().isNull()) {
            text = button->accessibleName().isEmpty() ? QStringLiteral("(icon)") : button->accessibleName();
        }
        if (!text.trimmed().isEmpty() && shown.width() >= 6 && shown.height() >= 6) {
            QHash<QRgb, int> counts;
            for (int y = shown.top(); y <= shown.bottom(); ++y) {
                for (int x = shown.left(); x <= shown.right(); ++x) {
                    ++counts[image.pixel(x, y)];
                }
            }
            const QRgb background
                = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(), [](auto a, auto b) {
                      return a.second < b.second;
                  })->first;
            double most = 0;
            for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it) {
                most = std::max(most, std::abs(themeCheckLuminance(it->first) - themeCheckLuminance(background)));
            }
            if (most < 0.12) {
                faults << describe(widget, text) + QStringLiteral(" vanishes (contrast %1)").arg(most, 0, 'f', 2);
            }
            continue;
        }
        const bool textWidget = qobject_cast<QLabel*>(widget) || qobject_cast<OrvuText*>(widget);
        const bool thin
            = (widget->height() == 1 && widget->width() >= 8) || (widget->width() == 1 && widget->height() >= 8);
        const bool rule = !textWidget && thin;
        if (rule) {
            const QRgb drawn = image.pixel(shown.center());
            const QRgb border = orvuTheme(widget).border;
            const int off = std::max({ std::abs(qRed(drawn) - qRed(border)), std::abs(qGreen(drawn) - qGreen(border)),
                std::abs(qBlue(drawn) - qBlue(border)) });
            if (off > 12) {
                faults << describe(widget, {})
                        + QStringLiteral(" rule is %1, the border %2")
                              .arg(QColor(drawn).name(), QColor::fromRgba(border).name());
            }
        }
    }
    return faults;
}

} // namespace orvu::test
