#pragma once

#include "models/campus/campus_directory_organization.h"
#include "models/campus/official_teacher_profile.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace orvu {

class OrvuSurfaceCard;
class OrvuText;

// Lays its items out left to right and wraps them onto further lines.
class DirectoryFlowLayout : public QLayout {
public:
    explicit DirectoryFlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~DirectoryFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;

private:
    int _arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> _items;
    int _spacing;
};

// A rounded square with a short text: the organisation's badge.
class DirectoryBadge : public QWidget {
    Q_OBJECT
public:
    DirectoryBadge(const QString& text, int size, QWidget* parent = nullptr);
    [[nodiscard]] const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// A teacher's photo at a size, or a rounded tile with a person icon when there is none or it
// cannot be had.
class TeacherPortrait : public QWidget {
    Q_OBJECT
public:
    TeacherPortrait(const OfficialTeacherProfile& profile, int size, QWidget* parent = nullptr);
    [[nodiscard]] bool showsPhoto() const { return !_photo.isNull(); }
    [[nodiscard]] bool isLoading() const { return _loading; }

Q_SIGNALS:
    void photoSettled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _photo;
    bool _loading = false;
};

// An icon and a text, at least 44 high; tappable only with an action.
class DirectoryContactChip : public QWidget {
    Q_OBJECT
public:
    DirectoryContactChip(char32_t glyph, const QString& text, std::function<void()> action, QWidget* parent = nullptr);
    [[nodiscard]] bool isTappable() const { return bool(_action); }
    [[nodiscard]] QString text() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _action;
    OrvuText* _text;
};

// The tile of one organisation: badge, Chinese and English name, a chevron.
[[nodiscard]] OrvuSurfaceCard* makeOrganizationTile(
    const CampusDirectoryOrganization& organization, bool selected, std::function<void()> onTap, QWidget* parent);

// The card of one teacher: portrait, names, title, a chevron; the whole card taps.
[[nodiscard]] OrvuSurfaceCard* makeTeacherCard(
    const OfficialTeacherProfile& teacher, std::function<void()> onTap, QWidget* parent);

// Cards in equal columns: three from `wide`, two from `medium`, else one.
class DirectoryCardGrid : public QWidget {
    Q_OBJECT
public:
    DirectoryCardGrid(int wide, int medium, QWidget* parent = nullptr);
    void addCard(QWidget* card);
    [[nodiscard]] int columns() const { return _columns; }
    [[nodiscard]] static int columnsFor(int width, int wide, int medium);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _relayout(int columns);
    int _wide;
    int _medium;
    int _columns = 1;
    QGridLayout* _grid;
    QList<QWidget*> _cards;
};

// Selectable text with a line height of 1.7. The text is outside text: it is escaped before it is
// laid out, so it can never be read as markup.
class DirectorySelectableText : public QLabel {
    Q_OBJECT
public:
    explicit DirectorySelectableText(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] const QString& plainText() const { return _plain; }

private:
    QString _plain;
};

} // namespace orvu
