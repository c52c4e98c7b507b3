#pragma once

#include "models/profile/student_avatar_profile.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace orvu {

class OrvuIconButton;
class StudentAvatarController;
class StudentAvatarStage;

// Opens the avatar editor for the controller ("虚拟形象"): a dialog on wide windows, a bottom sheet
// otherwise. Every choice is applied and stored at once; the task ends when the editor closes.
[[nodiscard]] QCoro::Task<> showStudentAvatarEditor(QWidget* context, StudentAvatarController* controller);

// One choice of an option section, marked while it is the profile's value.
class AvatarChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit AvatarChoiceChip(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override { }
};

// One round colour swatch of a colour section; the mark of the chosen one fades in over 160 ms.
class AvatarColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 44;
    // The touch highlight's circle, radius 28.
    static constexpr int kTouchSize = 56;

    AvatarColorSwatch(const QString& label, const QColor& color, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] QColor color() const { return _color; }
    // 0 unmarked .. 1 marked, while the mark animates.
    [[nodiscard]] double markProgress() const { return _mark; }
    [[nodiscard]] QSize sizeHint() const override { return { kTouchSize, kTouchSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override { }

private:
    QColor _color;
    double _mark = 0;
    QVariantAnimation* _animation;
};

// The nine sections of choices; a tap hands a whole new profile (only that field changed) to the
// change action.
class AvatarControls : public QWidget {
    Q_OBJECT
public:
    explicit AvatarControls(const StudentAvatarProfile& profile, std::function<void(StudentAvatarProfile)> change,
        QWidget* parent = nullptr);
    // Moves the selection marks to another profile.
    void setProfile(const StudentAvatarProfile& profile);

private:
    template <typename E>
    void _addSection(QBoxLayout* layout, const QString& title, char32_t icon, const char* key,
        E StudentAvatarProfile::*field, QString (*label)(E), QColor (*color)(E));

    StudentAvatarProfile _profile;
    std::function<void(StudentAvatarProfile)> _change;
    QList<std::function<void(const StudentAvatarProfile&)>> _syncs;
};

// What holds the editor in a bottom sheet: it opens at 92 % of the height the sheet may take and is
// dragged between 72 % and 98 %; the editor's list hands it the scrolling it does not use itself.
class StudentAvatarEditorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialExtent = 0.92;
    static constexpr double kMinExtent = 0.72;
    static constexpr double kMaxExtent = 0.98;

    explicit StudentAvatarEditorSheet(QWidget* parent = nullptr);
    [[nodiscard]] double extent() const { return _extent; }
    // Content scrolled by dy pixels (positive: towards its end). The sheet grows first and, with the
    // content at its top, shrinks first; gives back the pixels it did not take.
    int absorbScroll(int dy, bool contentAtTop);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double _availableHeight() const;
    double _extent = kInitialExtent;
};

// The editor itself: a header with the title, reset and close, then the live preview beside the
// nine sections (720 wide and more) or both in one scrolling list (narrower). It keeps nothing of
// its own: profile and saving flag are the controller's, and it follows every notification.
class StudentAvatarEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideLayoutWidth = 720;

    explicit StudentAvatarEditor(
        StudentAvatarController* controller, StudentAvatarEditorSheet* sheet = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] bool isWideLayout() const { return _wide; }
    [[nodiscard]] StudentAvatarStage* stage() const { return _stage; }
    [[nodiscard]] OrvuIconButton* resetButton() const { return _reset; }
    // The area that scrolls the sections (wide) or the whole list (narrow).
    [[nodiscard]] QScrollArea* scrollArea() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow();
    void _applyLayout(bool wide);

    QPointer<StudentAvatarController> _controller;
    QPointer<StudentAvatarEditorSheet> _sheet;
    OrvuIconButton* _reset;
    StudentAvatarStage* _stage;
    AvatarControls* _controls;
    QWidget* _wideRow;
    QBoxLayout* _wideStageSlot;
    QScrollArea* _wideScroll;
    QBoxLayout* _wideControlsSlot;
    QScrollArea* _narrowList;
    QBoxLayout* _narrowStageSlot;
    QBoxLayout* _narrowControlsSlot;
    QBoxLayout* _bodyLayout;
    bool _wide = false;
    bool _laidOut = false;
};

} // namespace orvu
