#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <optional>

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

namespace orvu {

// A place on the slide as fractions of its width (left, right) and height (top, bottom).
struct PptxStudyRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    [[nodiscard]] double width() const { return right - left; }
    [[nodiscard]] double height() const { return bottom - top; }
    bool operator==(const PptxStudyRect&) const = default;
};

struct PptxStudyElement {
    PptxStudyRect rect;
    std::optional<QString> text; // none for pictures
    std::optional<QByteArray> image; // the picture file as stored in the package
    double fontSize = 20; // points
    QRgb color = 0xFF171715;
    std::optional<QRgb> fill;
    bool bold = false;

    [[nodiscard]] bool isPicture() const { return image.has_value(); }
    bool operator==(const PptxStudyElement&) const = default;
};

struct PptxStudyPage {
    QString text;
    QList<PptxStudyElement> elements; // every picture first, then the texts
    bool operator==(const PptxStudyPage&) const = default;
};

// The part of a slide deck the study viewer draws and the assistant reads: slide size (EMU) and
// the slides in presentation order. Built once by parse() and never changed.
struct PptxStudyDocument {
    // Most bytes inflated from one part, from the whole package, and most entries in it.
    static constexpr qint64 maxPartBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maxTotalBytes = 256LL * 1024 * 1024;
    static constexpr int maxEntries = 10'000;
    static constexpr int maxPages = 10'000;

    QSizeF slideSize;
    QList<PptxStudyPage> pages; // never empty

    // Throws FormatException with the text the viewer shows.
    [[nodiscard]] static PptxStudyDocument parse(const QByteArray& bytes);

    bool operator==(const PptxStudyDocument&) const = default;

private:
    class Package;
    using Relationships = QHash<QString, QString>;

    static void _xml(Package& files, const QString& name, pugi::xml_document& into);
    [[nodiscard]] static Relationships _relationships(Package& files, const QString& name, const QString& source);
    [[nodiscard]] static QString _resolvePath(const QString& source, const QString& target);
    [[nodiscard]] static QString _directory(const QString& name);
    [[nodiscard]] static QString _basename(const QString& name);
    [[nodiscard]] static PptxStudyPage _parseSlide(Package& files, const QString& name, double width, double height);
    [[nodiscard]] static PptxStudyRect _rect(
        Package& files, const pugi::xml_node& element, double width, double height);
    [[nodiscard]] static double _fontSize(Package& files, const pugi::xml_node& element);
    [[nodiscard]] static std::optional<QRgb> _color(Package& files, const pugi::xml_node& element);
    [[nodiscard]] static std::optional<QRgb> _fillColor(Package& files, const pugi::xml_node& shape);
    [[nodiscard]] static std::optional<QString> _attribute(
        const pugi::xml_node& element, const char* name, const char* prefix = nullptr);
    [[nodiscard]] static double _number(const pugi::xml_node& element, const char* name, double fallback = 0);
};

} // namespace orvu
